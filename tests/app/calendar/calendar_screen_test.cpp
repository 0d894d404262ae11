// The calendar screen's layout rules and its control bar: narrow or wide, the today button's label and
// target, the view modes a compact bar offers, and taps reaching the callbacks.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/ui/office/screens/calendar/calendar_portrait_parts.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/shared/views/calendar/month_grid_calendar.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/calendar/calendar_swipe.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a local time in March 2025. The hour defaults to 10:00, which serves as "now"; selected
// days are passed with hour 0, as midnight. The 26th is a Wednesday, the 30th a Sunday and the
// 31st a Monday, and the weekend cases below depend on that.
DateTime march(int day, int hour = 10)
{
    return DateTime::local(2025, 3, day, hour, 0);
}

} // namespace

// Two separate rules make the screen narrow, a width below 1250 px or a height above the width,
// and either one is enough.
TEST(CalendarScreenLayoutTz, NarrowBelow1250OrInPortrait)
{
    struct Case { const char* name; int width; int height; bool narrow; };
    // The first two rows sit on both sides of the limit at a landscape height, so width alone
    // decides: 1249 is narrow, 1250 is not. 1300 x 1400 passes the width rule, so only its
    // portrait shape can make it narrow.
    const Case cases[] = {
        {"1249 wide", 1249, 800, true},
        {"1250 wide", 1250, 800, false},
        {"taller than wide", 1300, 1400, true},
        {"phone", 400, 800, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calendar_layout::isNarrow(c.width, c.height), c.narrow);
    }
}

