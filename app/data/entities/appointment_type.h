#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "app/data/entities/therapist_role.h"

// The kind of treatment an appointment is (the appointment's `type` text, a prescription's therapy type).
enum class AppointmentType { physiotherapie, sporttherapie, heilpraktiker };

// The stored value: "physiotherapie", "sporttherapie", "heilpraktiker".
QString dbValue(AppointmentType type);
// "Physiotherapie", "Sporttherapie", "Heilpraktiker".
QString label(AppointmentType type);
// The type the text names, trimmed and lower-cased; `physiotherapie` for none and any other text.
AppointmentType appointmentTypeFromValue(const std::optional<QString>& text);
// The type of a therapist's first role; `physiotherapie` without roles.
AppointmentType appointmentTypeFromTherapistRoles(const QList<TherapistRole>& roles);
