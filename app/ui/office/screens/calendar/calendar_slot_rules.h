#pragma once

// The rules of the slot layer under a day's therapist columns: where a pointer position lands (a slot
// start and a column), what overlaps a range, when a parallel booking is allowed, why a slot cannot be
// booked, how far a drag-create may reach, whether a dragged appointment may land somewhere, and what a
// click on a slot leads to. UI-free: the layer asks, the tests ask with tables.

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_with_details.h"
#include "platform/values/date_time.h"

namespace slot_rules {

// The time grid of one day's layer.
struct SlotGrid {
    DateTime date; // midnight of the day
    double minuteHeight = 1.5;
    int startHour = 7; // y = 0 is this hour
    int slotMinutes = 30;
};

// Everything the rules of one day read.
struct SlotDay {
    DateTime date;
    bool isHoliday = false;
    SchedulingMode mode = SchedulingMode::fixed;
    // The columns, by therapist id ascending (owned by the caller).
    std::vector<const TherapistWithDetails*> therapists;
    // Every appointment of the day, whatever the therapist filter.
    std::vector<std::shared_ptr<const AppointmentWithDetails>> appointments;
    int defaultDurationMinutes = 30;
};

// The snapped minute of the day under `y`, without a range check.
int snappedMinute(const SlotGrid& grid, double y);
// The slot start under `y`; none above the grid (y < 0) and from 24:00 on.
std::optional<DateTime> computeTime(const SlotGrid& grid, double y);
// The column under `x` (clamped to the columns); none without columns.
std::optional<int> computeTherapist(double x, double width, int count);

// Non-deleted appointments of the therapist overlapping [start, start + minutes) (touching is no overlap).
std::vector<Appointment> overlappingAppointments(const SlotDay& day, qint64 therapistId, const DateTime& start, int minutes);
bool allowsParallel(const SlotDay& day, const Therapist& therapist, const DateTime& start, int minutes);
// Why the therapist cannot work then, first match wins; none when the slot lies in working time.
std::optional<QString> scheduleBlockReason(const SlotDay& day, const Therapist& therapist, const DateTime& start, int minutes);
// The block reason, else "Belegt" over an appointment unless a parallel booking is allowed and asked for;
// outside working time (a soft reason) "Belegt" comes first.
std::optional<QString> unavailabilityReason(const SlotDay& day, const Therapist& therapist, const DateTime& start,
                                            bool allowParallel, int minutes);

// Outside working time: bookable after a confirmation.
bool isSoftReason(const QString& reason);
// Not one of the fixed reasons: the title of a meeting.
bool isMeetingReason(const QString& reason);

// How long a drag-create from `start` may become before it meets the therapist's next appointment or meeting.
int maxCreateDurationMinutes(const SlotDay& day, const Therapist& therapist, const DateTime& start);
// The drag-create's length with the pointer on `pointerMinute`: the range ends with that slot, never shorter
// than the default and never past the next appointment (unless the default already is).
int createDuration(const SlotDay& day, const Therapist& therapist, const DateTime& start, int pointerMinute, int slotMinutes);
// A dragged appointment may not land at `start` with `target`: a block reason, another appointment of the
// target there, or the same patient elsewhere at that time. A move is never booked in parallel.
bool hasDragConflict(const SlotDay& day, const AppointmentWithDetails& item, const DateTime& start, const Therapist& target);
// Why such a drop is refused, as the user reads it after the tile went back; none when it may land.
std::optional<QString> dragRefusal(const SlotDay& day, const AppointmentWithDetails& item, const DateTime& start,
                                   const Therapist& target);

// What activating a slot leads to.
enum class SlotOutcome {
    create,              // straight to the patient selection
    confirmOutsideHours, // "Keine Arbeitszeit" / "nicht verfügbar (…)" first
    meetingDialog,
    workingHoursPrompt,
    absenceToast,
    chooser,
    nothing,
};
SlotOutcome activationOutcome(const std::optional<QString>& reason, bool withModifier);

// "<name> hat zu dieser Zeit keine Arbeitszeit. …" or "<name> ist zu dieser Zeit nicht verfügbar (<reason>). …".
QString outsideHoursText(const QString& therapistName, const QString& reason);

} // namespace slot_rules
