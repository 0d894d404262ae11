/*
 * Holds three weeks of seven days and derives texts, totals and save data from them. The rotation
 * decides how many of the leading weeks count, while the weeks behind it stay stored and come back
 * when it grows. Ranges enter through the constructor, the stored rows, single additions or parsed
 * free text, which replaces the target week. Changing the rotation also keeps that target week
 * inside it.
 */
#include "app/ui/office/screens/shared/workinghours/working_hours_plan.h"

#include <algorithm>

#include <QRegularExpression>

#include "app/data/services/appointmentfinder/availability_service.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {

bool validWeek(int week)
{
    return week >= 0 && week < WorkingHoursPlan::kWeeks;
}

bool validDay(int day)
{
    return day >= 0 && day < WorkingHoursPlan::kDays;
}

} // namespace

WorkingHoursPlan::WorkingHoursPlan(int rotationWeeks, const WeeklyPlan& hoursByWeek)
{
    // The rotation has to be set while all weeks are still empty. Done after loading, it would
    // take a deliberately free second week for a gained one and fill it with a copy of week 1.
    setRotationWeeks(rotationWeeks);
    for (const auto& [week, days] : hoursByWeek) {
        if (!validWeek(week))
            continue;
        // Ranges are taken over in the order given, without the sorting that fromRows() does.
        for (const auto& [day, ranges] : days) {
            if (validDay(day))
                weeks_[std::size_t(week)][std::size_t(day)] = ranges;
        }
    }
}

WorkingHoursPlan WorkingHoursPlan::fromRows(int rotationWeeks, const std::vector<TherapistWorkingHour>& rows)
{
    WorkingHoursPlan plan;
    // Set before the rows are added, for the same reason as in the constructor: no week may be
    // filled from week 1.
    plan.setRotationWeeks(rotationWeeks);
    for (const TherapistWorkingHour& row : rows) {
        if (!validWeek(int(row.weekIndex)) || !validDay(int(row.weekday)))
            continue;
        plan.weeks_[std::size_t(row.weekIndex)][std::size_t(row.weekday)].append(TimeRange{row.startTime, row.endTime});
    }
    // Rows may arrive in any order, so sorting waits until all of them are in.
    for (Week& week : plan.weeks_)
        for (QList<TimeRange>& day : week)
            sortByStart(day);
    return plan;
}

QString WorkingHoursPlan::hoursText(int minutes)
{
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + u" Std"_s;
    return QString::number(double(minutes) / 60.0, 'f', 1).replace(u'.', u',') + u" Std"_s;
}

// Negative when the end lies before the start, which would lower any total it is added to.
int WorkingHoursPlan::minutes(const TimeRange& range)
{
    return range.end.minutesSinceMidnight() - range.start.minutesSinceMidnight();
}

QString WorkingHoursPlan::hoursLabel(const QList<TimeRange>& ranges)
{
    if (ranges.isEmpty())
        return u"frei"_s;
    int total = 0;
    for (const TimeRange& range : ranges)
        total += minutes(range);
    return hoursText(total);
}

bool WorkingHoursPlan::overlaps(const TimeRange& a, const TimeRange& b)
{
    // Both comparisons are strict: 08:00–12:00 and 12:00–14:00 fail on 720 < 720. An empty range
    // strictly inside another one still counts as overlapping.
    return a.start.minutesSinceMidnight() < b.end.minutesSinceMidnight() &&
           b.start.minutesSinceMidnight() < a.end.minutesSinceMidnight();
}

void WorkingHoursPlan::sortByStart(QList<TimeRange>& ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const TimeRange& a, const TimeRange& b) {
        return a.start.minutesSinceMidnight() < b.start.minutesSinceMidnight();
    });
}

TimeRange WorkingHoursPlan::withStart(TimeRange range, TimeOfDay start)
{
    // The new start wins and the end gives way: 08:00–18:00 with a start of 19:00 becomes
    // 19:00–19:00.
    range.start = start;
    if (range.end < range.start)
        range.end = range.start;
    return range;
}

