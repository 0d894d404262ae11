#include "app/data/entities/appointment_duration_preset.h"

QString dbValue(AppointmentDurationPreset preset)
{
    switch (preset) {
    case AppointmentDurationPreset::alwaysHour:
        return QStringLiteral("always_hour");
    case AppointmentDurationPreset::alwaysHalfHour:
        return QStringLiteral("always_half_hour");
    case AppointmentDurationPreset::always20Minutes:
        return QStringLiteral("always_20_minutes");
    case AppointmentDurationPreset::basedOnTreatments:
        break;
    }
    return QStringLiteral("based_on_treatments");
}

AppointmentDurationPreset appointmentDurationPresetFromValue(const std::optional<QString>& stored)
{
    if (!stored)
        return AppointmentDurationPreset::basedOnTreatments;
    if (*stored == u"always_hour")
        return AppointmentDurationPreset::alwaysHour;
    if (*stored == u"always_half_hour")
        return AppointmentDurationPreset::alwaysHalfHour;
    if (*stored == u"always_20_minutes")
        return AppointmentDurationPreset::always20Minutes;
    return AppointmentDurationPreset::basedOnTreatments;
}
