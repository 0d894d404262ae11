#pragma once

// The calendar's appointment actions as rules over values: which status a tap leads to, what refuses a
// change, which appointments a day's bulk completion takes, why a resize is refused, and the texts the
// actions show. The view model does the writing and the toasts.

#include <exception>
#include <optional>
#include <vector>

#include <QDate>
#include <QSet>
#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_with_details.h"
#include "platform/values/date_time.h"

namespace calendar_appointment_rules {

// planned → completed → did not show up; every other status → planned.
AppointmentStatus nextCycleStatus(AppointmentStatus status);
// Cancelled by the practice, by the patient or too late.
bool isCancelled(AppointmentStatus status);
// The change leaves the cancelled group or enters it.
bool crossesCancelledGroup(AppointmentStatus from, AppointmentStatus to);
// Leaving the cancelled group needs a free place on the prescription: none when its appointments that are
// not cancelled already reach the number (0 means no limit).
bool prescriptionIsFull(int numberOfAppointments, const std::vector<Appointment>& prescriptionAppointments);

// The refusal of a move or resize of a completed, missed or late-cancelled appointment; none otherwise.
std::optional<QString> concludedBlockMessage(AppointmentStatus status);

// The patient has an e-mail address and the appointment ends after `now`.
bool changeMailDue(const Patient& patient, const DateTime& end, const DateTime& now);

// The day's appointments a bulk completion marks: planned, no blocker, not deleted, of a selected
// therapist, of no billed prescription, on that day and ended by `now`.
std::vector<Appointment> bulkCompletionTargets(const std::vector<Appointment>& appointments, const QSet<qint64>& therapistIds,
                                               const QSet<qint64>& billedPrescriptionIds, const QDate& day,
                                               const DateTime& now);
// "1 Termin als stattgefunden markiert.", "3 Termine als stattgefunden markiert."
QString completedCountText(int count);
// "1 Termin konnte nicht aktualisiert werden.", "2 Termine konnten nicht aktualisiert werden."
QString failedCountText(int count);

// "Urlaub", "Meeting" or "Keine Arbeitszeit" when the therapist cannot work the whole range; none without
// the therapist or when nothing stands in the way.
std::optional<QString> resizeBlockReason(const TherapistWithDetails* therapist, const DateTime& start, const DateTime& end,
                                         SchedulingMode mode);

// The text for a refused move or resize.
QString rescheduleErrorMessage(std::exception_ptr error);

// The blocker dialog's text: who and when, the label in quotes when there is one, and what a blocker means.
QString blockerDialogText(const AppointmentWithDetails& blocker);

} // namespace calendar_appointment_rules
