/*
 * Turns dates, selections and office data into what the calendar shows, through functions that
 * keep nothing between calls; SelectionStash alone holds state. Date steps build on
 * DateTime::weekday(), which runs from Monday 1 to Sunday 7. The nine-week view counts as 63 days
 * in paging, in the visible day range and in the hour window, so these must change together. The
 * outgoing selection has to be stashed before the incoming one is asked for, or the mode being
 * left forgets its choice.
 */
#include "app/ui/office/screens/calendar/calendar_navigation.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace calendar_navigation {

namespace {

constexpr int kSaturday = 6;
constexpr int kSunday = 7;

bool isWeekendDay(const DateTime& date)
{
    return date.weekday() == kSaturday || date.weekday() == kSunday;
}

bool earlier(const TimeOfDay& a, const TimeOfDay& b)
{
    return a.minutesSinceMidnight() < b.minutesSinceMidnight();
}

TimeOfDay timeOf(const DateTime& value)
{
    return TimeOfDay{value.hour(), value.minute()};
}

} // namespace

DateTime mondayOf(const DateTime& date)
{
    // Monday adds 0 and Sunday 1 - 7 = -6, so a Sunday belongs to the week that began six days
    // before.
    return date.dateOnly().addCalendarDays(1 - date.weekday());
}

DateTime skipWeekend(const DateTime& date)
{
    if (date.weekday() == kSaturday)
        return date.dateOnly().addCalendarDays(2);
    if (date.weekday() == kSunday)
        return date.dateOnly().addCalendarDays(1);
    return date;
}

DateTime cleanToday(const DateTime& now, bool weekendsShown)
{
    if (weekendsShown || !isWeekendDay(now))
        return now;
    const DateTime monday = now.dateOnly().addCalendarDays(now.weekday() == kSaturday ? 2 : 1);
    // dateOnly() dropped the clock time, so hour and minute are put back: Saturday 14:35 becomes
    // Monday 14:35, with the seconds left out.
    return DateTime::local(monday.year(), monday.month(), monday.day(), now.hour(), now.minute());
}

DateTime previousWorkingDay(const DateTime& date, bool weekendsShown)
{
    return date.dateOnly().addCalendarDays(!weekendsShown && date.weekday() == 1 ? -3 : -1);
}

DateTime nextWorkingDay(const DateTime& date, bool weekendsShown)
{
    return date.dateOnly().addCalendarDays(!weekendsShown && date.weekday() == 5 ? 3 : 1);
}

DateTime pageTarget(CalendarViewMode mode, const DateTime& selected, bool weekendsShown, bool forward)
{
    switch (mode) {
    case CalendarViewMode::day:
        return forward ? nextWorkingDay(selected, weekendsShown) : previousWorkingDay(selected, weekendsShown);
    case CalendarViewMode::week:
        return selected.dateOnly().addCalendarDays(forward ? 7 : -7);
    case CalendarViewMode::weeks:
        break;
    }
    return selected.dateOnly().addCalendarDays(forward ? 63 : -63);
}

std::optional<DateTime> pageChangeTarget(CalendarViewMode mode, const DateTime& pageDate, const DateTime& selected)
{
    // A week page is expected to carry its Monday: with Monday the 10th and a selected Thursday
    // (4), adding 3 days gives Thursday the 13th. The other modes take the page's own date.
    const DateTime target =
        mode == CalendarViewMode::week ? pageDate.dateOnly().addCalendarDays(selected.weekday() - 1) : pageDate;
    if (target.dateOnly() == selected.dateOnly())
        return std::nullopt;
    return target;
}

std::pair<DateTime, DateTime> visibleDayRange(CalendarViewMode mode, const DateTime& selected, bool weekendsShown)
{
    switch (mode) {
    case CalendarViewMode::day:
        return {selected.dateOnly(), selected.dateOnly()};
    case CalendarViewMode::week: {
        const DateTime monday = mondayOf(selected);
        return {monday, monday.addCalendarDays(weekendsShown ? 6 : 4)};
    }
    case CalendarViewMode::weeks:
        break;
    }
    const DateTime monday = mondayOf(selected);
    // The last day is inclusive: 9 * 7 - 1 = 62 reaches the ninth Sunday, 8 * 7 + 4 = 60 the ninth
    // Friday.
    return {monday, monday.addCalendarDays(weekendsShown ? 62 : 60)};
}

