/*
 * Computes the dashboard's operations figures from the lists in OperationsInputs, without changing
 * them. Small helpers first group absences and working hours by therapist and turn plan entries or
 * shifts into available minutes, net of absences and holidays. The two utilisation figures share
 * those helpers and set the result against booked minutes clipped to the same window. Peak hours,
 * status counts, prescriptions and the waiting list each make their own passes over the rows. The
 * grouped helpers hold pointers into the input vectors, so these must stay alive and unchanged
 * while a figure is being worked out.
 */
#include "app/data/statistics/operations_metrics.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "app/data/services/appointmentfinder/rotation_week.h"
#include "app/utils/date_helpers.h"

namespace statistics {

namespace {

using AbsencesByTherapist = std::unordered_map<qint64, std::vector<const TherapistAbsence*>>;
// Per therapist, per weekday (0 = Monday), the working-hour entries sorted by start.
using HoursByTherapist = std::map<qint64, std::array<std::vector<const TherapistWorkingHour*>, 7>>;

// Takes every therapist that has an id; no active flag is tested here, so the result is as narrow
// as the therapist list the caller supplies.
std::unordered_set<qint64> activeTherapistIds(const OperationsInputs& inputs)
{
    std::unordered_set<qint64> ids;
    for (const Therapist& therapist : *inputs.therapists) {
        if (therapist.id)
            ids.insert(*therapist.id);
    }
    return ids;
}

// Grouping once lets the day loops look up one therapist's absences instead of scanning the whole
// list each day. The pointers refer to elements of inputs.absences.
AbsencesByTherapist absencesByTherapist(const OperationsInputs& inputs)
{
    AbsencesByTherapist grouped;
    for (const TherapistAbsence& absence : *inputs.absences)
        grouped[absence.therapistId].push_back(&absence);
    return grouped;
}

HoursByTherapist activeHoursByTherapist(const OperationsInputs& inputs, const std::unordered_set<qint64>& active)
{
    HoursByTherapist grouped;
    for (const TherapistWorkingHour& hour : *inputs.workingHours) {
        // The weekday check also guards the array index below: a value outside 0 to 6 would reach
        // past the seven day slots.
        if (!active.contains(hour.therapistId) || hour.weekday < 0 || hour.weekday > 6)
            continue;
        grouped[hour.therapistId][size_t(hour.weekday)].push_back(&hour);
    }
    for (auto& [therapistId, days] : grouped) {
        for (auto& entries : days) {
            std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
                return a->startTime.minutesSinceMidnight() < b->startTime.minutesSinceMidnight();
            });
        }
    }
    return grouped;
}

// Keeps the input order and stores pointers into inputs.shifts rather than copies.
std::vector<const TherapistShift*> activeShifts(const OperationsInputs& inputs, const std::unordered_set<qint64>& active)
{
    std::vector<const TherapistShift*> shifts;
    for (const TherapistShift& shift : *inputs.shifts) {
        if (active.contains(shift.therapistId))
            shifts.push_back(&shift);
    }
    return shifts;
}

TherapistRotation rotationOf(const OperationsInputs& inputs, qint64 therapistId)
{
    // Without a rotation map, or without an entry in it, the default applies: a length of one week
    // and no anchor date.
    if (!inputs.rotations)
        return {};
    const auto found = inputs.rotations->find(therapistId);
    return found == inputs.rotations->end() ? TherapistRotation{} : found->second;
}

std::set<DateTime> holidaysBetween(const OperationsInputs& inputs, const DateTime& start, const DateTime& end)
{
    // An empty std::function throws when called, so an unset provider has to be turned into an
    // empty set here.
    return inputs.holidays ? inputs.holidays(start, end) : std::set<DateTime>{};
}

// Holidays are compared by their calendar day at local midnight.
bool isHoliday(const std::set<DateTime>& holidays, const DateTime& localMidnight)
{
    // The lookup needs the exact same DateTime, which is why callers reduce a shift's date to its
    // local midnight first.
    return !holidays.empty() && holidays.contains(localMidnight);
}

DateTime atTime(const QDate& day, const TimeOfDay& time)
{
    // Built from calendar fields instead of adding minutes to midnight, so that 09:00 stays 09:00
    // on the wall clock on days when the clocks change.
    return DateTime::local(day.year(), day.month(), day.day(), time.hour, time.minute);
}

