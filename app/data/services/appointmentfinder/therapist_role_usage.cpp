/*
 * Reduces a therapist list to three role flags and turns these into ordered lists of appointment
 * types, both of which fall back to physiotherapie so that a caller gets at least one entry.
 */
#include "app/data/services/appointmentfinder/therapist_role_usage.h"

TherapistRoleUsage TherapistRoleUsage::fromTherapists(const std::vector<Therapist>& therapists)
{
    TherapistRoleUsage usage;
    for (const Therapist& therapist : therapists) {
        if (therapist.deleted)
            continue;
        // A flag once set stays set, and one therapist may set several.
        usage.hasPhysiotherapist = usage.hasPhysiotherapist || therapist.isPhysiotherapist();
        usage.hasSportTherapist = usage.hasSportTherapist || therapist.isSportTherapist();
        usage.hasHeilpraktiker = usage.hasHeilpraktiker || therapist.isHeilpraktiker();
    }
    return usage;
}

QList<AppointmentType> TherapistRoleUsage::prescriptionTypes() const
{
    QList<AppointmentType> types;
    if (hasPhysiotherapist)
        types.append(AppointmentType::physiotherapie);
    if (hasSportTherapist)
        types.append(AppointmentType::sporttherapie);
    // With a Heilpraktiker alone the list is still empty here, so the result is physiotherapie,
    // while appointmentTypes answers heilpraktiker for the same practice.
    if (types.isEmpty())
        types.append(AppointmentType::physiotherapie);
    return types;
}

QList<AppointmentType> TherapistRoleUsage::appointmentTypes() const
{
    QList<AppointmentType> types;
    if (hasPhysiotherapist)
        types.append(AppointmentType::physiotherapie);
    if (hasSportTherapist)
        types.append(AppointmentType::sporttherapie);
    if (hasHeilpraktiker)
        types.append(AppointmentType::heilpraktiker);
    if (types.isEmpty())
        types.append(AppointmentType::physiotherapie);
    return types;
}
