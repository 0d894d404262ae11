/*
 * Computes a therapist's preview for one patient by arithmetic on time ranges. getCalenderEntries
 * drives the rest: it collects blocked ranges from several sources, subtracts them from the
 * patient's availability, takes at most one candidate start per free day and thins the candidates
 * to the weekly frequency. Each stage works on the result of the one before, so their order
 * matters. Day-based steps share the Day helper, which works in local calendar days instead of
 * fixed 24-hour steps, so clock changes do not shift the times.
 */
#include "app/data/services/appointmentfinder/appointment_finder_preview_service_impl.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>

#include "app/data/services/appointmentfinder/rotation_week.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"

namespace {

using Ranges = QList<DateTimeRange>;

// One local calendar day of a window.
struct Day {
    DateTime midnight;
    DateTime next;  // the next midnight (23 or 25 hours later across a clock change)
    int weekday;    // 0 = Monday
    QDate date;

    // Builds the instant from the wall-clock time, not by adding hours to midnight, so 08:00 stays
    // 08:00 on a day with a clock change.
    DateTime at(const TimeOfDay& time) const
    {
        return DateTime::local(date.year(), date.month(), date.day(), time.hour, time.minute);
    }
    // Used as the end of a piece of time that must keep its end on the same local date as its
    // start.
    DateTime lastMillisecond() const { return DateTime::local(date.year(), date.month(), date.day(), 23, 59, 59, 999); }
};

Day dayOf(const QDate& date)
{
    // On the last day of a month the day number passed for the next midnight is one too high, such
    // as 32, and relies on DateTime::local carrying it into the next month. Qt counts weekdays
    // from 1 for Monday, hence the minus one.
    return Day{DateTime::local(date.year(), date.month(), date.day()),
               DateTime::local(date.year(), date.month(), date.day() + 1), date.dayOfWeek() - 1, date};
}

// Every local day from the window's start through its end.
template<class Visit>
void forEachDay(const DateTimeRange& window, Visit visit)
{
    // The end's own day is visited even when the window ends at 00:00. Visitors therefore have to
    // cope with a day of which nothing lies inside the window.
    const QDate last = localDateOf(window.end);
    for (QDate date = localDateOf(window.start); date <= last; date = date.addDays(1))
        visit(dayOf(date));
}

void appendIfNotEmpty(Ranges& ranges, const DateTime& start, const DateTime& end)
{
    if (start.isBefore(end))
        ranges.append(DateTimeRange{start, end});
}

// The gaps of one day between its lower and upper bound that `intervals` leave. Each start is compared with
// the latest end so far, so nested and overlapping intervals leave no gap inside them.
void appendGaps(Ranges& blocked, Ranges intervals, const DateTime& lower, const DateTime& upper)
{
    // `intervals` must not be empty, because its first element is read without a check. With
    // 08:00-12:00 and 14:00-18:00 the gaps are: lower bound to 08:00, 12:00 to 14:00, and 18:00 to
    // upper bound.
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const DateTimeRange& a, const DateTimeRange& b) { return a.start.isBefore(b.start); });
    appendIfNotEmpty(blocked, lower, intervals.front().start);
    DateTime latestEnd = intervals.front().end;
    for (qsizetype i = 1; i < intervals.size(); ++i) {
        appendIfNotEmpty(blocked, latestEnd, intervals[i].start);
        latestEnd = std::max(latestEnd, intervals[i].end);
    }
    appendIfNotEmpty(blocked, latestEnd, upper);
}

// The day's blocked time given the intervals it is bookable in (before counting which touch the window).
void appendDayBlocks(Ranges& blocked, const DateTimeRange& window, const Day& day, const Ranges& intervals)
{
    const DateTime lower = std::max(day.midnight, window.start);
    // On the day the window ends, its end is the bound. On earlier days the block stops at the
    // last millisecond and so stays on its own date.
    const DateTime upper = day.next.isAfter(window.end) ? window.end : day.lastMillisecond();
    Ranges counting;
    for (const DateTimeRange& interval : intervals) {
        // Dropping intervals that lie outside the bounds keeps the gaps inside them: each
        // remaining interval ends after `lower` and starts before `upper`.
        if (interval.end.isAfter(lower) && interval.start.isBefore(upper))
            counting.append(interval);
    }
    // Without a bookable interval the whole part of the day inside the window is blocked, so a day
    // is closed unless hours or a shift open it.
    if (counting.isEmpty())
        appendIfNotEmpty(blocked, lower, upper);
    else
        appendGaps(blocked, counting, lower, upper);
}

