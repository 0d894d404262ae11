/*
 * Calendar arithmetic on year, month and day fields rather than on elapsed seconds. Weekdays run
 * from 1 for Monday to 7 for Sunday, and the functions that need the present take it from the
 * clock passed in.
 */
#include "app/utils/date_helpers.h"

#include <algorithm>

#include <QDate>

bool DateTimeCompare::isSameDayAs(const DateTime& a, const DateTime& b)
{
    return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

bool DateTimeHelpers::isToday(const DateTime& value, const Clock& clock)
{
    return DateTimeCompare::isSameDayAs(value, DateTime::now(clock));
}

int getIsoWeekNumber(const DateTime& date)
{
    // Pure calendar arithmetic: counting days between local midnights would lose an hour across DST.
    const QDate day(date.year(), date.month(), date.day());
    // A week belongs to the year of its Thursday. Sunday 3 January 2021 moves by 4 - 7 = -3 days
    // to 31 December 2020, which is 365 days into its year: 365 / 7 + 1 = 53.
    const QDate thursday = day.addDays(4 - day.dayOfWeek());
    const qint64 daysIntoYear = QDate(thursday.year(), 1, 1).daysTo(thursday);
    return static_cast<int>(daysIntoYear / 7) + 1;
}

DateTime monthsAgoClamped(const DateTime& date, int months)
{
    // Months are counted from year 0 so that borrowing across years needs no special case: January
    // 2024 less 1 is 24287, which splits into year 2023 and index 11, December.
    const qint64 total = qint64(date.year()) * 12 + (date.month() - 1) - months;
    // Floor division, so that dates before year 0 would still land on a month 1…12.
    qint64 year = total / 12;
    qint64 monthIndex = total % 12;
    // C++ division truncates toward zero, so -1 gives year 0 and index -1; the correction makes
    // that year -1, index 11.
    if (monthIndex < 0) {
        monthIndex += 12;
        year -= 1;
    }
    const int month = static_cast<int>(monthIndex) + 1;
    const int lastDay = QDate(static_cast<int>(year), month, 1).daysInMonth();
    return DateTime::local(static_cast<int>(year), month, std::min(date.day(), lastDay));
}

bool isWeekend(const Clock& clock)
{
    const int weekday = DateTime::now(clock).weekday();
    return weekday == 6 || weekday == 7;
}

DateTime nowOrMonday(const Clock& clock)
{
    const DateTime now = DateTime::now(clock);
    const int daysToMonday = now.weekday() == 6 ? 2 : now.weekday() == 7 ? 1 : 0;
    if (daysToMonday == 0)
        return now;
    // The day may run past the month's end and relies on DateTime::local to carry it: Saturday 31
    // August 2024 passes day 33, meaning 2 September.
    return DateTime::local(now.year(), now.month(), now.day() + daysToMonday, now.hour(), now.minute());
}
