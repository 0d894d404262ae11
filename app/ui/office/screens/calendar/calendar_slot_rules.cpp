/*
 * Decides what a slot of a therapist's day can be used for, from plain values and without widgets.
 * A pointer position becomes a start time and a column, scheduleBlockReason judges absence, hours
 * and meetings, unavailabilityReason lays the therapist's bookings over that, and
 * activationOutcome turns the result into the next step of a click. The reason texts are both what
 * the user reads and what the functions compare by value, so they have to come from the constants
 * below. No state is kept between calls; the therapist pointers in the SlotDay must stay valid for
 * the duration of a call.
 */
#include "app/ui/office/screens/calendar/calendar_slot_rules.h"

#include <algorithm>
#include <cmath>

#include "app/data/services/appointmentfinder/appointment_conflict.h"
#include "app/data/services/appointmentfinder/parallel_appointment_rules.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"

using namespace Qt::StringLiterals;

namespace slot_rules {

namespace {

constexpr int kMinutesPerDay = 1440;

const QString kNoHoursYet = u"Noch keine Arbeitszeiten"_s;
const QString kAbsent = u"Urlaub"_s;
const QString kTaken = u"Belegt"_s;
const QString kNoWorkingTime = u"Keine Arbeitszeit"_s;
const QString kHoliday = u"Feiertag"_s;
const QString kNoShift = u"Keine Schicht"_s;

// Hands the whole minute of the day over as the minute argument with hour 0, so it relies on
// DateTime::local carrying 570 over to 09:30.
DateTime minuteOn(const DateTime& date, int minute)
{
    return DateTime::local(date.year(), date.month(), date.day(), 0, minute);
}

// Matches by id and skips null entries; a missing id counts as 0 on both sides. The result points
// at data the SlotDay only borrows.
const TherapistWithDetails* detailsOf(const SlotDay& day, const Therapist& therapist)
{
    const qint64 id = therapist.id.value_or(0);
    for (const TherapistWithDetails* details : day.therapists) {
        if (details && details->therapist.id.value_or(0) == id)
            return details;
    }
    return nullptr;
}

// Both edges are inclusive: a window of 08:00 to 12:00 (480 to 720) still covers a slot from 11:30
// to 12:00 (690 to 720).
bool covers(int windowStart, int windowEnd, int start, int end)
{
    return windowStart <= start && end <= windowEnd;
}

// One window has to hold the whole range; adjoining windows are not joined. With 08:00 to 12:00
// and 12:00 to 16:00, a slot from 11:30 to 12:30 is not covered.
bool hoursCover(const std::vector<TherapistWorkingHour>& hours, int start, int end)
{
    return std::any_of(hours.begin(), hours.end(), [&](const TherapistWorkingHour& h) {
        return covers(h.startTime.minutesSinceMidnight(), h.endTime.minutesSinceMidnight(), start, end);
    });
}

// Meetings of the details that hold on the day: same weekday, not deleted, not created after the day.
std::vector<const TherapistMeeting*> meetingsOnDay(const TherapistWithDetails& details, const DateTime& date)
{
    std::vector<const TherapistMeeting*> found;
    const QDate day = localDateOf(date);
    for (const TherapistMeeting& meeting : details.meetings) {
        // Meetings count weekdays from 0, DateTime from 1, hence the minus one: Sunday is 7 there
        // and 6 here.
        if (meeting.deleted || meeting.weekday != date.weekday() - 1)
            continue;
        // Compares calendar days, not instants, so a meeting created at 15:00 already holds for
        // that whole day.
        if (localDateOf(meeting.createdAt) > day)
            continue;
        // Points into details.meetings, so the result must not outlive the details.
        found.push_back(&meeting);
    }
    return found;
}

int lengthOf(const Appointment& a)
{
    return int(std::chrono::duration_cast<std::chrono::minutes>(a.end.difference(a.start)).count());
}

} // namespace

// Rounds down to the slot's start. With 1.5 px per minute, 30-minute slots and a start at 7, y =
// 100 is 66.7 minutes or 2.2 slots, so 2 * 30 + 420 = 480, which is 08:00. floor instead of a
// plain cast sends a small negative y to the slot before the grid. Callers must rule out a zero
// minuteHeight or slotMinutes first.
int snappedMinute(const SlotGrid& grid, double y)
{
    const double steps = std::floor(y / grid.minuteHeight / grid.slotMinutes);
    return int(steps) * grid.slotMinutes + grid.startHour * 60;
}

std::optional<DateTime> computeTime(const SlotGrid& grid, double y)
{
    // Above the grid is no slot, even when the snapped minute still lies after midnight.
    if (y < 0 || grid.minuteHeight <= 0 || grid.slotMinutes <= 0)
        return std::nullopt;
    const int minute = snappedMinute(grid, y);
    // Only the start has to lie within the day; a slot starting at 23:30 (1410) passes whatever
    // its length.
    if (minute < 0 || minute >= kMinutesPerDay)
        return std::nullopt;
    return minuteOn(grid.date, minute);
}

std::optional<int> computeTherapist(double x, double width, int count)
{
    if (count <= 0 || width <= 0)
        return std::nullopt;
    // With a width of 600 and 3 columns each is 200 wide, so x = 250 gives 1. x = 600 would give 3
    // and is clamped to 2, the last column.
    const int index = int(std::floor(x / (width / count)));
    return std::clamp(index, 0, count - 1);
}

std::vector<Appointment> overlappingAppointments(const SlotDay& day, qint64 therapistId, const DateTime& start, int minutes)
{
    // The range is half-open: an appointment ending at 10:00 does not overlap a slot that starts
    // at 10:00.
    const DateTime end = start.add(std::chrono::minutes(minutes));
    std::vector<Appointment> found;
    for (const auto& item : day.appointments) {
        if (!item)
            continue;
        const Appointment& a = item->appointment;
        if (a.deleted || a.therapistId != therapistId)
            continue;
        if (a.start.isBefore(end) && a.end.isAfter(start))
            found.push_back(a);
    }
    return found;
}

bool allowsParallel(const SlotDay& day, const Therapist& therapist, const DateTime& start, int minutes)
{
    // Only the appointments overlapping the slot are put before the parallel rule; others of the
    // same day have no say.
    return parallelAllowedOver(overlappingAppointments(day, therapist.id.value_or(0), start, minutes), therapist);
}

// The first match wins, so the order decides which text the user reads: missing data, no hours at
// all, absence, the hours at that time, and meetings last. A meeting is therefore reported only
// for a slot within working time. Only the minute of day is taken from `start` for hours and
// meetings, so it has to lie on day.date.
std::optional<QString> scheduleBlockReason(const SlotDay& day, const Therapist& therapist, const DateTime& start, int minutes)
{
    const TherapistWithDetails* details = detailsOf(day, therapist);
    // Without details there is no plan to check. The soft reason still lets the user book after a
    // confirmation.
    if (!details)
        return kNoWorkingTime;
    if (therapistHasNoAvailabilityForMode(*details, day.mode))
        return kNoHoursYet;
    const DateTime end = start.add(std::chrono::minutes(minutes));
    if (isTherapistAbsentDuring(*details, start, end))
        return kAbsent;
    const int from = minuteOfDay(start);
    // Not wrapped at midnight: 23:30 plus 60 minutes gives 1470, which no window ending by 24:00
    // (1440) covers.
    const int to = from + minutes;
    if (day.mode == SchedulingMode::roster) {
        const QList<TimeRange> periods = availabilityPeriodsForDate(*details, day.date, day.mode);
        const bool covered = std::any_of(periods.begin(), periods.end(), [&](const TimeRange& r) {
            return covers(r.start.minutesSinceMidnight(), r.end.minutesSinceMidnight(), from, to);
        });
        // In roster mode a shift on a holiday counts as working time. The holiday is named only
        // when the day has no periods at all; beside an existing shift the answer is "Keine
        // Schicht".
        if (!covered)
            return day.isHoliday && periods.isEmpty() ? kHoliday : kNoShift;
    } else if (day.isHoliday) {
        // A holiday is worked on Sunday's hours.
        if (!hoursCover(workingHoursForWeekday(*details, day.date, 6), from, to))
            return kHoliday;
    } else if (!hoursCover(workingHoursForWeekday(*details, day.date, day.date.weekday() - 1), from, to)) {
        return kNoWorkingTime;
    }
    for (const TherapistMeeting* meeting : meetingsOnDay(*details, day.date)) {
        // Touching is no overlap: a meeting from 12:00 (720) leaves a slot from 11:30 to 12:00
        // free, as 720 < 720 is false.
        if (meeting->startTime.minutesSinceMidnight() < to && meeting->endTime.minutesSinceMidnight() > from) {
            // An untitled meeting needs a text of its own, since the returned reason is shown and
            // is how callers recognise a meeting.
            const QString title = meeting->title.trimmed();
            return title.isEmpty() ? u"Meeting"_s : title;
        }
    }
    return std::nullopt;
}

std::optional<QString> unavailabilityReason(const SlotDay& day, const Therapist& therapist, const DateTime& start,
                                            bool allowParallel, int minutes)
{
    // Hard reasons return at once. A soft one is held back until the bookings have been looked at,
    // so that "Belegt" can take its place.
    const std::optional<QString> blocked = scheduleBlockReason(day, therapist, start, minutes);
    if (blocked && !isSoftReason(*blocked))
        return blocked;
    // Outside working time the slot may hold an appointment booked there anyway: taken, not bookable again.
    const bool parallel = allowParallel && allowsParallel(day, therapist, start, minutes);
    // Parallel booking needs both the caller's wish and the rule's consent; if either is missing,
    // one overlapping appointment is enough to take the slot.
    if (!parallel && !overlappingAppointments(day, therapist.id.value_or(0), start, minutes).empty())
        return kTaken;
    // Here `blocked` is either empty or a soft reason.
    return blocked;
}

bool isSoftReason(const QString& reason)
{
    return reason == kNoWorkingTime || reason == kHoliday || reason == kNoShift;
}

bool isMeetingReason(const QString& reason)
{
    // Meetings are recognised by exclusion. A new fixed reason has to be added here or to
    // isSoftReason, otherwise a click on such a slot would lead to the meeting dialog.
    return !isSoftReason(reason) && reason != kNoHoursYet && reason != kAbsent && reason != kTaken;
}

// Finds the earliest later start among the therapist's appointments and meetings. From 09:00
// (540), with an appointment at 10:30 and a meeting at 10:00, the limit is 600 and the result 60
// minutes; with nothing later it is 1440 - 540 = 900.
int maxCreateDurationMinutes(const SlotDay& day, const Therapist& therapist, const DateTime& start)
{
    const qint64 id = therapist.id.value_or(0);
    const int from = minuteOfDay(start);
    int limit = kMinutesPerDay;
    for (const auto& item : day.appointments) {
        if (!item)
            continue;
        const Appointment& a = item->appointment;
        // Only later starts limit the length; an appointment already running at `start` does not.
        if (!a.deleted && a.therapistId == id && a.start.isAfter(start))
            limit = std::min(limit, minuteOfDay(a.start));
    }
    if (const TherapistWithDetails* details = detailsOf(day, therapist)) {
        for (const TherapistMeeting* meeting : meetingsOnDay(*details, day.date)) {
            const int meetingStart = meeting->startTime.minutesSinceMidnight();
            if (meetingStart > from)
                limit = std::min(limit, meetingStart);
        }
    }
    return limit - from;
}

int createDuration(const SlotDay& day, const Therapist& therapist, const DateTime& start, int pointerMinute, int slotMinutes)
{
    // The slot under the pointer is included: from 09:00 (540) with the pointer on 10:00 (600) and
    // 30-minute slots this is 600 + 30 - 540 = 90 minutes.
    const int raw = pointerMinute + slotMinutes - minuteOfDay(start);
    // std::clamp requires the lower bound not to exceed the upper. If only 20 minutes are free and
    // the default is 30, raising the upper bound to 30 keeps the call valid.
    const int longest = std::max(maxCreateDurationMinutes(day, therapist, start), day.defaultDurationMinutes);
    return std::clamp(raw, day.defaultDurationMinutes, longest);
}

bool hasDragConflict(const SlotDay& day, const AppointmentWithDetails& item, const DateTime& start, const Therapist& target)
{
    // Derived from the refusal text, so the check during a drag and the message after it cannot
    // disagree.
    return dragRefusal(day, item, start, target).has_value();
}

std::optional<QString> dragRefusal(const SlotDay& day, const AppointmentWithDetails& item, const DateTime& start,
                                   const Therapist& target)
{
    const Appointment& moved = item.appointment;
    const int minutes = lengthOf(moved);
    const QString name = target.formattedName();
    const QString prefix = u"Termin nicht verschoben: "_s;
    // Soft reasons refuse a move as well, although a click on the same slot could be confirmed.
    if (const std::optional<QString> reason = scheduleBlockReason(day, target, start, minutes)) {
        if (*reason == kNoWorkingTime)
            return prefix + name + u" hat zu dieser Zeit keine Arbeitszeit."_s;
        if (*reason == kNoShift)
            return prefix + name + u" hat zu dieser Zeit keine Schicht."_s;
        if (*reason == kHoliday)
            return prefix + u"An diesem Feiertag arbeitet "_s + name + u" zu dieser Zeit nicht."_s;
        if (*reason == kAbsent)
            return prefix + name + u" ist zu dieser Zeit abwesend (Urlaub oder Krankheit)."_s;
        if (*reason == kNoHoursYet)
            return prefix + u"Für "_s + name + u" sind noch keine Arbeitszeiten hinterlegt."_s;
        // With the fixed reasons handled above, what remains is a meeting's title.
        return prefix + name + u" hat zu dieser Zeit „"_s + *reason + u"“."_s;
    }
    // The dragged appointment is skipped by its id, so it may overlap its own old place, for
    // example when 09:00 to 10:00 moves to 09:15.
    for (const Appointment& other : overlappingAppointments(day, target.id.value_or(0), start, minutes)) {
        if (other.id != moved.id)
            return prefix + name + u" hat zu dieser Zeit schon einen Termin."_s;
    }
    // The patient check runs over the whole day, not just the target's column, because the
    // patient's other appointment may be with another therapist.
    std::vector<Appointment> all;
    all.reserve(day.appointments.size());
    for (const auto& a : day.appointments) {
        if (a)
            all.push_back(a->appointment);
    }
    if (patientDoubleBooking(all, start, start.add(std::chrono::minutes(minutes)), moved.patientId, moved.id))
        return prefix + u"Der Patient hat zu dieser Zeit schon einen anderen Termin."_s;
    return std::nullopt;
}

SlotOutcome activationOutcome(const std::optional<QString>& reason, bool withModifier)
{
    // An empty optional equals none of the texts, so a free slot falls through to the modifier
    // check.
    if (reason == kNoHoursYet)
        return SlotOutcome::workingHoursPrompt;
    if (reason == kAbsent)
        return SlotOutcome::absenceToast;
    if (reason == kTaken)
        return SlotOutcome::nothing;
    if (reason && isMeetingReason(*reason))
        return SlotOutcome::meetingDialog;
    // Reached only by free slots and soft reasons. The modifier therefore opens the chooser even
    // outside working hours, without the confirmation below.
    if (withModifier)
        return SlotOutcome::chooser;
    return reason ? SlotOutcome::confirmOutsideHours : SlotOutcome::create;
}

QString outsideHoursText(const QString& therapistName, const QString& reason)
{
    // Other reasons are named in brackets, for example "(Feiertag)".
    if (reason == kNoWorkingTime)
        return therapistName + u" hat zu dieser Zeit keine Arbeitszeit. Möchtest du trotzdem einen Termin erstellen?"_s;
    return therapistName + u" ist zu dieser Zeit nicht verfügbar ("_s + reason
         + u"). Möchtest du trotzdem einen Termin erstellen?"_s;
}

} // namespace slot_rules
