// Page arithmetic of the paged timeline and the month grid, across daylight-saving weeks in every zone.
#include <gtest/gtest.h>

#include "app/ui/shared/views/calendar/month_grid.h"
#include "app/ui/shared/views/calendar/timeline_pages.h"

using namespace Qt::StringLiterals;

namespace timeline_pages_test {

DateTime d(int year, int month, int day, int hour = 0)
{
    return DateTime::local(year, month, day, hour);
}

QString ymd(const DateTime& value)
{
    // Pads month and day to two digits, so 3 March reads 2025-03-03. Comparing text leaves the
    // time of day out and makes a failure easy to read.
    return QStringLiteral("%1-%2-%3").arg(value.year()).arg(value.month(), 2, 10, QChar(u'0')).arg(value.day(), 2, 10, QChar(u'0'));
}

TEST(TimelinePagesTz, WeeklyPagesStartOnMondaysAndClampAtTheEnds)
{
    // minDate Wednesday 5 March 2025; the default end five years after the initial date.
    const TimelinePages pages(7, d(2025, 3, 5, 15), std::nullopt, d(2025, 3, 12));
    // The anchor goes back from Wednesday the 5th to that week's Monday, so the first page is a
    // full week and starts before minDate.
    EXPECT_EQ(ymd(pages.minAnchor()), u"2025-03-03"_s);
    EXPECT_EQ(ymd(pages.maxAnchor()), u"2030-03-11"_s); // Monday of 12 March 2030

    struct Case {
        const char* name;
        DateTime date;
        int page;
    };
    // Pages are whole weeks counted from 3 March. 30 March is 27 days later, and 27 / 7 gives page
    // 3; 31 March is 28 days later, page 4. Where the clocks go forward in between, those 28 days
    // are an hour short, and dividing elapsed hours by 24 would give 27 and the wrong page. 26
    // October is day 237, page 33, and the 27th is day 238, page 34.
    const Case cases[] = {
        {"Monday of the first week", d(2025, 3, 3), 0},
        {"Sunday of the first week", d(2025, 3, 9, 23), 0},
        {"before minDate", d(2024, 1, 1), 0},
        {"week of 30 March (DST start)", d(2025, 3, 30, 12), 3},
        {"Monday after 30 March", d(2025, 3, 31), 4},
        {"week of 26 October (DST end)", d(2025, 10, 26, 12), 33},
        {"Monday after 26 October", d(2025, 10, 27), 34},
        {"after maxDate", d(2040, 1, 1), pages.pageCount() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int page = pages.pageIndexFor(c.date);
        EXPECT_EQ(page, c.page);
        const DateTime first = pages.dateForPage(page);
        // Holds for the clamped dates too: whatever date was asked for, a page begins on a Monday
        // at midnight.
        EXPECT_EQ(first.weekday(), 1);
        EXPECT_EQ(first.hour(), 0);
    }
    EXPECT_EQ(ymd(pages.dateForPage(3)), u"2025-03-24"_s);
    EXPECT_EQ(ymd(pages.dateForPage(33)), u"2025-10-20"_s);
    // Both anchors are Mondays, so the division leaves no rest. The 1 is added because the last
    // week is a page as well.
    EXPECT_EQ(pages.pageCount(), TimelinePages::daysBetween(pages.minAnchor(), pages.maxAnchor()) / 7 + 1);
}

TEST(TimelinePagesTz, CountsDaysOnCalendarDatesAndHidesWeekends)
{
    EXPECT_EQ(TimelinePages::daysBetween(d(2025, 3, 24), d(2025, 3, 31)), 7);
    // The two times are two hours apart on the clock but on different dates, so they count as one
    // day.
    EXPECT_EQ(TimelinePages::daysBetween(d(2025, 10, 26, 23), d(2025, 10, 27, 1)), 1);
    // The sign follows the order of the arguments.
    EXPECT_EQ(TimelinePages::daysBetween(d(2025, 3, 31), d(2025, 3, 24)), -7);

    const TimelinePages week(7, d(2025, 1, 1), d(2026, 1, 1), d(2025, 3, 1));
    QStringList withWeekends, workDays;
    for (const DateTime& date : week.visibleDatesFor(d(2025, 3, 24), true))
        withWeekends << ymd(date);
    for (const DateTime& date : week.visibleDatesFor(d(2025, 3, 24), false))
        workDays << ymd(date);
    EXPECT_EQ(withWeekends.size(), 7);
    EXPECT_EQ(withWeekends.last(), u"2025-03-30");
    // The page keeps its seven days; hiding weekends merely leaves out Saturday the 29th and
    // Sunday the 30th.
    EXPECT_EQ(workDays, (QStringList{u"2025-03-24"_s, u"2025-03-25"_s, u"2025-03-26"_s, u"2025-03-27"_s, u"2025-03-28"_s}));

    // A day view pages day by day from the date itself.
    const TimelinePages day(1, d(2025, 3, 5, 9), std::nullopt, d(2025, 3, 5));
    // From 5 to 31 March is 26 days, so with one day per page the index is the day count itself.
    EXPECT_EQ(day.pageIndexFor(d(2025, 3, 31)), 26);
    EXPECT_EQ(ymd(day.dateForPage(26)), u"2025-03-31"_s);
}

TEST(TimelinePagesTz, KeepsTheRangeWhenOnlyTheInitialDateChanges)
{
    const TimelinePages before(7, d(2025, 1, 1), d(2026, 1, 1), d(2025, 3, 1));
    // Both ends are given here, so the initial date has no part in the range. With no end given,
    // it would be derived from the initial date.
    EXPECT_TRUE(before.sameRangeAs(TimelinePages(7, d(2025, 1, 1), d(2026, 1, 1), d(2025, 6, 1))));
    EXPECT_FALSE(before.sameRangeAs(TimelinePages(7, d(2025, 2, 1), d(2026, 1, 1), d(2025, 3, 1))));
}

TEST(MonthGridTz, FillsWeeksWithNeighbouringDays)
{
    struct Case {
        const char* name;
        DateTime month;
        bool weekends;
        QString firstCell;
        int leadingCells;
        int rows;
        int cellsPerRow;
    };
    // Rows follow from leading cells plus days of the month. June 2025 has 6 + 30 = 36 cells, so
    // six rows; February 2027 has exactly 28, so four. In March 2025 without weekends the first
    // row is 24 to 28 February, five cells all outside the month, and the row is still kept.
    const Case cases[] = {
        {"1st on a Monday (September 2025)", d(2025, 9, 17), true, u"2025-09-01"_s, 0, 5, 7},
        {"1st on a Sunday (June 2025)", d(2025, 6, 1), true, u"2025-05-26"_s, 6, 6, 7},
        {"February 2027 fits four rows", d(2027, 2, 1), true, u"2027-02-01"_s, 0, 4, 7},
        {"weekends hidden (March 2025, 1st on a Saturday)", d(2025, 3, 30), false, u"2025-02-24"_s, 5, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto grid = MonthGridPages::monthGrid(c.month, c.weekends, d(2025, 6, 3));
        // Must hold before the first row is read below, because first() needs a list that is not
        // empty.
        ASSERT_EQ(grid.size(), c.rows);
        EXPECT_EQ(ymd(grid.first().first().date), c.firstCell);
        int leading = 0;
        for (const auto& row : grid) {
            EXPECT_EQ(row.size(), c.cellsPerRow);
            for (const MonthGridCell& cell : row) {
                if (!c.weekends) {
                    // Weekdays count from Monday as 1, so 6 and 7 are the hidden days.
                    EXPECT_LT(cell.date.weekday(), 6);
                }
            }
        }
        // Just the first row is counted, so days of the next month in the last row do not matter.
        for (const MonthGridCell& cell : grid.first()) {
            if (!cell.isInMonth)
                ++leading;
        }
        EXPECT_EQ(leading, c.leadingCells);
    }
    // Today is passed with 18:00 to show that the cell is matched by date and not by exact time.
    const auto june = MonthGridPages::monthGrid(d(2025, 6, 1), true, d(2025, 6, 3, 18));
    int todays = 0;
    for (const auto& row : june)
        for (const MonthGridCell& cell : row)
            todays += cell.isToday ? 1 : 0;
    EXPECT_EQ(todays, 1);
    // Row 0 runs from 26 May to 1 June and row 1 starts on Monday the 2nd, so the 3rd is the
    // second cell of row 1.
    EXPECT_TRUE(june[1][1].isToday); // Tuesday 3 June
}

TEST(MonthGridTz, ClampsPagesToTheFortyYears)
{
    const MonthGridPages pages(d(2025, 3, 17));
    EXPECT_EQ(ymd(pages.minMonth()), u"2015-03-01"_s);
    // The initial month is page 120, ten years of twelve months after the first page. Page 130 is
    // ten months later and crosses into January 2026.
    EXPECT_EQ(pages.pageIndexFor(d(2025, 3, 31)), 120);
    EXPECT_EQ(pages.pageIndexFor(d(2014, 3, 1)), 0); // eleven years back
    EXPECT_EQ(pages.pageIndexFor(d(2100, 1, 1)), MonthGridPages::pageCount - 1);
    EXPECT_EQ(ymd(pages.monthForPage(121)), u"2025-04-01"_s);
    EXPECT_EQ(ymd(pages.monthForPage(130)), u"2026-01-01"_s);
}

} // namespace timeline_pages_test