TimeRange WorkingHoursPlan::withEnd(TimeRange range, TimeOfDay end)
{
    // The mirror case: 08:00–18:00 with an end of 07:00 becomes 07:00–07:00.
    range.end = end;
    if (range.end < range.start)
        range.start = range.end;
    return range;
}

bool WorkingHoursPlan::hasClampedNightRange(const QString& text)
{
    // Matches ranges in the form "§HH:MM-HH:MM" within the prepared text, so the raw input must be
    // normalised first.
    static const QRegularExpression token(u"§(\\d{2}):(\\d{2})-(\\d{2}):(\\d{2})"_s);
    const QString normalised = AvailabilityService::prepareForParsing(text);
    for (auto it = token.globalMatch(normalised); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int start = match.captured(1).toInt() * 60 + match.captured(2).toInt();
        const int end = match.captured(3).toInt() * 60 + match.captured(4).toInt();
        // For "§22:00-06:00" this compares 360 with 1320 and reports a night range; equal times do
        // not count.
        if (end < start)
            return true;
    }
    return false;
}

QString WorkingHoursPlan::rotationLabel(int rotationWeeks)
{
    if (rotationWeeks <= 1)
        return u"Wochenplan"_s;
    return u"Wochenplan · %1-Wochen-Rotation"_s.arg(rotationWeeks);
}

QString WorkingHoursPlan::dayCount(int days)
{
    return days == 1 ? u"1 Tag"_s : QString::number(days) + u" Tage"_s;
}

void WorkingHoursPlan::setRotationWeeks(int weeks)
{
    // The old rotation is kept to find the gained weeks: going from 1 to 3 visits the indexes 1
    // and 2. Shrinking skips the loop and leaves the dropped weeks stored.
    const int previous = rotation_;
    rotation_ = std::clamp(weeks, 1, kWeeks);
    // A week the rotation gains starts as a copy of week 1, not empty: saved untouched, an empty week would
    // make every other week free. A dropped week that still holds its ranges comes back as it was.
    for (int week = previous; week < rotation_; ++week) {
        Week& gained = weeks_[std::size_t(week)];
        if (std::all_of(gained.begin(), gained.end(), [](const QList<TimeRange>& day) { return day.isEmpty(); }))
            gained = weeks_[0];
    }
    // Follows the new rotation: target index 2 becomes 1 when the rotation shrinks to 2.
    targetWeek_ = std::clamp(targetWeek_, 0, rotation_ - 1);
}

void WorkingHoursPlan::setTargetWeek(int week)
{
    targetWeek_ = std::clamp(week, 0, rotation_ - 1);
}

const QList<TimeRange>& WorkingHoursPlan::ranges(int week, int day) const
{
    // The subscripts are unchecked, so callers must pass a week from 0 to 2 and a day from 0 to 6.
    // The reference points into the plan and shows later changes.
    return weeks_[std::size_t(week)][std::size_t(day)];
}

bool WorkingHoursPlan::addRange(int week, int day, const TimeRange& range)
{
    QList<TimeRange>& list = weeks_[std::size_t(week)][std::size_t(day)];
    // All ranges of the day are compared before anything is added, so a refusal leaves the list
    // untouched.
    for (const TimeRange& existing : list) {
        if (overlaps(existing, range))
            return false;
    }
    list.append(range);
    sortByStart(list);
    return true;
}

void WorkingHoursPlan::removeRange(int week, int day, int index)
{
    QList<TimeRange>& list = weeks_[std::size_t(week)][std::size_t(day)];
    // An index outside the list is ignored.
    if (index >= 0 && index < list.size())
        list.removeAt(index);
}

// Equal plans give equal strings, which makes the result usable for detecting changes. One range
// of 08:00–12:00 on the first day gives "1|0,0,8,0,12,0". The target week is left out, so choosing
// another one does not count as a change.
QString WorkingHoursPlan::encode() const
{
    QString out = QString::number(rotation_);
    for (int w = 0; w < kWeeks; ++w) {
        for (int d = 0; d < kDays; ++d) {
            for (const TimeRange& r : ranges(w, d))
                out += u"|%1,%2,%3,%4,%5,%6"_s.arg(w).arg(d).arg(r.start.hour).arg(r.start.minute).arg(r.end.hour).arg(r.end.minute);
        }
    }
    return out;
}

