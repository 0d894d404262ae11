// Lane layout of a timeline day column: columns, overlap lanes, the visible window and the edge inset.
#include <gtest/gtest.h>

#include "app/ui/shared/views/calendar/timeline_layout.h"

using namespace Qt::StringLiterals;

namespace timeline_layout_test {

using Event = TimelineEvent<qint64>; // the payload is the column id

Event span(const char* title, int h1, int m1, int h2, int m2, qint64 column = 0, int endDayOffset = 0)
{
    // The end may fall on a later day: 19:00 to 1:00 with an offset of 1 ends on the 13th, while
    // date and start stay on the 12th.
    const DateTime start = DateTime::local(2025, 3, 12, h1, m1);
    const DateTime end = DateTime::local(2025, 3, 12 + endDayOffset, h2, m2);
    return Event{start, start, end, QString::fromUtf8(title), QString(), column};
}

struct Placed {
    QString title;
    // left and right are distances from the two sides of the whole area, not x positions. In 300
    // px, left 100 and right 100 leave a tile 100 px wide.
    double top, height, left, right;
};

QList<Placed> layout(const QList<Event>& events, const TimelineLayoutOptions& options, const QList<qint64>& columns = {})
{
    std::function<std::optional<qint64>(const Event&)> idOf;
    // Without columns the function stays empty and the whole width is one column. A negative
    // payload stands for an event that has no column id, which is a different case from an id that
    // is not in the list.
    if (!columns.isEmpty())
        idOf = [](const Event& e) -> std::optional<qint64> { return e.payload < 0 ? std::nullopt : std::optional<qint64>(e.payload); };
    QList<Placed> out;
    for (const auto& p : layoutTimelineEvents<qint64, qint64>(options, events, columns, idOf))
        out.append({p.event.title, p.top, p.height, p.left, p.right});
    return out;
}

void expectPlaced(const QList<Placed>& got, const QList<Placed>& want)
{
    // ASSERT leaves this helper at once, so the loop never indexes past the end of the shorter
    // list. The calling test goes on with its next case.
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].title.toStdString());
        EXPECT_EQ(got[i].title, want[i].title);
        EXPECT_DOUBLE_EQ(got[i].top, want[i].top);
        EXPECT_DOUBLE_EQ(got[i].height, want[i].height);
        EXPECT_DOUBLE_EQ(got[i].left, want[i].left);
        EXPECT_DOUBLE_EQ(got[i].right, want[i].right);
    }
}

// Window 8–20 at 1 px per minute in a 300 px column, no edge inset unless a case sets one.
constexpr TimelineLayoutOptions kDay{.edgeInset = 0, .startHour = 8, .endHour = 20, .heightPerMinute = 1, .width = 300};

