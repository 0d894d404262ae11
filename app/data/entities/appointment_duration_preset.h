#pragma once

#include <optional>

#include <QString>

// How long a new appointment is: from its treatments, or always 60, 30 or 20 minutes (the practice's
// `appointment_duration_preset` text).
enum class AppointmentDurationPreset { basedOnTreatments, alwaysHour, alwaysHalfHour, always20Minutes };

// The stored text: "based_on_treatments", "always_hour", "always_half_hour", "always_20_minutes".
QString dbValue(AppointmentDurationPreset preset);
// The fixed preset whose stored text equals the text exactly (case-sensitive); `basedOnTreatments` for
// every other text and for none.
AppointmentDurationPreset appointmentDurationPresetFromValue(const std::optional<QString>& stored);
