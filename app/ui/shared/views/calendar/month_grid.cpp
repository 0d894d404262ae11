/*
 * Maps months to page numbers and back, counted from a fixed first month, and lays out one month
 * as whole weeks.
 */
#include "app/ui/shared/views/calendar/month_grid.h"

#include <algorithm>

MonthGridPages::MonthGridPages(const DateTime& initialMonth)
    : minMonth_(DateTime::local(initialMonth.year() - 10, initialMonth.month(), 1))
{
}

int MonthGridPages::pageIndexFor(const DateTime& month) const
{
    // Starting from June 2014, March 2025 is 11 * 12 + (3 - 6) = page 129. Months out of range
    // land on the first or last page.
    const int page = (month.year() - minMonth_.year()) * 12 + (month.month() - minMonth_.month());
    return std::clamp(page, 0, pageCount - 1);
}

DateTime MonthGridPages::monthForPage(int page) const
{
    // The month number may exceed 12; DateTime::local has to carry it into the year.
    return DateTime::local(minMonth_.year(), minMonth_.month() + page, 1);
}

QList<QList<MonthGridCell>> MonthGridPages::monthGrid(const DateTime& month, bool showWeekends, const DateTime& today)
{
    const DateTime first = DateTime::local(month.year(), month.month(), 1);
    const int offset = first.weekday() - 1;
    const int daysInMonth = DateTime::local(month.year(), month.month() + 1, 0).day();
    // Rounds up to whole weeks: 31 days starting on a Saturday give (5 + 31 + 6) / 7 = 6 rows.
    const int rows = (offset + daysInMonth + 6) / 7;
    QList<QList<MonthGridCell>> grid;
    for (int r = 0; r < rows; ++r) {
        QList<MonthGridCell> row;
        for (int c = 0; c < 7; ++c) {
            if (!showWeekends && c >= 5)
                continue;
            const DateTime date = DateTime::local(first.year(), first.month(), 1 + 7 * r + c - offset);
            const bool inMonth = date.month() == first.month() && date.year() == first.year();
            const bool isToday = date.year() == today.year() && date.month() == today.month() && date.day() == today.day();
            row.append({date, inMonth, isToday});
        }
        grid.append(row);
    }
    return grid;
}