TEST(TimelineLayout, PlacesOverlapClustersInLanes)
{
    struct Case {
        const char* name;
        QList<Event> events;
        QList<Placed> want;
    };
    // Tops count minutes from 8:00, so 9:00 is at 60. In the chain A ends at 11:00 and C starts at
    // 11:30, yet C does not take A's lane: B links them, so all three get 100 px. An event from
    // 19:00 past midnight has top 660 and is cut to 60 px at 20:00. The event from 7:30 to 9:00
    // starts above the window, so its top is 0 and its height 60, and it keeps the second lane at
    // 150 because lanes are assigned before hidden events are dropped.
    const Case cases[] = {
        {"a chain of three shares thirds, lanes never reused",
         {span("A", 9, 0, 11, 0), span("B", 10, 0, 12, 0), span("C", 11, 30, 12, 30)},
         {{u"A"_s, 60, 120, 0, 200}, {u"B"_s, 120, 120, 100, 100}, {u"C"_s, 210, 60, 200, 0}}},
        {"touching events keep the full width",
         {span("A", 9, 0, 10, 0), span("B", 10, 0, 11, 0)},
         {{u"A"_s, 60, 60, 0, 0}, {u"B"_s, 120, 60, 0, 0}}},
        {"unsorted input is laid out in start order",
         {span("late", 10, 0, 11, 0), span("early", 9, 30, 10, 30)},
         {{u"early"_s, 90, 60, 0, 150}, {u"late"_s, 120, 60, 150, 0}}},
        {"past midnight runs to the window end",
         {span("night", 19, 0, 1, 0, 0, 1)},
         {{u"night"_s, 660, 60, 0, 0}}},
        {"ending at 00:00 runs to the window end",
         {span("long", 10, 0, 0, 0, 0, 1)},
         {{u"long"_s, 120, 600, 0, 0}}},
        {"before the window: no tile, but its neighbour is still narrowed",
         {span("early", 6, 0, 8, 0), span("overlap", 7, 30, 9, 0)},
         {{u"overlap"_s, 0, 60, 150, 0}}},
        {"after the window: no tile",
         {span("evening", 20, 0, 21, 0)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPlaced(layout(c.events, kDay), c.want);
    }
}

TEST(TimelineLayout, SplitsIntoColumnsAndInsetsOuterEdges)
{
    TimelineLayoutOptions options = kDay;
    options.edgeInset = 1;
    // The order of this list sets the position: id 3 takes 0 to 150 px, id 7 takes 150 to 300 px.
    const QList<qint64> columns{3, 7};
    // Column width 150; the unknown id 9 and the missing id (-1) fall into column 0 and overlap there.
    const QList<Event> events{span("seven", 9, 0, 10, 0, 7), span("three", 9, 0, 10, 0, 3),
                              span("unknown", 12, 0, 13, 0, 9), span("none", 12, 30, 13, 0, -1)};
    // Results come column by column, so "three" precedes "seven" although it was passed later. The
    // inset applies at the outer edges of the area alone: 1 px left of column 0 and right of
    // column 1, none where the columns or lanes meet. "unknown" and "none" overlap from 12:30 and
    // share column 0 in lanes of 75 px, which gives right 300 - 75 = 225 for the first and left 75
    // for the second.
    expectPlaced(layout(events, options, columns),
                 {{u"three"_s, 60, 60, 1, 150},
                  {u"unknown"_s, 240, 60, 1, 225},
                  {u"none"_s, 270, 30, 75, 150},
                  {u"seven"_s, 60, 60, 150, 1}});
}

TEST(TimelineLayout, GivesNothingForNoRoom)
{
    // Zero and negative widths must give an empty list and not tiles with negative sizes.
    for (const double width : {0.0, -5.0}) {
        TimelineLayoutOptions options = kDay;
        options.width = width;
        EXPECT_TRUE(layout({span("A", 9, 0, 10, 0)}, options).isEmpty()) << width;
    }
    EXPECT_TRUE(layout({}, kDay).isEmpty());
}

TEST(TimelineLanes, ClosesClustersAtTheirEnd)
{
    using Spans = std::vector<std::pair<qint64, qint64>>;
    struct Case {
        const char* name;
        Spans spans;
        std::vector<std::pair<int, int>> want; // index, count
    };
    // Spans are start and end, in start order. In the nested case {50, 60} does not meet {10, 20},
    // but {0, 100} is still open, so it gets a third lane. In the last case {15, 20} starts
    // exactly where the group before it ends, so it opens a new group and has the full width to
    // itself.
    const Case cases[] = {
        {"one", {{0, 10}}, {{0, 1}}},
        {"nested keeps the cluster open", {{0, 100}, {10, 20}, {50, 60}}, {{0, 3}, {1, 3}, {2, 3}}},
        {"two clusters", {{0, 10}, {5, 15}, {15, 20}, {30, 40}, {35, 45}},
         {{0, 2}, {1, 2}, {0, 1}, {0, 2}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TimelineLane> lanes = assignTimelineLanes(c.spans);
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(lanes.size(), c.want.size());
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            EXPECT_EQ(lanes[i].index, c.want[i].first) << i;
            EXPECT_EQ(lanes[i].count, c.want[i].second) << i;
        }
    }
}

} // namespace timeline_layout_test
