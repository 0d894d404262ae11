#include "app/data/entities/appointment_type.h"

QString dbValue(AppointmentType type)
{
    switch (type) {
    case AppointmentType::sporttherapie:
        return QStringLiteral("sporttherapie");
    case AppointmentType::heilpraktiker:
        return QStringLiteral("heilpraktiker");
    case AppointmentType::physiotherapie:
        break;
    }
    return QStringLiteral("physiotherapie");
}

QString label(AppointmentType type)
{
    switch (type) {
    case AppointmentType::sporttherapie:
        return QStringLiteral("Sporttherapie");
    case AppointmentType::heilpraktiker:
        return QStringLiteral("Heilpraktiker");
    case AppointmentType::physiotherapie:
        break;
    }
    return QStringLiteral("Physiotherapie");
}

AppointmentType appointmentTypeFromValue(const std::optional<QString>& text)
{
    const QString value = text.value_or(QString()).trimmed().toLower();
    if (value == u"sporttherapie")
        return AppointmentType::sporttherapie;
    if (value == u"heilpraktiker")
        return AppointmentType::heilpraktiker;
    return AppointmentType::physiotherapie;
}

AppointmentType appointmentTypeFromTherapistRoles(const QList<TherapistRole>& roles)
{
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
