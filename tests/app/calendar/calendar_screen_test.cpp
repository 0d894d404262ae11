// The calendar screen's layout rules and its control bar: narrow or wide, the today button's label and
// target, the view modes a compact bar offers, and taps reaching the callbacks.

#include <gtest/gtest.h>

#include <QTest>

#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"

using namespace Qt::StringLiterals;

namespace {

DateTime march(int day, int hour = 10)
{
    return DateTime::local(2025, 3, day, hour, 0);
}

} // namespace

TEST(CalendarScreenLayoutTz, NarrowBelow1250OrInPortrait)
{
    struct Case { const char* name; int width; int height; bool narrow; };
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

TEST(CalendarScreenLayoutTz, TodayButtonFollowsHiddenWeekends)
{
    struct Case { const char* name; DateTime now; bool showWeekends; DateTime selected; QString label; bool onTarget; };
    const Case cases[] = {
        {"weekday", march(26), false, march(26, 0), u"Heute"_s, true},
        {"weekday, other day selected", march(26), false, march(25, 0), u"Heute"_s, false},
        {"Sunday, weekends hidden: next Monday", march(30), false, march(31, 0), u"Wochenstart"_s, true},
        {"Sunday, weekends hidden, Sunday selected", march(30), false, march(30, 0), u"Wochenstart"_s, false},
        {"Sunday, weekends shown", march(30), true, march(30, 0), u"Heute"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(c.now.microsecondsSinceEpoch());
        CalendarState state;
        state.selectedDate = c.selected;
        const CalendarControlBar::Values values =
            calendar_layout::controlBarValues(state, c.showWeekends, false, 1400, false, clock);
        EXPECT_EQ(values.todayLabel, c.label);
        EXPECT_EQ(values.isOnTarget, c.onTarget);
    }
}

TEST(CalendarScreenLayoutTz, ControlBarCompactsAndHidesArrowsWhileTheQuickViewIsOpen)
{
    FakeClock clock(march(26).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    CalendarState state;
    state.selectedDate = march(26, 0);
    state.selectedViewMode = CalendarViewMode::week;
    QList<CalendarViewMode> picked;
    int previous = 0;
    int next = 0;
    CalendarControlBar bar({.onToday = {},
                            .onPrevious = [&] { ++previous; },
                            .onNext = [&] { ++next; },
                            .onMode = [&](CalendarViewMode mode) { picked << mode; }},
                           scheduler);
    bar.resize(1200, 80);
    bar.show();

    struct Case { const char* name; int width; bool quickView; bool nineWeeks; bool arrows; bool iconOnlyToday; };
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
        EXPECT_EQ(bar.modeButton(CalendarViewMode::weeks) != nullptr, c.nineWeeks);
        EXPECT_EQ(bar.previousButton() != nullptr, c.arrows);
        EXPECT_EQ(bar.values().iconOnlyToday, c.iconOnlyToday);
        EXPECT_EQ(bar.titleText(), u"März 2025"_s);
    }

    bar.setValues(calendar_layout::controlBarValues(state, false, false, 1300, false, clock));
    lumrik::test::drainEvents();
    QTest::mouseClick(bar.modeButton(CalendarViewMode::day), Qt::LeftButton);
    QTest::mouseClick(bar.modeButton(CalendarViewMode::weeks), Qt::LeftButton);
    QTest::mouseClick(bar.previousButton(), Qt::LeftButton);
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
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
    ASSERT_NE(bar.expandButton(), nullptr);
    EXPECT_EQ(bar.expandTurns(), 0);

    state.topBarExpanded = true;
    bar.setValues(calendar_layout::controlBarValues(state, false, false, 700, true, clock));
    EXPECT_EQ(bar.expandTurns(), 0) << "turns on the following frames";
    scheduler.advance(std::chrono::milliseconds(96));
    EXPECT_GT(bar.expandTurns(), 0.25) << "ease-out: more than half the way at half the time";
    EXPECT_LT(bar.expandTurns(), 0.5);
    scheduler.advance(std::chrono::milliseconds(112));
    EXPECT_DOUBLE_EQ(bar.expandTurns(), 0.5);
    state.topBarExpanded = false;
    bar.setValues(calendar_layout::controlBarValues(state, false, false, 700, true, clock));
    scheduler.advance(CalendarControlBar::kTurnTime + std::chrono::milliseconds(16));
    EXPECT_DOUBLE_EQ(bar.expandTurns(), 0);

    struct Case { const char* name; int width; bool portrait; int expands; };
    const Case cases[] = {
        {"portrait, 700 px", 700, true, 1},
        {"portrait, 300 px", 300, true, 1},
        {"portrait, 299 px: only the icon", 299, true, 0},
        {"landscape", 1300, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expands = 0;
        bar.setValues(calendar_layout::controlBarValues(state, false, false, c.width, c.portrait, clock));
        lumrik::test::drainEvents();
        QWidget* title = bar.titleWidget();
        QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, title->rect().center());
        EXPECT_EQ(expands, c.expands);
    }
    bar.setValues(calendar_layout::controlBarValues(state, false, false, 700, true, clock));
    lumrik::test::drainEvents();
    expands = 0;
    QTest::mouseClick(bar.expandButton(), Qt::LeftButton);
    EXPECT_EQ(expands, 1);
}
