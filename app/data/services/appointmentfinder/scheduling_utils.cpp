/*
 * Works out when a therapist can be booked by reducing instants to local calendar days and minutes
 * after midnight. Plan lookups go from a date to its rotation week and weekday and then filter the
 * stored hours, while roster mode matches dated shifts directly. Absences are first given an
 * effective end and then cut to one day's minute window. Nothing here subtracts absences or
 * meetings from the bookable periods, so a caller has to combine the three results.
 */
#include "app/data/services/appointmentfinder/scheduling_utils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Steps by calendar day rather than by 24 hours, so a day with a clock change still ends at its
// own midnight. 31 January with offset 1 asks for day 32 and relies on DateTime::local carrying it
// into February.
DateTime localDay(const DateTime& date, int dayOffset = 0)
{
    const DateTime local = date.toLocal();
    return DateTime::local(local.year(), local.month(), local.day() + dayOffset);
}

bool sameLocalDay(const DateTime& a, const DateTime& b)
{
    const DateTime x = a.toLocal();
    const DateTime y = b.toLocal();
    return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

} // namespace

int minuteOfDay(const DateTime& value)
{
    const DateTime local = value.toLocal();
    return local.hour() * 60 + local.minute();
}

QDate localDateOf(const DateTime& value)
{
    return value.toLocal().toQDate();
}

// Takes the list by value, so the caller's list keeps its order.
QList<DateTimeRange> sortedByStart(QList<DateTimeRange> ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const DateTimeRange& a, const DateTimeRange& b) { return a.start.isBefore(b.start); });
    return ranges;
}

const QSet<QString>& slotBlockingAppointmentStatuses()
{
    static const QSet<QString> statuses{u"planned"_s, u"requested"_s};
    return statuses;
}

DateTime anchorForCurrentWeekIndex(const Clock& clock)
{
    // Local time has to come first because mondayOfWeek reads the date in its own zone: at 00:30
    // on a Monday in UTC+1, the UTC date is still Sunday and would give the previous week.
    return mondayOfWeek(DateTime::now(clock).toLocal());
}

std::vector<TherapistWorkingHour> workingHoursForWeekday(const TherapistWithDetails& therapist, const DateTime& date,
                                                         int weekday)
{
    // Without a stored rotation the length is 1 and the index 0, so only hours with week index 0
    // count.
    const int week = rotationWeekIndex(date.toLocal(), therapist.therapist.rotationAnchorDate,
                                       int(therapist.therapist.rotationWeeks.value_or(1)));
    std::vector<TherapistWorkingHour> hours;
    for (const TherapistWorkingHour& hour : therapist.workingHours) {
        if (hour.weekday == weekday && hour.weekIndex == week)
            hours.push_back(hour);
    }
    return hours;
}

std::vector<TherapistWorkingHour> workingHoursOnDate(const TherapistWithDetails& therapist, const DateTime& date)
{
    // Stored weekdays start at 0 for Monday, those of DateTime at 1.
    return workingHoursForWeekday(therapist, date, date.toLocal().weekday() - 1);
}

std::vector<TherapistWorkingHour> workingHoursForWeek(const TherapistWithDetails& therapist, int weekIndex)
{
    std::vector<TherapistWorkingHour> hours;
    std::copy_if(therapist.workingHours.begin(), therapist.workingHours.end(), std::back_inserter(hours),
                 [weekIndex](const TherapistWorkingHour& hour) { return hour.weekIndex == weekIndex; });
    return hours;
}

QList<TimeRange> availabilityPeriodsForDate(const TherapistWithDetails& therapist, const DateTime& date, SchedulingMode mode)
{
    QList<TimeRange> periods;
    if (mode == SchedulingMode::roster) {
        for (const TherapistShift& shift : therapist.shifts) {
            if (sameLocalDay(shift.date, date))
                periods.append(TimeRange{shift.startTime, shift.endTime});
        }
        return periods;
    }
    for (const TherapistWorkingHour& hour : workingHoursOnDate(therapist, date))
        periods.append(TimeRange{hour.startTime, hour.endTime});
    return periods;
}

