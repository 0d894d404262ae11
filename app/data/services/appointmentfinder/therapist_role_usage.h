#pragma once

#include <vector>

#include <QList>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/therapist.h"

// Which kinds of work the practice's therapists (not deleted) do; decides the catalogue sections and the
// appointment types offered. A practice without any role uses everything.
struct TherapistRoleUsage {
    bool hasPhysiotherapist = false;
    bool hasSportTherapist = false;
    bool hasHeilpraktiker = false;

    static TherapistRoleUsage fromTherapists(const std::vector<Therapist>& therapists);

    bool usesTreatments() const { return hasPhysiotherapist || (!hasSportTherapist && !hasHeilpraktiker); }
    bool usesSportTherapies() const { return hasSportTherapist || (!hasPhysiotherapist && !hasHeilpraktiker); }
    bool usesServiceBlocks() const { return hasHeilpraktiker || (!hasPhysiotherapist && !hasSportTherapist); }
    // physiotherapie, sporttherapie as present; physiotherapie alone when neither is.
    QList<AppointmentType> prescriptionTypes() const;
    // As prescriptionTypes, then heilpraktiker when present; physiotherapie alone when no role is.
    QList<AppointmentType> appointmentTypes() const;
};