QString dateKey(const DateTime& day)
{
    return u"%1-%2-%3"_s.arg(day.year()).arg(day.month(), 2, 10, QChar(u'0')).arg(day.day(), 2, 10, QChar(u'0'));
}

bool isSingleSelectMode(CalendarViewMode mode, bool narrowLayout)
{
    return mode == CalendarViewMode::weeks || (mode == CalendarViewMode::week && narrowLayout);
}

QList<Therapist> mainDefaultSelection(const QList<Therapist>& candidates, const std::optional<QList<qint64>>& storedIds)
{
    if (!storedIds)
        return candidates;
    if (storedIds->isEmpty())
        return {};
    QList<Therapist> stored;
    // Walking the candidates rather than the ids keeps the candidates' order and drops stored ids
    // that match none of them.
    for (const Therapist& therapist : candidates) {
        if (therapist.id && storedIds->contains(*therapist.id))
            stored.append(therapist);
    }
    return stored.isEmpty() ? candidates : stored;
}

void SelectionStash::stash(const QList<Therapist>& current, bool singleSelect)
{
    // Only the slot of the given kind is written, so the other kind's choice survives. An empty
    // list stored here later reads as nothing remembered.
    if (singleSelect)
        single = current.isEmpty() ? QList<Therapist>() : QList<Therapist>{current.first()};
    else
        multi = current;
}

QList<Therapist> SelectionStash::selectionFor(bool singleSelect, const QList<Therapist>& current,
                                              const QList<Therapist>& therapists) const
{
    QList<Therapist> chosen;
    if (singleSelect) {
        // The single slot comes first, then the first therapist of the multi selection, then the
        // first current one; with all three empty the result is empty.
        if (!single.isEmpty())
            chosen = single;
        else if (!multi.isEmpty())
            chosen = {multi.first()};
        else if (!current.isEmpty())
            chosen = {current.first()};
    } else {
        chosen = multi.isEmpty() ? current : multi;
    }
    // A therapist update since the stash replaced the instances; the columns show the fresh ones.
    for (Therapist& therapist : chosen) {
        const auto fresh = std::find_if(therapists.begin(), therapists.end(),
                                        [&](const Therapist& t) { return t.id == therapist.id; });
        if (fresh != therapists.end())
            therapist = *fresh;
    }
    return chosen;
}

int appointmentDurationForPreset(const std::optional<QString>& preset, int slotLength)
{
    if (preset == u"always_hour"_s)
        return 60;
    if (preset == u"always_half_hour"_s)
        return 30;
    if (preset == u"always_20_minutes"_s)
        return 20;
    return slotLength;
}