// Available minutes of one span clipped to [clipStart, clipEnd), less the therapist's absences.
qint64 availableMinutesOfSpan(const std::vector<const TherapistAbsence*>& absences, const DateTime& spanStart,
                              const DateTime& spanEnd, const DateTime& clipStart, const DateTime& clipEnd)
{
    if (!spanEnd.isAfter(spanStart))
        return 0;
    // Clipping comes before the absences are subtracted, so an absence outside the window takes
    // nothing away. A span wholly outside the window leaves e at or before s and yields 0.
    const DateTime s = std::max(spanStart, clipStart);
    const DateTime e = std::min(spanEnd, clipEnd);
    if (!e.isAfter(s))
        return 0;
    const qint64 minutes = (e.microsecondsSinceEpoch() - s.microsecondsSinceEpoch()) / 60'000'000;
    // Example: a span from 08:00 to 16:00 gives 480 minutes; an absence from 12:00 to 14:00 blocks
    // 120 of them, leaving 360.
    const qint64 blocked = blockedMinutesInShift(absences, s, e);
    return std::clamp<qint64>(minutes - blocked, 0, minutes);
}

const std::vector<const TherapistAbsence*>& absencesOf(const AbsencesByTherapist& absences, qint64 therapistId)
{
    // The function returns a reference, so the empty fallback must outlive the call; a local
    // vector would leave the caller with a dangling one.
    static const std::vector<const TherapistAbsence*> none;
    const auto found = absences.find(therapistId);
    return found == absences.end() ? none : found->second;
}

// Available minutes of the weekly plan on one day (local midnight), for one therapist.
qint64 weeklyPlanMinutesOnDay(const OperationsInputs& inputs, qint64 therapistId,
                              const std::array<std::vector<const TherapistWorkingHour*>, 7>& days,
                              const std::vector<const TherapistAbsence*>& absences, const DateTime& day,
                              const DateTime& clipStart, const DateTime& clipEnd)
{
    const QDate date = day.toQDate();
    // QDate counts Monday as 1 and Sunday as 7, while the array starts with Monday at 0.
    const auto& entries = days[size_t(date.dayOfWeek() - 1)];
    if (entries.empty())
        return 0;
    const TherapistRotation rotation = rotationOf(inputs, therapistId);
    const int week = rotationWeekIndex(day, rotation.anchorDate, rotation.weeks);
    qint64 minutes = 0;
    for (const TherapistWorkingHour* entry : entries) {
        // With a rotation of several weeks the plan holds entries for each of them; those of the
        // rotation week this day falls in are the ones that add time.
        if (entry->weekIndex != week)
            continue;
        minutes += availableMinutesOfSpan(absences, atTime(date, entry->startTime), atTime(date, entry->endTime),
                                          clipStart, clipEnd);
    }
    return minutes;
}

// The day is passed in already reduced to local midnight; the shift itself supplies the clock
// times. Clipping and absences work as for the weekly plan, so both scheduling modes measure
// availability alike.
qint64 shiftMinutes(const TherapistShift& shift, const std::vector<const TherapistAbsence*>& absences,
                    const DateTime& day, const DateTime& clipStart, const DateTime& clipEnd)
{
    const QDate date = day.toQDate();
    return availableMinutesOfSpan(absences, atTime(date, shift.startTime), atTime(date, shift.endTime), clipStart,
                                  clipEnd);
}

} // namespace

// An empty result is handled differently by the callers: therapistUtilizations falls back to
// twelve months, while peakHoursData, appointmentStatusCounts and prescriptionUtilization then
// apply no lower limit.
std::optional<DateTime> operationsRangeStart(StatisticsTimeRange range, const DateTime& now)
{
    return timeRangeStart(range, now);
}