// The local date of the Monday of the week the instant falls in.
QDate weekKey(const DateTime& instant)
{
    const QDate date = localDateOf(instant);
    // For a Wednesday, day 3 in Qt's count, two days are taken off, which gives the Monday.
    return date.addDays(-(date.dayOfWeek() - 1));
}

qint64 weekDistance(const QDate& from, const QDate& to)
{
    const DateTime a = mondayOfWeek(DateTime::local(from.year(), from.month(), from.day()));
    const DateTime b = mondayOfWeek(DateTime::local(to.year(), to.month(), to.day()));
    return std::chrono::duration_cast<std::chrono::days>(b.difference(a)).count() / 7;
}

bool sameRange(const DateTimeRange& a, const DateTimeRange& b)
{
    return a.start.isAtSameMomentAs(b.start) && a.end.isAtSameMomentAs(b.end);
}

} // namespace

AppointmentFinderPreviewServiceImpl::AppointmentFinderPreviewServiceImpl(std::shared_ptr<HolidayService> holidays,
                                                                         const Clock& clock)
    : holidays_(std::move(holidays)), clock_(clock)
{
}

// Works from blocked time to free time to candidates to suggestions, and only then builds the
// entries. The lists passed between the steps stay uncut at midnight until the very end.
QList<CalendarEntry> AppointmentFinderPreviewServiceImpl::getCalenderEntries(const CalendarEntriesQuery& query)
{
    const DateTimeRange& window = query.dateRange;
    Ranges confirmed;
    for (const ConfirmedSlot& slot : query.confirmedSlots)
        confirmed.append(slot.range);
    const Ranges availability = mergeOverlappingRanges(query.patientAvailability);
    // Only confirmed slots reduce the plan's total: 10 planned and 3 confirmed leave 7. More
    // confirmed than planned gives 0, not a negative count.
    const int remaining = std::max(0, query.appointmentCount.value_or(0) - int(query.confirmedSlots.size()));
    Ranges patientRanges;
    // No status is checked here or at the other uses of this list, so each appointment passed in
    // takes up its time and its day.
    for (const Appointment& appointment : query.patientAppointments)
        patientRanges.append(appointment.asDateTimeRange());

    Ranges blocked;
    const DateTime raised = roundUpToSlot(DateTime::now(clock_).toLocal(), query.slotLength);
    // Time already past is blocked up to the next grid step, so nothing is suggested there. For a
    // window that is wholly in the past this range reaches beyond the window's end and covers all
    // of it.
    if (raised.isAfter(window.start))
        blocked.append(DateTimeRange{window.start, raised});
    blocked += getOldTherapistAppointmentDateTimeRanges(window, query.therapistBusy);
    blocked += getTherapistAbsencesDateTimeRanges(window, query.absences);
    // In roster mode the dated shifts alone say when the therapist works, so neither the weekly
    // hours nor the public holidays are applied.
    if (query.schedulingMode == SchedulingMode::roster) {
        blocked += getTherapistBlockedTimesFromShifts(window, query.shifts);
    } else {
        blocked += getTherapistBlockedTimesFromWorkingHours(window, query.workingHours, query.rotationAnchor,
                                                            query.rotationWeeks);
        if (holidays_)
            blocked += holidays_->getHolidayRanges(query.postalCode, window);
    }
    if (!query.includeWeekends)
        blocked += getWeekendRanges(window);
    blocked += getTherapistBlockedTimesFromMeetings(window, query.meetings);
    // The patient's own appointments are taken out of the blocked time, so that they appear as old
    // appointments and not as blocked as well. They do not become free by this, because the next
    // step also removes them from the availability.
    blocked = cutOutRanges(mergeOverlappingRanges(blocked), patientRanges);

    const Ranges free = getPatientAvailableRanges(window, availability, patientRanges, blocked);

    Ranges candidates;
    // The fallback of 0 minutes has no effect: without a duration the list of starts is empty.
    for (const DateTime& start : findFirstDateTimeRangesOnValidDays(query.durationMinutes, confirmed,
                                                                   query.patientAppointments, free, window))
        candidates.append(DateTimeRange{start, start.add(std::chrono::minutes(query.durationMinutes.value_or(0)))});
    const Ranges suggested = filterSuggestionsByFrequency(remaining, confirmed, patientRanges, candidates,
                                                          query.timesPerWeek, query.weekInterval);

    QList<CalendarEntry> entries = getOldPatientAppointmentEntries(window, query.patientAppointments);
    // Suggested and confirmed times are cut out only for display, so that the free entries do not
    // lie beneath them.
    for (const DateTimeRange& range : cutOutRanges(cutOutRanges(free, suggested), confirmed))
        entries.append(CalendarEntry{CalendarEntryType::patientAvailable, range, std::nullopt, std::nullopt});
    for (const DateTimeRange& range : blocked)
        entries.append(CalendarEntry{CalendarEntryType::therapistBlocked, range, std::nullopt, std::nullopt});
    for (const DateTimeRange& range : suggested)
        entries.append(CalendarEntry{CalendarEntryType::appointmentSuggestion, range, std::nullopt, std::nullopt});
    for (const ConfirmedSlot& slot : query.confirmedSlots)
        entries.append(CalendarEntry{CalendarEntryType::patientNew, slot.range, slot.therapistId, std::nullopt});
    // Splitting comes last so that it covers every entry type with one rule.
    return splitEntriesAcrossDays(entries);
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::mergeOverlappingRanges(QList<DateTimeRange> ranges)
{
    ranges = sortedByStart(std::move(ranges));
    Ranges merged;
    for (const DateTimeRange& range : std::as_const(ranges)) {
        // Ranges that merely touch are joined too: 08:00-09:00 and 09:00-10:00 become 08:00-10:00.
        // Comparing with the last merged range alone is enough only because the list is sorted by
        // start.
        if (!merged.isEmpty() && !range.start.isAfter(merged.last().end)) {
            if (range.end.isAfter(merged.last().end))
                merged.last().end = range.end;
        } else {
            merged.append(range);
        }
    }
    return merged;
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::cutOutRanges(const QList<DateTimeRange>& base,
                                                                      const QList<DateTimeRange>& cuts)
{
    Ranges result = base;
    // Each cut is applied to what the earlier cuts left. Cutting 09:00-10:00 out of 08:00-12:00
    // leaves 08:00-09:00 and 10:00-12:00, while a cut that covers a range completely leaves
    // nothing of it.
    for (const DateTimeRange& cut : cuts) {
        Ranges next;
        next.reserve(result.size() + 1);
        for (const DateTimeRange& range : std::as_const(result)) {
            if (!rangesOverlap(range, cut)) {
                next.append(range);
                continue;
            }
            if (range.start.isBefore(cut.start))
                next.append(DateTimeRange{range.start, cut.start});
            if (range.end.isAfter(cut.end))
                next.append(DateTimeRange{cut.end, range.end});
        }
        result = std::move(next);
    }
    return result;
}

bool AppointmentFinderPreviewServiceImpl::rangesOverlap(const DateTimeRange& a, const DateTimeRange& b)
{
    return a.overlaps(b);
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::getOldTherapistAppointmentDateTimeRanges(
    const DateTimeRange& window, const QList<DateTimeRange>& busy)
{
    Ranges result;
    // Ranges are selected but not trimmed, so a booking that begins before the window keeps its
    // full length.
    std::copy_if(busy.begin(), busy.end(), std::back_inserter(result),
                 [&window](const DateTimeRange& range) { return rangesOverlap(range, window); });
    return result;
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::getTherapistAbsencesDateTimeRanges(
    const DateTimeRange& window, const std::vector<TherapistAbsence>& absences)
{
    Ranges result;
    for (const TherapistAbsence& absence : absences) {
        if (!isBlockingAbsence(absence))
            continue;
        // An absence up to 00:00 lasts through that day, as in the calendar and the conflict checks.
        const DateTime absenceEnd = effectiveAbsenceEnd(absence);
        if (absenceEnd.isBefore(window.start) || absence.startDate.isAfter(window.end))
            continue;
        const DateTime end = std::min(absenceEnd, window.end);
        DateTime current = std::max(absence.startDate.toLocal(), window.start);
        // Cuts the absence into one piece per local day. From Friday 14:00 to an effective end on
        // Sunday at 12:00 this gives Friday from 14:00, all of Saturday, and Sunday until 12:00.
        while (current.isBefore(end)) {
            const Day day = dayOf(localDateOf(current));
            result.append(DateTimeRange{current, std::min(day.lastMillisecond(), end)});
            // Guards against an endless loop should the next midnight not lie after the current
            // position.
            if (!day.next.isAfter(current))
                break;
            current = day.next;
        }
    }
    return result;
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::getTherapistBlockedTimesFromWorkingHours(
    const DateTimeRange& window, const std::vector<TherapistWorkingHour>& hours,
    const std::optional<DateTime>& rotationAnchor, int rotationWeeks)
{
    Ranges blocked;
    forEachDay(window, [&](const Day& day) {
        // Without a rotation every day belongs to week 0, so only working hours with week index 0
        // count.
        const int week = rotationWeeks <= 1 ? 0 : rotationWeekIndex(day.midnight, rotationAnchor, rotationWeeks);
        Ranges intervals;
        for (const TherapistWorkingHour& hour : hours) {
            if (hour.weekday == day.weekday && hour.weekIndex == week)
                intervals.append(DateTimeRange{day.at(hour.startTime), day.at(hour.endTime)});
        }
        appendDayBlocks(blocked, window, day, intervals);
    });
    return blocked;
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::getTherapistBlockedTimesFromShifts(
    const DateTimeRange& window, const std::vector<TherapistShift>& shifts)
{
    Ranges blocked;
    forEachDay(window, [&](const Day& day) {
        Ranges intervals;
        for (const TherapistShift& shift : shifts) {
            // Shifts belong to a date, not to a weekday, so a day without a shift of its own ends
            // up fully blocked.
            if (shift.date.toQDate() == day.date)
                intervals.append(DateTimeRange{day.at(shift.startTime), day.at(shift.endTime)});
        }
        appendDayBlocks(blocked, window, day, intervals);
    });
    return blocked;
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::getTherapistBlockedTimesFromMeetings(
    const DateTimeRange& window, const std::vector<TherapistMeeting>& meetings)
{
    Ranges blocked;
    // Avoids walking through the days when no meeting could add anything.
    if (std::none_of(meetings.begin(), meetings.end(), [](const TherapistMeeting& meeting) { return !meeting.deleted; }))
        return blocked;
    forEachDay(window, [&](const Day& day) {
        for (const TherapistMeeting& meeting : meetings) {
            // A meeting recurs on its weekday in each week of the window.
            if (meeting.deleted || meeting.weekday != day.weekday)
                continue;
            const DateTimeRange range{day.at(meeting.startTime), day.at(meeting.endTime)};
            if (window.start.isBefore(range.end) && range.start.isBefore(window.end))
                blocked.append(range);
        }
    });
    return blocked;
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::getWeekendRanges(const DateTimeRange& window)
{
    Ranges weekends;
    forEachDay(window, [&](const Day& day) {
        // Saturday is 5 and Sunday is 6. The range runs to the next midnight instead of the last
        // millisecond, so both days touch and are later merged into one block.
        if (day.weekday >= 5)
            appendIfNotEmpty(weekends, std::max(day.midnight, window.start), std::min(day.next, window.end));
    });
    return weekends;
}

DateTime AppointmentFinderPreviewServiceImpl::roundUpToSlot(const DateTime& instant, int stepMinutes)
{
    // Returning early also protects the modulo below from a step of zero.
    if (stepMinutes <= 0)
        return instant;
    const DateTime local = instant.toLocal();
    const DateTime truncated = DateTime::local(local.year(), local.month(), local.day(), local.hour(), local.minute());
    // Only the minute is taken modulo the step, so the grid starts anew at each full hour.
    const int remainder = local.minute() % stepMinutes;
    const bool onTheMinute = local.second() == 0 && local.millisecond() == 0 && local.microsecond() == 0;
    if (remainder == 0 && onTheMinute)
        return truncated;
    // With a step of 15, 10:07 has remainder 7 and moves on by 8 minutes to 10:15. At 10:15:30 the
    // remainder is 0 but seconds are left over, so a full step is added and the result is 10:30.
    return truncated.add(std::chrono::minutes(stepMinutes - remainder));
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::getPatientAvailableRanges(const DateTimeRange& window,
                                                                                    const QList<DateTimeRange>& availability,
                                                                                    const QList<DateTimeRange>& patientRanges,
                                                                                    const QList<DateTimeRange>& blocked)
{
    Ranges free;
    for (const DateTimeRange& range : cutOutRanges(cutOutRanges(availability, patientRanges), blocked)) {
        // The minimum of one minute drops slivers. Day blocks end at 23:59:59.999 and the next one
        // starts at 00:00, which would leave a free millisecond in an availability that runs past
        // midnight. Ranges that pass are kept whole, even where they reach out of the window.
        if (rangesOverlap(range, window) && range.end.difference(range.start) >= std::chrono::minutes(1))
            free.append(range);
    }
    return free;
}

QList<CalendarEntry> AppointmentFinderPreviewServiceImpl::getOldPatientAppointmentEntries(
    const DateTimeRange& window, const std::vector<Appointment>& appointments)
{
    QList<CalendarEntry> entries;
    for (const Appointment& appointment : appointments) {
        const DateTimeRange range = appointment.asDateTimeRange();
        if (rangesOverlap(range, window))
            entries.append(CalendarEntry{CalendarEntryType::patientOld, range, appointment.therapistId, std::nullopt});
    }
    return entries;
}

QList<CalendarEntry> AppointmentFinderPreviewServiceImpl::splitEntriesAcrossDays(const QList<CalendarEntry>& entries)
{
    QList<CalendarEntry> result;
    for (const CalendarEntry& entry : entries) {
        DateTime current = entry.range.start;
        // An entry from 22:00 to 02:00 becomes 22:00-23:59:59.999 and 00:00-02:00. An entry whose
        // start is not before its end produces no part at all.
        while (current.isBefore(entry.range.end)) {
            const Day day = dayOf(localDateOf(current));
            // The copy carries the type and the therapist over to each part; only the range is
            // replaced.
            CalendarEntry part = entry;
            part.range = DateTimeRange{current, std::min(day.lastMillisecond(), entry.range.end)};
            result.append(part);
            if (!day.next.isAfter(current))
                break;
            current = day.next;
        }
    }
    return result;
}

// Offers at most one start per day, namely the beginning of the first free window that is long
// enough. The starts come out in date order, which filterSuggestionsByFrequency relies on when it
// takes the first ones.
QList<DateTime> AppointmentFinderPreviewServiceImpl::findFirstDateTimeRangesOnValidDays(
    std::optional<int> durationMinutes, const QList<DateTimeRange>& confirmed,
    const std::vector<Appointment>& patientAppointments, const QList<DateTimeRange>& freeWindows,
    const DateTimeRange& window)
{
    QList<DateTime> starts;
    if (!durationMinutes)
        return starts;
    const std::chrono::minutes duration(*durationMinutes);
    // The free windows by their start day, in start order.
    std::map<QDate, Ranges> freeByDay;
    // A window that runs past midnight is listed under its first day only.
    for (const DateTimeRange& range : sortedByStart(freeWindows))
        freeByDay[localDateOf(range.start)].append(range);
    // A day on which the patient already has an appointment or a confirmed slot gets no further
    // suggestion, however much time is free.
    std::set<QDate> takenDays;
    for (const Appointment& appointment : patientAppointments)
        takenDays.insert(localDateOf(appointment.start));
    for (const DateTimeRange& range : confirmed)
        takenDays.insert(localDateOf(range.start));

    forEachDay(window, [&](const Day& day) {
        if (takenDays.contains(day.date))
            return;
        const auto found = freeByDay.find(day.date);
        if (found == freeByDay.end())
            return;
        for (const DateTimeRange& range : found->second) {
            if (range.end.difference(range.start) >= duration) {
                starts.append(range.start);
                // Leaves only the visitor for this day; the walk goes on with the next one. For 30
                // minutes, free windows of 08:00-08:20 and 09:00-11:00 give 09:00.
                return;
            }
        }
    });
    return starts;
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::filterSuggestionsByFrequency(
    int needed, const QList<DateTimeRange>& confirmed, const QList<DateTimeRange>& patientRanges,
    const QList<DateTimeRange>& candidates, std::optional<int> timesPerWeek, int weekInterval)
{
    Ranges chosen;
    if (needed <= 0)
        return chosen;
    // Without a weekly limit the earliest candidates win, and fewer are returned if there are not
    // enough.
    if (!timesPerWeek)
        return candidates.mid(0, needed);

    std::map<QDate, Ranges> takenByWeek;
    // Old appointments and confirmed slots both count towards the week's quota.
    for (const DateTimeRange& range : patientRanges + confirmed)
        takenByWeek[weekKey(range.start)].append(range);
    std::map<QDate, Ranges> candidatesByWeek;
    for (const DateTimeRange& candidate : candidates)
        candidatesByWeek[weekKey(candidate.start)].append(candidate);

    std::optional<QDate> anchor;
    // The map is ordered by Monday, so its first key is the earliest week. Weeks already in use
    // set the rhythm; only without them does the first week with candidates do so.
    if (weekInterval > 1) {
        if (!takenByWeek.empty())
            anchor = takenByWeek.begin()->first;
        else if (!candidatesByWeek.empty())
            anchor = candidatesByWeek.begin()->first;
    }
    for (const auto& [week, weekCandidates] : candidatesByWeek) {
        if (anchor) {
            const qint64 distance = weekDistance(*anchor, week);
            // The remainder is made non-negative because a candidate week can lie before the
            // anchor and C++ keeps the sign: with an interval of 2, a distance of -3 gives -1,
            // then 1, and the week is skipped, while -2 gives 0 and is kept.
            if (((distance % weekInterval) + weekInterval) % weekInterval != 0)
                continue;
        }
        const auto taken = takenByWeek.find(week);
        const Ranges takenRanges = taken == takenByWeek.end() ? Ranges() : taken->second;
        // At three times per week with one slot taken, two more are needed; a week that has
        // reached its quota is passed over.
        const int need = *timesPerWeek - int(takenRanges.size());
        if (need <= 0)
            continue;
        if (need >= weekCandidates.size()) {
            chosen += weekCandidates;
            continue;
        }
        chosen += selectOptimallySpacedSuggestions(sortedByStart(takenRanges + weekCandidates), weekCandidates, need);
    }
    // Weeks were added in ascending order, so the surplus is dropped from the latest ones. Within
    // a week chosen by spacing, the picks made first survive, not the earliest dates.
    if (chosen.size() > needed)
        chosen.resize(needed);
    return chosen;
}

QList<DateTimeRange> AppointmentFinderPreviewServiceImpl::selectOptimallySpacedSuggestions(
    const QList<DateTimeRange>& combined, const QList<DateTimeRange>& weekCandidates, int need)
{
    // Recovers the taken ranges by removing the candidates from the combined list. They take part
    // in every score but are never chosen themselves.
    Ranges fixed;
    for (const DateTimeRange& range : combined) {
        if (std::none_of(weekCandidates.begin(), weekCandidates.end(),
                         [&range](const DateTimeRange& candidate) { return sameRange(candidate, range); }))
            fixed.append(range);
    }
    Ranges chosen;
    Ranges remaining = weekCandidates;
    // Greedy choice: each round adds the candidate that scores best together with the fixed ranges
    // and earlier picks. With Monday taken, candidates from Tuesday to Friday at the same hour and
    // two needed, Friday is picked first and then Wednesday.
    for (int step = 0; step < need && !remaining.isEmpty(); ++step) {
        double bestScore = -1.0;
        qsizetype best = -1;
        for (qsizetype i = 0; i < remaining.size(); ++i) {
            const double score = calculateSpacingScore(fixed + chosen + Ranges{remaining[i]});
            // The strict comparison lets the earlier candidate win a tie. With nothing fixed yet
            // each candidate scores 1.0, so the first one is taken.
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        if (best < 0)
            break;
        chosen.append(remaining.takeAt(best));
    }
    return chosen;
}

double AppointmentFinderPreviewServiceImpl::calculateSpacingScore(QList<DateTimeRange> ranges)
{
    // Fewer than two ranges have no gap; returning here also keeps the minimum and the divisions
    // below from running on an empty list.
    if (ranges.size() <= 1)
        return 1.0;
    ranges = sortedByStart(std::move(ranges));
    QList<double> gaps;
    for (qsizetype i = 1; i < ranges.size(); ++i)
        gaps.append(double(std::chrono::duration_cast<std::chrono::minutes>(ranges[i].start.difference(ranges[i - 1].start)).count()));
    const double smallest = *std::min_element(gaps.begin(), gaps.end());
    double mean = 0;
    for (const double gap : std::as_const(gaps))
        mean += gap;
    mean /= double(gaps.size());
    double variance = 0;
    for (const double gap : std::as_const(gaps))
        variance += (gap - mean) * (gap - mean);
    variance /= double(gaps.size());
    // Rewards a large smallest gap, counted in days, and adds up to 0.3 for even spacing. Monday,
    // Wednesday and Friday at the same hour have gaps of 2880 and 2880 minutes and score 1.4 + 0.3
    // = 1.7. Monday, Tuesday and Friday have 1440 and 4320, a variance of 2073600, and score about
    // 0.70.
    return 0.7 * smallest / 1440.0 + 0.3 * (1.0 / (1.0 + variance / 10000.0));
}
