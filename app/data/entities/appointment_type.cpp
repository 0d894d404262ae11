/*
 * Maps the kind of treatment to stored text and label and back through one table, and derives it
 * from a therapist's roles. Both derivations fall back to physiotherapie instead of failing.
 */
#include "app/data/entities/appointment_type.h"

#include "app/data/entities/enum_texts.h"

namespace {

constexpr std::array<EnumText<AppointmentType>, 3> kTypes{{
    {AppointmentType::physiotherapie, u"physiotherapie", u"Physiotherapie"},
    {AppointmentType::sporttherapie, u"sporttherapie", u"Sporttherapie"},
    {AppointmentType::heilpraktiker, u"heilpraktiker", u"Heilpraktiker"},
}};

} // namespace

QString dbValue(AppointmentType type)
{
    return storedText(kTypes, type);
}

QString label(AppointmentType type)
{
    return labelText(kTypes, type);
}

AppointmentType appointmentTypeFromValue(const std::optional<QString>& text)
{
    // Missing text becomes an empty string, which matches no row; " Heilpraktiker " is reduced to
    // "heilpraktiker" and matches.
    return enumFromStored(kTypes, text.value_or(QString()).trimmed().toLower()).value_or(AppointmentType::physiotherapie);
}

AppointmentType appointmentTypeFromTherapistRoles(const QList<TherapistRole>& roles)
{
    // first() must not be called on an empty list.
    if (roles.isEmpty())
        return AppointmentType::physiotherapie;
    switch (roles.first()) {
    case TherapistRole::heilpraktiker:
        return AppointmentType::heilpraktiker;
    case TherapistRole::sportTherapist:
        return AppointmentType::sporttherapie;
    case TherapistRole::physiotherapist:
        break;
    }
    return AppointmentType::physiotherapie;
}