// Clips each absence to the span, sorts the pieces by start and sweeps over them once, adding up
// merged blocks. Example: absences from 09:00 to 10:00 and from 09:30 to 11:00 become one block of
// 120 minutes, not 150.
qint64 blockedMinutesInShift(const std::vector<const TherapistAbsence*>& absences, const DateTime& spanStart,
                             const DateTime& spanEnd)
{
    std::vector<std::pair<qint64, qint64>> intervals;
    for (const TherapistAbsence* absence : absences) {
        const qint64 a = std::max(absence->startDate.microsecondsSinceEpoch(), spanStart.microsecondsSinceEpoch());
        const qint64 z = std::min(absence->endDate.microsecondsSinceEpoch(), spanEnd.microsecondsSinceEpoch());
        // Pieces that are empty after clipping are dropped, so the sweep sees intervals of
        // positive length.
        if (z > a)
            intervals.emplace_back(a, z);
    }
    if (intervals.empty())
        return 0;
    // The sweep compares each interval with the current block alone, which works only when they
    // come in order of their start.
    std::sort(intervals.begin(), intervals.end());
    qint64 total = 0;
    auto [currentStart, currentEnd] = intervals.front();
    for (size_t i = 1; i < intervals.size(); ++i) {
        // Blocks that merely touch are joined too. The max matters when the next interval lies
        // inside the current one, as its earlier end must not shorten the block.
        if (intervals[i].first <= currentEnd) {
            currentEnd = std::max(currentEnd, intervals[i].second);
        } else {
            // Each finished block is cut down to whole minutes separately, before it is added.
            total += (currentEnd - currentStart) / 60'000'000;
            currentStart = intervals[i].first;
            currentEnd = intervals[i].second;
        }
    }
    // The last block is still open when the loop ends and has to be added here; a single interval
    // is counted by this line alone.
    return total + (currentEnd - currentStart) / 60'000'000;
}

DateTime utilizationRangeStart(std::optional<StatisticsTimeRange> selected, const DateTime& now)
{
    const DateTime floor = monthsAgoClamped(now, 12);
    // A missing start becomes the twelve-month floor, and the next line raises an earlier start to
    // that same floor. This bounds how many weeks the series can hold.
    const DateTime start = timeRangeStart(selected, now).value_or(floor);
    return start.isBefore(floor) ? floor : start;
}

DateTime utilizationFutureEnd(std::optional<StatisticsTimeRange> selected, const DateTime& now)
{
    // An empty selection compares unequal to last30Days and so takes the three-month branch, where
    // the negative month count steps forward from now.
    if (selected == StatisticsTimeRange::last30Days)
        return now.toLocal().dateOnly().addCalendarDays(30);
    return monthsAgoClamped(now, -3);
}

DateTime startOfWeek(const DateTime& date)
{
    const DateTime local = date.toLocal();
    // Monday is weekday 1, so it steps back 0 days. Example: Wednesday, 12 March 2025, is weekday
    // 3, steps back 2 days and gives Monday, 10 March.
    return local.addCalendarDays(-(local.weekday() - 1)).dateOnly();
}

std::vector<WeeklyUtilizationPoint> trimLeadingEmptyWeeks(std::vector<WeeklyUtilizationPoint> points,
                                                          std::optional<StatisticsTimeRange> selected)
{
    // A selected `all` is treated like no selection; any other range keeps its leading empty
    // weeks.
    if (selected && *selected != StatisticsTimeRange::all)
        return points;
    const auto firstBooked = std::find_if(points.begin(), points.end(),
                                          [](const WeeklyUtilizationPoint& point) { return point.bookedMinutes > 0; });
    // When no week has bookings the series is returned whole, rather than erased down to nothing.
    // Empty weeks after the first booked one also stay.
    if (firstBooked == points.end())
        return points;
    points.erase(points.begin(), firstBooked);
    return points;
}