std::optional<HourRange> visibleHours(const std::vector<TherapistWithDetails>& therapists, const QList<qint64>& selectedIds,
                                      const std::vector<AppointmentWithDetails>& appointments, CalendarViewMode mode,
                                      const DateTime& selected)
{
    if (therapists.empty() || selectedIds.isEmpty())
        return std::nullopt;
    std::optional<TimeOfDay> earliest;
    std::optional<TimeOfDay> latest;
    // The first call sets both bounds, so a set earliest means that latest is set too.
    const auto widen = [&](const TimeOfDay& start, const TimeOfDay& end) {
        if (!earliest || earlier(start, *earliest))
            earliest = start;
        if (!latest || earlier(*latest, end))
            latest = end;
    };
    for (const TherapistWithDetails& entry : therapists) {
        if (!entry.therapist.id || !selectedIds.contains(*entry.therapist.id))
            continue;
        // Hours of every weekday and shifts of every date count, not just those in the visible
        // window, so paging alone doesn't change this part of the range.
        for (const TherapistWorkingHour& hour : entry.workingHours)
            widen(hour.startTime, hour.endTime);
        for (const TherapistShift& shift : entry.shifts)
            widen(shift.startTime, shift.endTime);
    }
    // Appointments can widen the range but not create one: without working hours or shifts there
    // is none, whatever is booked.
    if (!earliest)
        return std::nullopt;

    DateTime windowStart = selected.dateOnly();
    int windowDays = 1;
    if (mode == CalendarViewMode::week) {
        windowStart = mondayOf(selected);
        windowDays = 7;
    } else if (mode == CalendarViewMode::weeks) {
        windowStart = mondayOf(selected);
        windowDays = 63;
    }
    const DateTime from = windowStart.addCalendarDays(-1);
    const DateTime until = windowStart.addCalendarDays(windowDays);
    for (const AppointmentWithDetails& item : appointments) {
        const Appointment& appointment = item.appointment;
        if (!selectedIds.contains(appointment.therapistId))
            continue;
        // Both bounds are exclusive: a day view of the 12th takes starts after midnight of the
        // 11th and before midnight of the 13th. Only the start decides whether an appointment
        // counts.
        if (appointment.start.isAfter(from) && appointment.start.isBefore(until))
            widen(timeOf(appointment.start.toLocal()), timeOf(appointment.end.toLocal()));
    }

    // Opening rounds down and closing rounds up to full hours: 07:45 to 17:30 gives 7 to 18, while
    // a closing time of 17:00 stays 17.
    const HourRange range{earliest->hour, latest->hour + (latest->minute != 0 ? 1 : 0)};
    if (range.closingHour <= range.openingHour)
        return std::nullopt;
    return range;
}

// Decides by precedence: an office without weekends overrules everything, then without
// therapistAccess the filter alone decides, and otherwise the selected therapists' own weekend
// work or appointments do.
bool showWeekends(const WeekendInputs& inputs, const std::vector<TherapistWithDetails>& therapists,
                  const QList<qint64>& selectedIds, const std::vector<AppointmentWithDetails>& appointments)
{
    if (!inputs.officeShowsWeekends)
        return false;
    if (!inputs.therapistAccess)
        return inputs.weekendFilterEnabled;
    if (selectedIds.isEmpty())
        return false;
    for (const TherapistWithDetails& entry : therapists) {
        if (!entry.therapist.id || !selectedIds.contains(*entry.therapist.id))
            continue;
        // Shifts carry dates, whose Saturday and Sunday are 6 and 7; working hours count their
        // weekdays from 0, so the same days are 5 and 6 there.
        if (inputs.schedulingMode == SchedulingMode::roster) {
            if (std::any_of(entry.shifts.begin(), entry.shifts.end(),
                            [](const TherapistShift& shift) { return isWeekendDay(shift.date); }))
                return true;
        } else if (std::any_of(entry.workingHours.begin(), entry.workingHours.end(),
                               [](const TherapistWorkingHour& hour) { return hour.weekday == 5 || hour.weekday == 6; })) {
            return true;
        }
    }
    // Even without weekend work, one undeleted appointment on a local Saturday or Sunday, in
    // whatever week, is enough to show weekends.
    return std::any_of(appointments.begin(), appointments.end(), [&](const AppointmentWithDetails& item) {
        return !item.appointment.deleted && selectedIds.contains(item.appointment.therapistId) &&
               isWeekendDay(item.appointment.start.toLocal());
    });
}

std::optional<QString> dayNoteText(const std::optional<QString>& note, const std::optional<QString>& holiday)
{
    // Trimming first makes a note of only spaces count as no note; the holiday text is used as it
    // comes.
    const QString text = note ? note->trimmed() : QString();
    if (holiday && !text.isEmpty())
        return *holiday + u" • "_s + text;
    if (holiday)
        return holiday;
    if (!text.isEmpty())
        return text;
    return std::nullopt;
}

} // namespace calendar_navigation
