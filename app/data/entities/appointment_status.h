#pragma once

#include <optional>

#include <QString>

// The state of an appointment (the appointment's `status` text is the value's name).
enum class AppointmentStatus {
    planned,
    completed,
    canceledByOffice,
    canceledByPatient,
    canceledLate,
    didNotShowUp,
    requested, // an online request the practice still has to confirm or decline
};

// The stored text, the value's name ("canceledByOffice").
QString dbValue(AppointmentStatus status);
// "Geplant", "Stattgefunden", "Abgesagt durch Praxis", "Abgesagt durch Patient", "Zu spät abgesagt",
// "Nicht erschienen", "Anfrage".
QString label(AppointmentStatus status);
// The status whose name equals the text exactly; `planned` for none and for any other text.
AppointmentStatus appointmentStatusFromValue(const std::optional<QString>& text);
// Cancelled in any way, or the patient did not come.
bool didNotTakePlace(AppointmentStatus status);