// Sums available and booked minutes per therapist over one window ending at now, then joins the
// two by therapist id. Both sides are clipped to the same window, otherwise the percentages would
// compare different stretches of time.
std::vector<TherapistUtilization> therapistUtilizations(const OperationsInputs& inputs, const DateTime& now)
{
    const DateTime floor = monthsAgoClamped(now, 12);
    DateTime windowStart = operationsRangeStart(inputs.operationsTimeRange, now).value_or(floor);
    if (windowStart.isBefore(floor))
        windowStart = floor;
    // A window that is empty or reversed has no time to measure, so the holiday lookup and the
    // passes below are skipped.
    if (!now.isAfter(windowStart))
        return {};

    const std::set<DateTime> holidays = holidaysBetween(inputs, windowStart, now);
    const AbsencesByTherapist absences = absencesByTherapist(inputs);
    const std::unordered_set<qint64> active = activeTherapistIds(inputs);
    std::unordered_map<qint64, qint64> available;

    if (inputs.schedulingMode == SchedulingMode::roster) {
        // Shifts are not filtered by date first: one outside the window is clipped to 0 minutes,
        // and a therapist left with a total of 0 is dropped further down.
        for (const TherapistShift* shift : activeShifts(inputs, active)) {
            const DateTime day = shift->date.toLocal().dateOnly();
            if (isHoliday(holidays, day))
                continue;
            available[shift->therapistId] += shiftMinutes(*shift, absencesOf(absences, shift->therapistId), day,
                                                          windowStart, now);
        }
    } else {
        const HoursByTherapist hours = activeHoursByTherapist(inputs, active);
        // Starts at midnight of the first day even if the window begins later that day; the clip
        // to windowStart and now trims the first and the last day. Stepping in calendar days keeps
        // each day at local midnight.
        for (DateTime day = windowStart.toLocal().dateOnly(); day.isBefore(now); day = day.addCalendarDays(1)) {
            if (isHoliday(holidays, day))
                continue;
            for (const auto& [therapistId, days] : hours)
                available[therapistId] += weeklyPlanMinutesOnDay(inputs, therapistId, days,
                                                                 absencesOf(absences, therapistId), day, windowStart, now);
        }
    }

    std::unordered_map<qint64, qint64> booked;
    for (const AppointmentWithDetails* entry : *inputs.activeAppointments) {
        // An appointment that straddles a window edge counts with the part inside it.
        const qint64 minutes = overlapMinutes(entry->appointment.start, entry->appointment.end, windowStart, now);
        if (minutes > 0)
            booked[entry->appointment.therapistId] += minutes;
    }

    std::vector<TherapistUtilization> result;
    for (const Therapist& therapist : *inputs.therapists) {
        if (!therapist.id)
            continue;
        const auto minutes = available.find(*therapist.id);
        // Leaves out therapists without available time, even when they have bookings. The reverse
        // case, available time without bookings, stays in the result with 0 booked minutes.
        if (minutes == available.end() || minutes->second <= 0)
            continue;
        const auto bookedMinutes = booked.find(*therapist.id);
        result.push_back({therapist, bookedMinutes == booked.end() ? 0 : bookedMinutes->second, minutes->second});
    }
    // Being stable, the sort leaves therapists with equal percentages in the order of the input
    // list.
    std::stable_sort(result.begin(), result.end(), [](const TherapistUtilization& a, const TherapistUtilization& b) {
        return a.percent() > b.percent();
    });
    return result;
}

