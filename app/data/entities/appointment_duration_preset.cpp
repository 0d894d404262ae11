/*
 * Keeps the stored texts of the duration presets in one table that serves both directions, so a
 * text cannot differ between writing and reading.
 */
#include "app/data/entities/appointment_duration_preset.h"

#include "app/data/entities/enum_texts.h"

namespace {

constexpr std::array<EnumText<AppointmentDurationPreset>, 4> kPresets{{
    {AppointmentDurationPreset::basedOnTreatments, u"based_on_treatments"},
    {AppointmentDurationPreset::alwaysHour, u"always_hour"},
    {AppointmentDurationPreset::alwaysHalfHour, u"always_half_hour"},
    {AppointmentDurationPreset::always20Minutes, u"always_20_minutes"},
}};

} // namespace

QString dbValue(AppointmentDurationPreset preset)
{
    return storedText(kPresets, preset);
}

AppointmentDurationPreset appointmentDurationPresetFromValue(const std::optional<QString>& stored)
{
    // An absent text is settled before the lookup, since there is nothing to dereference; an
    // unknown one, such as "Always_Hour", falls back through value_or.
    return stored ? enumFromStored(kPresets, *stored).value_or(AppointmentDurationPreset::basedOnTreatments)
                  : AppointmentDurationPreset::basedOnTreatments;
}