// While weekends are hidden a Sunday has no column to jump to, so the button aims at the Monday
// after it and changes its label. The target depends on the clock and the weekend setting; the
// selected day only decides whether the button is already on target.
TEST(CalendarScreenLayoutTz, TodayButtonFollowsHiddenWeekends)
{
    struct Case { const char* name; DateTime now; bool showWeekends; DateTime selected; QString label; bool onTarget; };
    // On Sunday the 30th with weekends hidden the target is Monday the 31st, so selecting the
    // Sunday itself does not count as on target. With weekends shown the same selection does, and
    // the label is the plain one again.
    const Case cases[] = {
        {"weekday", march(26), false, march(26, 0), u"Heute"_s, true},
        {"weekday, other day selected", march(26), false, march(25, 0), u"Heute"_s, false},
        {"Sunday, weekends hidden: next Monday", march(30), false, march(31, 0), u"Wochenstart"_s, true},
        {"Sunday, weekends hidden, Sunday selected", march(30), false, march(30, 0), u"Wochenstart"_s, false},
        {"Sunday, weekends shown", march(30), true, march(30, 0), u"Heute"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake clock takes microseconds since the epoch. Each row has its own "now", so each
        // gets a fresh clock.
        FakeClock clock(c.now.microsecondsSinceEpoch());
        CalendarState state;
        state.selectedDate = c.selected;
        // The arguments after the weekend flag are: quick view open, available width, portrait.
        // 1400 px in landscape keeps the bar wide, so the label is not affected by the compact
        // rules.
        const CalendarControlBar::Values values =
            calendar_layout::controlBarValues(state, c.showWeekends, false, 1400, false, clock);
        EXPECT_EQ(values.todayLabel, c.label);
        EXPECT_EQ(values.isOnTarget, c.onTarget);
    }
}

// The bar is driven only through its values: each row computes them for one width and checks which
// buttons then exist. The clicks at the end go through the real widgets to the callbacks.
TEST(CalendarScreenLayoutTz, ControlBarCompactsAndHidesArrowsWhileTheQuickViewIsOpen)
{
    FakeClock clock(march(26).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    CalendarState state;
    state.selectedDate = march(26, 0);
    state.selectedViewMode = CalendarViewMode::week;
    // The callbacks capture these by reference, so they are declared before the bar and outlive
    // it.
    QList<CalendarViewMode> picked;
    int previous = 0;
    int next = 0;
    CalendarControlBar bar({.onToday = {},
                            .onPrevious = [&] { ++previous; },
                            .onNext = [&] { ++next; },
                            .onMode = [&](CalendarViewMode mode) { picked << mode; }},
                           scheduler);
    // The widget keeps this size throughout. The widths in the table reach it only as an argument
    // to controlBarValues, so the rules are tested and not the widget's own geometry.
    bar.resize(1200, 80);
    bar.show();

    struct Case { const char* name; int width; bool quickView; bool nineWeeks; bool arrows; bool iconOnlyToday; };
    // 1250 and 1249 px lie on both sides of the narrow limit and differ only in the nine weeks
    // mode. The quick view row repeats 1300 px, so the missing arrows can only come from the open
    // quick view. At 449 px the today button drops its label but the arrows stay.
    const Case cases[] = {
        {"wide", 1300, false, true, true, false},
        {"1250 px", 1250, false, true, true, false},
        {"1249 px: narrow landscape shows the week, so no nine weeks", 1249, false, false, true, false},
        {"624 px: compact", 624, false, false, true, false},
        {"quick view open", 1300, true, true, false, false},
        {"449 px", 449, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.setValues(calendar_layout::controlBarValues(state, false, c.quickView, c.width, false, clock));
        // A mode that is not offered has no button at all, so the accessor returns null instead of
        // a hidden widget. The same holds for the arrows.
        EXPECT_EQ(bar.modeButton(CalendarViewMode::weeks) != nullptr, c.nineWeeks);
        EXPECT_EQ(bar.previousButton() != nullptr, c.arrows);
        EXPECT_EQ(bar.values().iconOnlyToday, c.iconOnlyToday);
        EXPECT_EQ(bar.titleText(), u"März 2025"_s);
    }

    // The table ended at 449 px, where the nine weeks button does not exist. Wide values bring it
    // back before it is clicked, since a click on a null widget cannot work.
    bar.setValues(calendar_layout::controlBarValues(state, false, false, 1300, false, clock));
    // Qt posts layout requests as events, so the queue is drained before the clicks.
    lumrik::test::drainEvents();
    QTest::mouseClick(bar.modeButton(CalendarViewMode::day), Qt::LeftButton);
    QTest::mouseClick(bar.modeButton(CalendarViewMode::weeks), Qt::LeftButton);
    QTest::mouseClick(bar.previousButton(), Qt::LeftButton);
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    // Comparing the whole list checks the order as well as the modes, so a swapped button or a
    // click reported twice would fail here.
    EXPECT_EQ(picked, (QList<CalendarViewMode>{CalendarViewMode::day, CalendarViewMode::weeks}));
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(next, 1);
}

// Portrait: the expand icon turns half a turn in 200 ms while the mini calendar is open, and back; a tap on
// the title expands too, on screens at least 300 px wide.
TEST(CalendarScreenLayoutTz, ExpandIconTurnsAndThePortraitTitleExpands)
{
    FakeClock clock(march(26).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    CalendarState state;
    state.selectedDate = march(26, 0);
    int expands = 0;
    CalendarControlBar bar({.onExpand = [&] { ++expands; }}, scheduler);
    bar.resize(700, 80);
    bar.show();
    bar.setValues(calendar_layout::controlBarValues(state, false, false, 700, true, clock));
    // An assert, because the last click below needs this button.
    ASSERT_NE(bar.expandButton(), nullptr);
    // The angle is counted in whole turns, so 0.5 is the half turn of the open state.
    EXPECT_EQ(bar.expandTurns(), 0);

    state.topBarExpanded = true;
    bar.setValues(calendar_layout::controlBarValues(state, false, false, 700, true, clock));
    // New values only start the turn. The angle changes when the scheduler's time moves on, so
    // right after the call it is still 0.
    EXPECT_EQ(bar.expandTurns(), 0) << "turns on the following frames";
    // 96 ms is 48 % of the 200 ms turn. A linear turn would stand at 0.48 x 0.5 = 0.24, so a value
    // above 0.25 proves the easing.
    scheduler.advance(std::chrono::milliseconds(96));
    EXPECT_GT(bar.expandTurns(), 0.25) << "ease-out: more than half the way at half the time";
    EXPECT_LT(bar.expandTurns(), 0.5);
    // 96 + 112 = 208 ms, just past the 200 ms. Both steps are multiples of 16 ms, and 200 is not,
    // so the end is reached on the first such step after it.
    scheduler.advance(std::chrono::milliseconds(112));
    EXPECT_DOUBLE_EQ(bar.expandTurns(), 0.5);
    state.topBarExpanded = false;
    bar.setValues(calendar_layout::controlBarValues(state, false, false, 700, true, clock));
    // The extra 16 ms leave room for one more frame after the nominal end, so the icon has surely
    // settled.
    scheduler.advance(CalendarControlBar::kTurnTime + std::chrono::milliseconds(16));
    EXPECT_DOUBLE_EQ(bar.expandTurns(), 0);

    struct Case { const char* name; int width; bool portrait; int expands; };
    // 300 and 299 px are the two sides of the limit for tapping the title. The landscape row is
    // far wider and still expands nothing, so width alone is not enough.
    const Case cases[] = {
        {"portrait, 700 px", 700, true, 1},
        {"portrait, 300 px", 300, true, 1},
        {"portrait, 299 px: only the icon", 299, true, 0},
        {"landscape", 1300, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is reset per row, because each row states its own number of expands and not
        // a running total.
        expands = 0;
        bar.setValues(calendar_layout::controlBarValues(state, false, false, c.width, c.portrait, clock));
        lumrik::test::drainEvents();
        // Fetched again after the values are set and the events have run, so the click goes to the
        // title that belongs to this row.
        QWidget* title = bar.titleWidget();
        QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, title->rect().center());
        EXPECT_EQ(expands, c.expands);
    }
    // The last row was landscape, so portrait values are set again before the icon is tapped.
    bar.setValues(calendar_layout::controlBarValues(state, false, false, 700, true, clock));
    lumrik::test::drainEvents();
    expands = 0;
    QTest::mouseClick(bar.expandButton(), Qt::LeftButton);
    // Exactly one: a tap on the icon must not also count as a tap on the title.
    EXPECT_EQ(expands, 1);
}

// The floating toolbar slides up from below the bottom edge into its place 4 px above it, and back down
// out of view; on its way out pointers already pass through it.
TEST(CalendarScreenLayoutTz, FloatingToolbarSlidesInAndOut)
{
    FakeClock clock(march(26).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    QWidget host;
    host.resize(600, 900);
    // The host is the parent and deletes the toolbar. It is declared after the clock and the
    // scheduler, so the toolbar is gone before the scheduler it uses.
    auto* toolbar = new CalendarFloatingToolbar({}, scheduler, &host);
    // The numbers follow from the 600 x 900 host: 20 px margins left and right leave 560 px of
    // width, and the top is at 900 - 4 - 64 = 832.
    const QRect resting(20, 900 - 4 - 64, 560, 64);
    toolbar->setRestingGeometry(resting);
    host.show();
    // Showing a parent in Qt also shows its children unless they were hidden explicitly, so the
    // toolbar has to stay hidden until setShown asks for it.
    EXPECT_FALSE(toolbar->isVisible());

    toolbar->setShown(true);
    EXPECT_TRUE(toolbar->isVisible());
    // On the way in the toolbar takes pointers from the start; only the way out lets them through.
    EXPECT_FALSE(toolbar->testAttribute(Qt::WA_TransparentForMouseEvents));
    // 68 is the height of 64 plus the 4 px gap. The top starts at 832 + 68 = 900, exactly the
    // host's bottom edge, so nothing shows yet.
    EXPECT_EQ(toolbar->geometry(), resting.translated(0, 68)) << "starts just below the bottom edge";
    scheduler.advance(std::chrono::milliseconds(96));
    EXPECT_GT(toolbar->y(), resting.y());
    // 34 px is half of the 68 px way, so a smaller remainder means that more than half is done.
    EXPECT_LT(toolbar->y(), resting.y() + 34) << "ease-out: more than half the way at half the time";
    scheduler.advance(std::chrono::milliseconds(112));
    EXPECT_EQ(toolbar->geometry(), resting);

    toolbar->setShown(false);
    EXPECT_TRUE(toolbar->testAttribute(Qt::WA_TransparentForMouseEvents));
    scheduler.advance(std::chrono::milliseconds(96));
    // The widget is hidden only when the slide ends. Hiding it in setShown(false) would cut the
    // animation off.
    EXPECT_TRUE(toolbar->isVisible()) << "still sliding out";
    scheduler.advance(std::chrono::milliseconds(112));
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_EQ(toolbar->geometry(), resting.translated(0, 68));

    // Turning back half-way slides back up from where it is.
    toolbar->setShown(true);
    scheduler.advance(std::chrono::milliseconds(96));
    // No time passes between the two calls, so the slide reverses in mid-way without a frame in
    // between and must still end at the resting place.
    toolbar->setShown(false);
    toolbar->setShown(true);
    scheduler.advance(CalendarFloatingToolbar::kSlideTime + std::chrono::milliseconds(16));
    EXPECT_EQ(toolbar->geometry(), resting);
    // The short way out had made the toolbar transparent to pointers. Showing it again has to undo
    // that, or it would stand in its place and ignore taps.
    EXPECT_FALSE(toolbar->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The mini calendar's panel grows to 240 px in 250 ms and shrinks back; an upward swipe over it faster
// than 200 px/s asks to close it, a slower or downward one does not, and a tap still picks its day.
TEST(CalendarScreenLayoutTz, MiniPanelOpensClosesAndAnUpwardSwipeClosesIt)
{
    FakeClock clock(march(26).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    QWidget host;
    host.resize(700, 600);
    int closes = 0;
    QList<DateTime> jumps;
    // The host owns the panel. The mini calendar gets its own callbacks, clock and scheduler in
    // the first argument; the panel's close callback and its animation come after it.
    auto* panel = new CalendarMiniPanel({.selectedDate = march(26, 0),
                                         .onJumpToDate = [&](const DateTime& date) { jumps << date; },
                                         .clock = &clock,
                                         .scheduler = &scheduler},
                                        [&] { ++closes; }, clock, scheduler, &host);
    panel->resize(700, 0);
    host.show();
    // Closed means hidden as well as 0 px high, even though the host is shown.
    EXPECT_FALSE(panel->isVisible());

    panel->setExpanded(true);
    EXPECT_TRUE(panel->isVisible());
    // 128 ms is just over half of the 250 ms, and the second step brings the total to 256 ms, past
    // the end.
    scheduler.advance(std::chrono::milliseconds(128));
    EXPECT_GT(panel->shownHeight(), CalendarMiniPanel::kHeight / 2) << "ease-out";
    EXPECT_LT(panel->shownHeight(), CalendarMiniPanel::kHeight);
    scheduler.advance(std::chrono::milliseconds(128));
    EXPECT_EQ(panel->shownHeight(), 240);
    EXPECT_EQ(panel->height(), 240);
    // The mini calendar takes 200 of the panel's 240 px.
    EXPECT_EQ(panel->miniCalendar()->height(), 200);

    MonthGridCalendar* grid = panel->miniCalendar()->grid();
    // The gestures start in the middle of a day cell, so a press that stays a tap has a day to
    // pick.
    const QPointF start = grid->cellRects().at(4).at(2).center();
    struct Case { const char* name; double dy; int milliseconds; int closes; bool tap; };
    // Speed is distance over time: 60 px in 100 ms is 600 px/s, in 600 ms only 100 px/s. The flick
    // of 10 px in 20 ms makes 500 px/s, well above the limit, but it stays within the slop and so
    // picks the day instead of closing.
    const Case cases[] = {
        {"fast upward swipe: 600 px/s", -60, 100, 1, false},
        {"slow upward drag: 100 px/s", -60, 600, 0, false},
        {"fast downward swipe", 60, 100, 0, false},
        {"a fast flick shorter than the slop is a tap", -10, 20, 0, true},
        {"tap", 0, 50, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closes = 0;
        jumps.clear();
        // Four moves share the row's duration in microseconds: 100 ms becomes 100 * 1000 / 4 =
        // 25,000 per move. The fake clock is passed along because the speed is measured with it.
        calendar_test::swipe(grid, start, QPointF(0, c.dy), 4, c.milliseconds * 1000 / 4, clock);
        EXPECT_EQ(closes, c.closes);
        // A drag past the slop picks no day, even when it is too slow or goes the wrong way and
        // closes nothing.
        EXPECT_EQ(jumps.size(), c.tap ? 1 : 0);
    }

    // Begun on the month title, a button of its own, the swipe closes too and opens no month picker.
    auto* monthTitle = panel->miniCalendar()->findChild<QPushButton*>();
    ASSERT_NE(monthTitle, nullptr);
    QSignalSpy clicked(monthTitle, &QPushButton::clicked);
    closes = 0;
    // 40 px in four moves of 10 ms is 1000 px/s, clearly a fast swipe.
    calendar_test::swipe(monthTitle, QRectF(monthTitle->rect()).center(), QPointF(0, -40), 4, 10'000, clock);
    EXPECT_EQ(closes, 1);
    // The button saw the press, so the swipe has to release it again without a click; otherwise it
    // would stay drawn as pressed.
    EXPECT_FALSE(monthTitle->isDown());
    EXPECT_EQ(clicked.count(), 0);

    panel->setExpanded(false);
    scheduler.advance(std::chrono::milliseconds(128));
    // While it shrinks the panel stays visible. It is hidden only once its height reaches 0.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_LT(panel->shownHeight(), CalendarMiniPanel::kHeight / 2);
    scheduler.advance(std::chrono::milliseconds(128));
    EXPECT_EQ(panel->shownHeight(), 0);
    EXPECT_FALSE(panel->isVisible());
}
