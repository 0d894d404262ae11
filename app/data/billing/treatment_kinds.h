#pragma once

// Which catalogue treatments belong to a therapy kind, which may be chosen for a prescription, and how
// many units of one a prescription names.

#include <map>
#include <vector>

#include <QList>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/treatment.h"

// For sport therapy the treatments marked "sporttherapie"; for every other kind all the others.
QList<Treatment> treatmentsForTherapyType(const QList<Treatment>& treatments, AppointmentType kind);
// Without initial consultations.
QList<Treatment> selectableTreatments(const QList<Treatment>& treatments);
// The units prescribed of the treatment, from the prescription's counts by treatment id: an initial
// consultation (and a treatment without id) is one unit, and so is a treatment the counts do not name.
qint64 prescribedTreatmentCount(const Treatment& treatment, const std::map<qint64, qint64>& counts);