// Lays out the week boundaries first, then adds available and booked minutes into vectors that
// share the index of weekStarts, and finally turns each index into a point. Unlike
// therapistUtilizations, it also looks ahead, up to utilizationFutureEnd.
std::vector<WeeklyUtilizationPoint> weeklyUtilizationPoints(const OperationsInputs& inputs, const DateTime& now)
{
    // Moved back to the Monday, so the first week is a full one and can begin before the selected
    // range does.
    const DateTime rangeStart = startOfWeek(utilizationRangeStart(inputs.selectedTimeRange, now));
    const DateTime futureEnd = utilizationFutureEnd(inputs.selectedTimeRange, now);

    // The week starts (and ends) once, as calendar days, so that every week begins at local midnight.
    std::vector<DateTime> weekStarts;
    for (DateTime week = rangeStart; !week.isAfter(futureEnd); week = week.addCalendarDays(7))
        weekStarts.push_back(week);
    std::vector<DateTime> weekEnds;
    weekEnds.reserve(weekStarts.size());
    for (const DateTime& week : weekStarts) {
        const DateTime next = week.addCalendarDays(7);
        // The last week is cut at the end of the series, so its booked and available minutes both
        // cover the shortened part.
        weekEnds.push_back(next.isAfter(futureEnd) ? futureEnd : next);
    }
    const size_t weekCount = weekStarts.size();
    std::vector<qint64> available(weekCount, 0);
    std::vector<qint64> booked(weekCount, 0);

    const std::unordered_set<qint64> active = activeTherapistIds(inputs);
    const AbsencesByTherapist absences = absencesByTherapist(inputs);
    const std::set<DateTime> holidays = holidaysBetween(inputs, rangeStart, futureEnd);

    // The week a local midnight falls in, or none outside the series.
    auto weekOf = [&](const DateTime& day) -> std::optional<size_t> {
        // Finds the first week starting after the day; the one before it is the candidate.
        // Example: with weeks starting on 3, 10 and 17 March, 12 March finds the 17th at index 2
        // and yields index 1.
        const auto after = std::upper_bound(weekStarts.begin(), weekStarts.end(), day);
        if (after == weekStarts.begin())
            return std::nullopt;
        const size_t index = size_t(after - weekStarts.begin()) - 1;
        // Needed for the last week: any day on or after its end would otherwise be counted in it.
        if (!day.isBefore(weekEnds[index]))
            return std::nullopt;
        return index;
    };

    if (inputs.schedulingMode == SchedulingMode::roster) {
        for (const TherapistShift* shift : activeShifts(inputs, active)) {
            const DateTime day = shift->date.toLocal().dateOnly();
            const std::optional<size_t> week = weekOf(day);
            // The week has to be tested before it is dereferenced below; shifts outside the series
            // end here.
            if (!week || isHoliday(holidays, day))
                continue;
            available[*week] += shiftMinutes(*shift, absencesOf(absences, shift->therapistId), day, rangeStart,
                                             weekEnds[*week]);
        }
    } else {
        const HoursByTherapist hours = activeHoursByTherapist(inputs, active);
        for (size_t w = 0; w < weekCount && !hours.empty(); ++w) {
            for (int i = 0; i < 7; ++i) {
                const DateTime day = weekStarts[w].addCalendarDays(i);
                // Stops at the end of a shortened last week; in a full week all seven days pass.
                if (!day.isBefore(weekEnds[w]))
                    break;
                if (isHoliday(holidays, day))
                    continue;
                for (const auto& [therapistId, days] : hours)
                    available[w] += weeklyPlanMinutesOnDay(inputs, therapistId, days, absencesOf(absences, therapistId),
                                                           day, rangeStart, weekEnds[w]);
            }
        }
    }

    // Each appointment only touches the weeks from the one it starts in.
    for (const AppointmentWithDetails* entry : *inputs.activeAppointments) {
        const Appointment& appointment = entry->appointment;
        if (appointment.wasCanceled() || !rangesOverlap(appointment.start, appointment.end, rangeStart, futureEnd))
            continue;
        auto after = std::upper_bound(weekStarts.begin(), weekStarts.end(), appointment.start);
        // An appointment that began before the series starts at week 0, where overlapMinutes
        // counts the part inside the range.
        size_t w = after == weekStarts.begin() ? 0 : size_t(after - weekStarts.begin()) - 1;
        // Goes on until a week starts at or after the appointment's end, so one that crosses a
        // week boundary is split between both weeks.
        for (; w < weekCount && weekStarts[w].isBefore(appointment.end); ++w)
            booked[w] += overlapMinutes(appointment.start, appointment.end, weekStarts[w], weekEnds[w]);
    }

    std::vector<WeeklyUtilizationPoint> points;
    points.reserve(weekCount);
    for (size_t w = 0; w < weekCount; ++w) {
        // A week without available time gets 0 percent instead of a division by zero. The value is
        // not capped, so more booked than available minutes give over 100.
        const double percent = available[w] > 0 ? double(booked[w]) / double(available[w]) * 100.0 : 0.0;
        points.push_back({weekStarts[w], percent, available[w], booked[w]});
    }
    return trimLeadingEmptyWeeks(std::move(points), inputs.selectedTimeRange);
}

