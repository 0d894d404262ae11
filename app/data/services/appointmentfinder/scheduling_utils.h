#pragma once

// When a therapist can be booked on a date: the practice's scheduling mode, the weekly plan with its
// rotation, dated shifts, weekly meetings and absences. Pure functions over the therapist aggregate; every
// date is read as its local calendar day. Public holidays are not part of these rules (see HolidayService).

#include <optional>
#include <vector>

#include <QList>
#include <QSet>
#include <QString>

#include "app/data/entities/office.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/entities/time_range.h"
#include "app/data/services/appointmentfinder/rotation_week.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/date_time_range.h"

// The statuses whose appointments occupy a therapist's time: "planned" and "requested".
const QSet<QString>& slotBlockingAppointmentStatuses();

// Minutes since local midnight (seconds dropped).
int minuteOfDay(const DateTime& value);
// The local calendar day of an instant.
QDate localDateOf(const DateTime& value);
// By start, equal starts keeping their order.
QList<DateTimeRange> sortedByStart(QList<DateTimeRange> ranges);

// The current week's Monday (UTC date): stored as the rotation anchor when a rotation is first saved, so
// that the current week gets index 0.
DateTime anchorForCurrentWeekIndex(const Clock& clock = Clock::system());

// The weekly hours of `weekday` (0 = Monday) in the rotation week `date` falls in, in stored order.
std::vector<TherapistWorkingHour> workingHoursForWeekday(const TherapistWithDetails& therapist, const DateTime& date,
                                                         int weekday);
std::vector<TherapistWorkingHour> workingHoursOnDate(const TherapistWithDetails& therapist, const DateTime& date);
std::vector<TherapistWorkingHour> workingHoursForWeek(const TherapistWithDetails& therapist, int weekIndex);

// The bookable periods of the day: the day's shifts in `roster` mode, its weekly hours otherwise.
QList<TimeRange> availabilityPeriodsForDate(const TherapistWithDetails& therapist, const DateTime& date,
                                            SchedulingMode mode);
// The meetings (not deleted) on the date's weekday.
QList<TimeRange> meetingWindowsOnDate(const TherapistWithDetails& therapist, const DateTime& date);

// An absence ending at 00:00 lasts through that day: its end is then that day at 23:59:59 (local).
DateTime effectiveAbsenceEnd(const TherapistAbsence& absence);
// Not deleted and no request awaiting approval.
bool isBlockingAbsence(const TherapistAbsence& absence);
// A blocking absence overlaps [start, end).
bool isTherapistAbsentDuring(const TherapistWithDetails& therapist, const DateTime& start, const DateTime& end);

struct AbsenceWindow {
    int startMinute = 0; // after the day's midnight
    int endMinute = 0;   // at most 1440
    QString reason;      // trimmed

    friend bool operator==(const AbsenceWindow&, const AbsenceWindow&) = default;
};

// The part of `date`'s day one absence covers, in minutes after midnight (an end at 23:59 or later covers
// the rest of the day); none when it misses the day. Deleted and requested absences count here too.
std::optional<std::pair<int, int>> absenceWindowOnDate(const TherapistAbsence& absence, const DateTime& date);

// The parts of the day the therapist is absent, in the order of the absences; an end at 23:59 or later
// covers the rest of the day.
QList<AbsenceWindow> absenceWindowsWithReasonOnDate(const TherapistWithDetails& therapist, const DateTime& date);
QList<std::pair<int, int>> absenceWindowsOnDate(const TherapistWithDetails& therapist, const DateTime& date);

SchedulingMode officeSchedulingMode(const std::optional<Office>& office);
// No shifts in `roster` mode, no weekly hours otherwise.
bool therapistHasNoAvailabilityForMode(const TherapistWithDetails& therapist, SchedulingMode mode);
// Active therapists without availability under the practice's mode.
int therapistsWithoutAvailabilityCount(const std::vector<TherapistWithDetails>& therapists,
                                       const std::optional<Office>& office);
// "Abwesenheits-Antrag" for 1, else "<count> Abwesenheits-Anträge".
QString absenceRequestPillLabel(int count);
