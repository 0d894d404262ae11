#pragma once

// Which catalogue treatments belong to a therapy kind, and which may be chosen for a prescription.

#include <vector>

#include <QList>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/treatment.h"

// For sport therapy the treatments marked "sporttherapie"; for every other kind all the others.
QList<Treatment> treatmentsForTherapyType(const QList<Treatment>& treatments, AppointmentType kind);
// Without initial consultations.
QList<Treatment> selectableTreatments(const QList<Treatment>& treatments);