QList<TimeRange> meetingWindowsOnDate(const TherapistWithDetails& therapist, const DateTime& date)
{
    const int weekday = date.toLocal().weekday() - 1;
    QList<TimeRange> windows;
    for (const TherapistMeeting& meeting : therapist.meetings) {
        if (!meeting.deleted && meeting.weekday == weekday)
            windows.append(TimeRange{meeting.startTime, meeting.endTime});
    }
    return windows;
}

DateTime effectiveAbsenceEnd(const TherapistAbsence& absence)
{
    const DateTime end = absence.endDate.toLocal();
    if (end.hour() == 0 && end.minute() == 0)
        return DateTime::local(end.year(), end.month(), end.day(), 23, 59, 59);
    return end;
}

bool isBlockingAbsence(const TherapistAbsence& absence)
{
    return !absence.deleted && absence.status != u"requested"_s;
}

bool isTherapistAbsentDuring(const TherapistWithDetails& therapist, const DateTime& start, const DateTime& end)
{
    return std::any_of(therapist.absences.begin(), therapist.absences.end(), [&](const TherapistAbsence& absence) {
        // Both comparisons are strict, so an absence that ends at 14:00 does not block a slot
        // starting at 14:00.
        return isBlockingAbsence(absence) && start.isBefore(effectiveAbsenceEnd(absence)) && end.isAfter(absence.startDate);
    });
}

// For an absence from 10 March 14:00 to 12 March 00:00, 10 March gives 840 to 1440, and 11 and 12
// March each give 0 to 1440, the last because the end has been moved to 23:59:59.
std::optional<std::pair<int, int>> absenceWindowOnDate(const TherapistAbsence& absence, const DateTime& date)
{
    const DateTime midnight = localDay(date);
    const DateTime nextMidnight = localDay(date, 1);
    const DateTime end = effectiveAbsenceEnd(absence);
    if (!absence.startDate.isBefore(nextMidnight) || !end.isAfter(midnight))
        return std::nullopt;
    const int startMinute = absence.startDate.isBefore(midnight) ? 0 : minuteOfDay(absence.startDate);
    int endMinute = end.isBefore(nextMidnight) ? minuteOfDay(end) : 1440;
    // An end at 23:59:59 falls in minute 1439; rounding it up keeps the last minute of the day
    // from looking bookable.
    if (endMinute >= 1439)
        endMinute = 1440;
    // A start and end within the same minute leave nothing to cover, for example 10:00:10 to
    // 10:00:40.
    if (endMinute <= startMinute)
        return std::nullopt;
    return std::pair{startMinute, endMinute};
}

QList<AbsenceWindow> absenceWindowsWithReasonOnDate(const TherapistWithDetails& therapist, const DateTime& date)
{
    // Windows are not merged, so overlapping absences give overlapping entries.
    QList<AbsenceWindow> windows;
    for (const TherapistAbsence& absence : therapist.absences) {
        if (!isBlockingAbsence(absence))
            continue;
        if (const auto window = absenceWindowOnDate(absence, date))
            windows.append(AbsenceWindow{window->first, window->second, absence.reason.trimmed()});
    }
    return windows;
}

QList<std::pair<int, int>> absenceWindowsOnDate(const TherapistWithDetails& therapist, const DateTime& date)
{
    QList<std::pair<int, int>> windows;
    for (const AbsenceWindow& window : absenceWindowsWithReasonOnDate(therapist, date))
        windows.append({window.startMinute, window.endMinute});
    return windows;
}

SchedulingMode officeSchedulingMode(const std::optional<Office>& office)
{
    return schedulingModeFromStored(office ? office->schedulingMode : std::nullopt);
}

bool therapistHasNoAvailabilityForMode(const TherapistWithDetails& therapist, SchedulingMode mode)
{
    return mode == SchedulingMode::roster ? therapist.shifts.empty() : therapist.workingHours.empty();
}

int therapistsWithoutAvailabilityCount(const std::vector<TherapistWithDetails>& therapists, const std::optional<Office>& office)
{
    const SchedulingMode mode = officeSchedulingMode(office);
    return int(std::count_if(therapists.begin(), therapists.end(), [mode](const TherapistWithDetails& therapist) {
        return therapist.therapist.active && therapistHasNoAvailabilityForMode(therapist, mode);
    }));
}

QString absenceRequestPillLabel(int count)
{
    return count == 1 ? u"Abwesenheits-Antrag"_s : QString::number(count) + u" Abwesenheits-Anträge"_s;
}