// Fills a grid of weekday by hour, then cuts it to the hours and days worth showing. Both grids
// keep all 24 hours and 7 days until the end, because the visible range is known only after every
// appointment has been added.
PeakHoursData peakHoursData(const OperationsInputs& inputs, const DateTime& now)
{
    std::array<std::array<qint64, 24>, 7> minutes{};
    std::array<std::array<int, 24>, 7> counts{};
    const std::optional<DateTime> windowStart = operationsRangeStart(inputs.operationsTimeRange, now);

    for (const AppointmentWithDetails* entry : *inputs.activeAppointments) {
        const DateTime start = entry->appointment.start.toLocal();
        const DateTime end = entry->appointment.end.toLocal();
        // The start alone decides whether an appointment belongs to the window, and there is no
        // upper limit at now.
        if (windowStart && start.isBefore(*windowStart))
            continue;
        const int firstHour = start.hour();
        const int lastHour = std::clamp(end.hour(), 0, 23);
        if (lastHour < firstHour)
            continue;
        const QDate date = start.toQDate();
        const size_t row = size_t(date.dayOfWeek() - 1);
        const int year = date.year();
        const int month = date.month();
        const int day = date.day();
        DateTime slotStart = DateTime::local(year, month, day, firstHour);
        // Splits the appointment over the clock hours it touches. Example: 09:30 to 11:00 adds 30
        // minutes to hour 9 and 60 to hour 10; hour 11 is visited too but has no overlap, so
        // neither its minutes nor its count change.
        for (int hour = firstHour; hour <= lastHour; ++hour) {
            const DateTime slotEnd = DateTime::local(year, month, day, hour + 1);
            const qint64 overlap = overlapMinutes(start, end, slotStart, slotEnd);
            if (overlap > 0) {
                minutes[row][size_t(hour)] += overlap;
                counts[row][size_t(hour)] += 1;
            }
            slotStart = slotEnd;
        }
    }

    // These start values lie outside the day on purpose: with nothing booked, the min and max
    // below fall back to hours 7 to 20.
    int firstBusy = 24;
    int lastBusy = -1;
    for (const auto& day : minutes) {
        for (int hour = 0; hour < 24; ++hour) {
            if (day[size_t(hour)] > 0) {
                firstBusy = std::min(firstBusy, hour);
                lastBusy = std::max(lastBusy, hour);
            }
        }
    }
    auto dayHasMinutes = [&](size_t row) {
        return std::any_of(minutes[row].begin(), minutes[row].end(), [](qint64 value) { return value > 0; });
    };

    PeakHoursData data;
    // The range can grow beyond 7 to 20 but not shrink. Example: with work in hours 6 to 21 it
    // runs from 6 to 22, the end being exclusive.
    data.startHour = std::min(firstBusy, 7);
    data.endHour = std::max(lastBusy + 1, 20);
    // Rows are cut from the end, so work on Sunday (row 6) also shows Saturday, even an empty one.
    // Monday to Friday are shown in any case.
    data.dayCount = dayHasMinutes(6) ? 7 : dayHasMinutes(5) ? 6 : 5;
    for (int row = 0; row < data.dayCount; ++row) {
        const auto& dayMinutes = minutes[size_t(row)];
        const auto& dayCounts = counts[size_t(row)];
        // Column 0 of each copied row stands for startHour, so readers must add startHour to get
        // back to the clock hour.
        data.minutes.emplace_back(dayMinutes.begin() + data.startHour, dayMinutes.begin() + data.endHour);
        data.counts.emplace_back(dayCounts.begin() + data.startHour, dayCounts.begin() + data.endHour);
        for (int hour = data.startHour; hour < data.endHour; ++hour)
            data.maxMinutes = std::max(data.maxMinutes, dayMinutes[size_t(hour)]);
    }
    return data;
}

std::vector<std::pair<AppointmentStatus, int>> appointmentStatusCounts(const OperationsInputs& inputs,
                                                                       const DateTime& now)
{
    // Fixes both the order and the set of the result. A status missing from this list may be
    // counted below but does not reach the caller.
    static constexpr AppointmentStatus order[] = {AppointmentStatus::completed, AppointmentStatus::didNotShowUp,
                                                  AppointmentStatus::canceledByOffice,
                                                  AppointmentStatus::canceledByPatient, AppointmentStatus::canceledLate};
    std::map<AppointmentStatus, int> counted;
    const std::optional<DateTime> windowStart = operationsRangeStart(inputs.operationsTimeRange, now);
    for (const AppointmentWithDetails* entry : *inputs.allAppointments) {
        const Appointment& appointment = entry->appointment;
        if (windowStart && appointment.start.isBefore(*windowStart))
            continue;
        AppointmentStatus status = appointment.appointmentStatus();
        if (status == AppointmentStatus::requested)
            continue;
        if (status == AppointmentStatus::planned) {
            // A planned appointment whose end has passed counts as completed; one still running or
            // yet to come is left out.
            if (!appointment.end.isBefore(now))
                continue;
            status = AppointmentStatus::completed;
        }
        counted[status] += 1;
    }
    std::vector<std::pair<AppointmentStatus, int>> result;
    for (AppointmentStatus status : order)
        result.emplace_back(status, counted[status]);
    return result;
}