int WorkingHoursPlan::weekMinutes(int week) const
{
    int total = 0;
    for (int d = 0; d < kDays; ++d)
        for (const TimeRange& range : ranges(week, d))
            total += minutes(range);
    return total;
}

int WorkingHoursPlan::workingDays(int week) const
{
    int days = 0;
    for (int d = 0; d < kDays; ++d)
        days += ranges(week, d).isEmpty() ? 0 : 1;
    return days;
}

int WorkingHoursPlan::visibleDayCount(bool showWeekends) const
{
    if (showWeekends)
        return kDays;
    // Looks at all three weeks, including those behind the rotation, so a stored weekend range
    // there also widens the view.
    for (int w = 0; w < kWeeks; ++w) {
        if (visibleDayCount(w, false) == kDays)
            return kDays;
    }
    return 5;
}

int WorkingHoursPlan::visibleDayCount(int week, bool showWeekends) const
{
    return showWeekends || !ranges(week, 5).isEmpty() || !ranges(week, 6).isEmpty() ? kDays : 5;
}

QString WorkingHoursPlan::summary() const
{
    QStringList parts;
    for (int w = 0; w < rotation_; ++w)
        parts << u"Woche %1 %2"_s.arg(w + 1).arg(hoursText(weekMinutes(w)));
    return parts.join(u" · "_s);
}

std::optional<QString> WorkingHoursPlan::average() const
{
    if (rotation_ <= 1)
        return std::nullopt;
    int total = 0;
    for (int w = 0; w < rotation_; ++w)
        total += weekMinutes(w);
    // Integer division drops fractions of a minute: weeks of 1800 and 1200 minutes average 1500,
    // shown as "25 Std".
    return u"Ø %1 / Woche · %2-Wochen-Rotation"_s.arg(hoursText(total / rotation_)).arg(rotation_);
}

// Has to be asked before applyToTargetWeek(), which overwrites the ranges compared here;
// afterwards the result for the same parsed text is always empty.
QList<int> WorkingHoursPlan::lostDays(const std::map<int, QList<TimeRange>>& parsed) const
{
    QList<int> lost;
    for (int d = 0; d < kDays; ++d) {
        if (ranges(targetWeek_, d).isEmpty())
            continue;
        const auto found = parsed.find(d);
        if (found == parsed.end() || found->second.isEmpty())
            lost << d;
    }
    return lost;
}

void WorkingHoursPlan::applyToTargetWeek(const std::map<int, QList<TimeRange>>& parsed)
{
    for (int d = 0; d < kDays; ++d) {
        const auto found = parsed.find(d);
        // A day missing from the parsed text is cleared, not kept. Keys outside 0 to 6 are never
        // looked up, and the parsed order of ranges stays as it is.
        weeks_[std::size_t(targetWeek_)][std::size_t(d)] = found == parsed.end() ? QList<TimeRange>() : found->second;
    }
}

bool WorkingHoursPlan::hasRangesBeyondRotation() const
{
    for (int w = rotation_; w < kWeeks; ++w) {
        if (workingDays(w) > 0)
            return true;
    }
    return false;
}

WeeklyPlan WorkingHoursPlan::planToSave() const
{
    WeeklyPlan plan = allWeeks();
    // Only the copy loses the weeks behind the rotation; the plan itself keeps them.
    for (int w = rotation_; w < kWeeks; ++w)
        plan.erase(w);
    return plan;
}

WeeklyPlan WorkingHoursPlan::allWeeks() const
{
    WeeklyPlan plan;
    for (int w = 0; w < kWeeks; ++w) {
        // Free days get an entry with an empty list, so each week always carries seven keys.
        for (int d = 0; d < kDays; ++d)
            plan[w][d] = ranges(w, d);
    }
    return plan;
}

} // namespace therapist_detail
