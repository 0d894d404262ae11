/*
 * Translates layouts to their stored names and back, lists the choices and builds the period
 * title. calendarViewModeName() is the single source of the names: the lookup and the text form
 * both go through it.
 */
#include "app/data/services/calendar/calendar_view_mode.h"

#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

QString calendarViewModeName(CalendarViewMode mode)
{
    switch (mode) {
    case CalendarViewMode::day:
        return u"day"_s;
    case CalendarViewMode::week:
        return u"week"_s;
    case CalendarViewMode::weeks:
        return u"weeks"_s;
    }
    // Reached just for a value outside the enum; such a mode has an empty name.
    return {};
}

std::optional<CalendarViewMode> calendarViewModeNamed(const QString& name)
{
    // A new mode must be added to this list too, or its stored name would read back as none.
    for (const CalendarViewMode mode : {CalendarViewMode::day, CalendarViewMode::week, CalendarViewMode::weeks}) {
        if (calendarViewModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

QString calendarViewModeText(CalendarViewMode mode)
{
    return u"CalendarViewMode."_s + calendarViewModeName(mode);
}

const QList<CalendarViewOption>& viewOptions()
{
    static const QList<CalendarViewOption> options{{CalendarViewMode::day, u"Tag"_s},
                                                   {CalendarViewMode::week, u"Woche"_s},
                                                   {CalendarViewMode::weeks, u"9 Wochen"_s}};
    return options;
}

QString CalendarViewModeFormatter::format(CalendarViewMode mode, const DateTime& date)
{
    if (mode == CalendarViewMode::day)
        return DateTimeFormatting::formattedDateLong(date);
    // Monday is weekday 1 and moves by 0 days; Wednesday, 5 March 2025, moves back 2 to 3 March.
    const DateTime monday = date.addCalendarDays(-(date.weekday() - 1));
    // The last day is included: 9 × 7 - 1 = 62. From 3 March that is 4 May, titled "März 2025 -
    // Mai 2025", while the single week ends on 9 March and shows "März 2025" once.
    const DateTime last = monday.addCalendarDays(mode == CalendarViewMode::week ? 6 : 62);
    const QString first = DateTimeFormatting::formattedMonthAndYear(monday);
    const QString end = DateTimeFormatting::formattedMonthAndYear(last);
    return first == end ? first : first + u" - "_s + end;
}