// Gathers the use of each prescription from the appointments first, then classifies the
// prescriptions that are finished. Those still in progress are left out, as their low use so far
// would pull the average down.
PrescriptionUtilizationStats prescriptionUtilization(const OperationsInputs& inputs, const DateTime& now)
{
    // Read from allAppointments, not the active list: a prescription whose appointments appear
    // there alone counts as not used rather than as without appointments.
    std::unordered_set<qint64> referenced;
    for (const AppointmentWithDetails* entry : *inputs.allAppointments) {
        if (entry->appointment.prescriptionId)
            referenced.insert(*entry->appointment.prescriptionId);
    }

    struct Use {
        int used = 0;
        int pending = 0;
        std::optional<DateTime> lastEnd;
    };
    std::unordered_map<qint64, Use> uses;
    for (const AppointmentWithDetails* entry : *inputs.activeAppointments) {
        const Appointment& appointment = entry->appointment;
        if (!appointment.prescriptionId)
            continue;
        Use& use = uses[*appointment.prescriptionId];
        const bool past = appointment.end.isBefore(now);
        const AppointmentStatus status = appointment.appointmentStatus();
        // Planned appointments count as used once they have ended. Past ones with another status
        // than planned or completed are neither used nor pending, yet still move lastEnd.
        if (status == AppointmentStatus::completed || (status == AppointmentStatus::planned && past))
            use.used += 1;
        else if (!past)
            use.pending += 1;
        if (!use.lastEnd || appointment.end.isAfter(*use.lastEnd))
            use.lastEnd = appointment.end;
    }

    const DateTime cutOff = now.toLocal().dateOnly().addCalendarDays(-60);
    const std::optional<DateTime> windowStart = operationsRangeStart(inputs.operationsTimeRange, now);
    PrescriptionUtilizationStats stats;
    double percentSum = 0;
    for (const Prescription& prescription : *inputs.prescriptions) {
        if (!prescription.id || prescription.isOrphan())
            continue;
        const qint64 prescribed = prescription.numberOfAppointments.value_or(0);
        // Also keeps the division by the prescribed number below from dividing by zero.
        if (prescribed <= 0)
            continue;
        const DateTime date = prescription.date.value_or(prescription.createdAt);
        if (windowStart && date.isBefore(*windowStart))
            continue;
        const auto found = uses.find(*prescription.id);
        const Use use = found == uses.end() ? Use{} : found->second;
        // Finished means used up, closed by one of the two dates, or idle: nothing pending and the
        // last appointment ended before midnight 60 days ago. Without active appointments the
        // prescription's own date is used instead. Example: 4 of 6 used, none pending and the last
        // end 70 days back counts as finished.
        const bool finished = use.used >= prescribed || prescription.billingClosedAt
                              || prescription.noMoreAppointmentsConfirmedAt
                              || (use.pending == 0 && use.lastEnd.value_or(date).isBefore(cutOff));
        if (!finished)
            continue;
        // Counted apart and skipped before percentSum, so these prescriptions do not lower the
        // average.
        if (!referenced.contains(*prescription.id)) {
            stats.withoutAppointments += 1;
            continue;
        }
        if (use.used >= prescribed)
            stats.fullyUsed += 1;
        else if (use.used > 0)
            stats.partlyUsed += 1;
        else
            stats.notUsed += 1;
        // The clamp stops extra appointments from raising the average: 8 used of 6 prescribed
        // counts as 100.
        percentSum += std::clamp(double(use.used) / double(prescribed) * 100.0, 0.0, 100.0);
    }
    const int counted = stats.fullyUsed + stats.partlyUsed + stats.notUsed;
    // A plain mean over prescriptions, whatever their size: percentages of 100, 50 and 0 give 50.
    stats.averagePercent = counted > 0 ? percentSum / counted : 0.0;
    return stats;
}

WaitlistStatistics waitlistStatistics(const std::vector<WaitlistEntry>& entries, const DateTime& now)
{
    const DateTime today = now.toLocal().dateOnly();
    WaitlistStatistics stats;
    qint64 waitedDays = 0;
    for (const WaitlistEntry& entry : entries) {
        // Compared with today's midnight rather than now, so an entry that expires today still
        // counts as open.
        if (entry.expiresAt().isBefore(today))
            continue;
        stats.openEntries += 1;
        if (entry.urgency == u"high")
            stats.urgentEntries += 1;
        waitedDays += wholeDaysBetween(entry.createdAt, now);
    }
    // With no open entries the average stays unset, which keeps it apart from a real average of 0
    // days. Otherwise it is rounded: 10 days over 4 entries is 2.5 and becomes 3.
    if (stats.openEntries > 0)
        stats.averageWaitDays = qint64(std::round(double(waitedDays) / stats.openEntries));
    return stats;
}

} // namespace statistics
