// The week views' scale, columns, block titles and the nine-week blocks' vertical step.
#include <limits>

#include <gtest/gtest.h>

#include "app/ui/office/screens/calendar/week_view_layout.h"

using namespace Qt::StringLiterals;

namespace week_view_layout_test {

using namespace week_view;

TEST(WeekViewLayout, ScalesToTheRoomUnderTheHeader)
{
    struct Case {
        const char* name;
        double height;
        int first, last;
        double want;
    };
    // The scale is the height less 105 px, divided by the minutes shown: 1095 / 600 = 1.825 for 8
    // to 18. An infinite height gives the minimum and not an infinite scale, and equal hours count
    // as 60 minutes, which avoids dividing by zero.
    const Case cases[] = {
        // (700 − 105) / 720 is below the minimum: the minimum holds.
        {"700 px, 7–19", 700, 7, 19, 1.5},
        {"300 px", 300, 7, 19, 1.5},
        {"unbounded", std::numeric_limits<double>::infinity(), 7, 19, 1.5},
        {"1200 px, 8–18", 1200, 8, 18, (1200.0 - 105) / 600},
        {"1200 px, no hours counts one", 1200, 9, 9, (1200.0 - 105) / 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(heightPerMinute(c.height, c.first, c.last), c.want);
    }
    // The day view takes off 107 px: (1307 - 107) / 600 = 2.0, while 600 / 600 = 1.0 is raised to
    // 1.5.
    const Case dayCases[] = {
        {"day view, 1307 px, 8–18", 1307, 8, 18, 2.0},
        {"day view, 707 px: the minimum, the day scrolls", 707, 8, 18, 1.5},
        {"day view, unbounded", std::numeric_limits<double>::infinity(), 8, 18, 1.5},
        {"day view, under an hour counts one", 1307, 9, 9, (1307.0 - 107) / 60},
    };
    for (const Case& c : dayCases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(dayHeightPerMinute(c.height, c.first, c.last), c.want);
    }
    EXPECT_EQ(timeColumnWidth(false, 1400), 73);
    EXPECT_EQ(timeColumnWidth(true, 1400), 40);
    EXPECT_EQ(timeColumnWidth(false, 399), 40);
    // The inset starts at exactly 700 px.
    EXPECT_EQ(edgeInset(699), 0.0);
    EXPECT_EQ(edgeInset(700), 1.0);
}

TEST(WeekViewLayout, ColumnsComeFromSelectionOrEvents)
{
    // With nothing selected the ids come from the events, sorted and without repeats. A selection
    // replaces them: 7 is missing from the last result although an event has it.
    EXPECT_EQ(columnIdsFor({}, {7, 3, 7}), (QList<qint64>{3, 7}));
    EXPECT_EQ(columnIdsFor({}, {}), QList<qint64>{});
    EXPECT_EQ(columnIdsFor({9, 2}, {7}), (QList<qint64>{2, 9}));
}

TEST(WeekViewLayoutTz, TitlesBlocksByTheirShownDays)
{
    // The flag adds the weekend, so the title ends four or six days after the Monday, also across
    // the end of a month.
    EXPECT_EQ(blockTitle(DateTime::local(2025, 3, 3), false), u"3.3. – 7.3."_s);
    EXPECT_EQ(blockTitle(DateTime::local(2025, 3, 3), true), u"3.3. – 9.3."_s);
    EXPECT_EQ(blockTitle(DateTime::local(2025, 3, 31), false), u"31.3. – 4.4."_s);
    EXPECT_EQ(blockTitle(DateTime::local(2025, 10, 20), true), u"20.10. – 26.10."_s);
}

TEST(WeekViewScrollSync, OtherBlocksFollowOnce)
{
    ScrollSync sync;
    // Block 1 scrolled to 08:00 (say 150 px); block 2 is already within half a pixel, block 3 cannot go that far.
    const auto jumps = sync.scrolled(1, {0, 150, 150.4, 20}, {600, 600, 600, 100});
    // Block 2 is 0.4 px off and is left alone. Block 3 can scroll to 100 at most, so it is sent
    // there and not to 150, while the shared offset stays 150.
    ASSERT_EQ(jumps.size(), 2);
    EXPECT_EQ(jumps[0].block, 0);
    EXPECT_DOUBLE_EQ(jumps[0].offset, 150);
    EXPECT_EQ(jumps[1].block, 3);
    EXPECT_DOUBLE_EQ(jumps[1].offset, 100);
    EXPECT_DOUBLE_EQ(sync.sharedOffset(), 150);
    EXPECT_DOUBLE_EQ(sync.offsetForNewBlock(600), 150);

    // While the jumps are applied their scroll notices change nothing.
    sync.setSyncing(true);
    EXPECT_TRUE(sync.scrolled(0, {150, 150, 150, 100}, {600, 600, 600, 100}).isEmpty());
    EXPECT_DOUBLE_EQ(sync.sharedOffset(), 150);
}

} // namespace week_view_layout_test
