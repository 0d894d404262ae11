// The paged timeline widget on the fake clock: pages, configuration changes, the live line, hour labels,
// and that a change of one day repaints only that day's column.
#include <memory>

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWidget>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/screens/calendar/calendar_keys.h"
#include "app/ui/shared/views/calendar/month_grid_calendar.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"

using namespace std::chrono_literals;

namespace timeline_calendar_view_test {

using lumrik::test::drainEvents;

using Event = TimelineEvent<int>;
using View = TimelineCalendarView<int>;

DateTime d(int month, int day, int hour = 0, int minute = 0)
{
    return DateTime::local(2025, month, day, hour, minute);
}

Event event(const DateTime& start, int minutes = 30)
{
    return Event{start, start, start.add(std::chrono::minutes(minutes)), {}, {}, 0};
}

// The configuration points at the clock and the scheduler, and its page callback captures this
// world, so the world has to outlive any view made from it. The scheduler is built from the clock,
// which is why the clock is declared first.
struct TimelineWorld {
    // Wednesday 26 March 2025, 10:07.
    FakeClock clock{d(3, 26, 10, 7).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    TimelineEventStore<int> store;
    QList<DateTime> pageChanges;

    TimelineCalendarViewConfig config(bool weekends = true)
    {
        TimelineCalendarViewConfig c;
        c.daysPerPage = 7;
        c.showWeekends = weekends;
        c.initialDate = d(3, 26);
        c.minDate = d(3, 5); // a Wednesday
        c.maxDate = d(12, 31);
        c.startHour = 8;
        c.endHour = 12;
        // One pixel per minute makes positions readable as minutes: the four hours from 8 to 12
        // are 240 px high.
        c.heightPerMinute = 1;
        c.timeColumnWidth = 40;
        c.headerHeight = 30;
        c.clock = &clock;
        c.scheduler = &scheduler;
        c.onPageChanged = [this](const DateTime& first) { pageChanges.append(first); };
        return c;
    }

    TimelineEventHooks<int> hooks()
    {
        TimelineEventHooks<int> h;
        h.layoutEvents = [](const QList<Event>& events, double width, double) {
            // Hours and scale are repeated here because the layout does not read them from the
            // configuration. A test that changes heightPerMinute and looks at tiles has to replace
            // this hook as well.
            return layoutTimelineEvents<int>({.edgeInset = 0, .startHour = 8, .endHour = 12, .heightPerMinute = 1, .width = width}, events);
        };
        h.paintEvent = [](QPainter& p, const QRectF& r, const DateTime&, const Event&) { p.fillRect(r, Qt::blue); };
        return h;
    }

    std::unique_ptr<View> view(TimelineCalendarViewConfig c)
    {
        auto v = std::make_unique<View>(std::move(c), store, hooks());
        // 740 px less the 40 px time column leaves 100 px for each day of a full week.
        v->resize(740, 400);
        return v;
    }
};

QString ymd(const DateTime& value)
{
    return QStringLiteral("%1-%2").arg(value.month()).arg(value.day());
}

TEST(TimelineCalendarViewTz, PagesAndConfigurationChanges)
{
    TimelineWorld w;
    auto view = w.view(w.config(false));
    // Pages begin on the Monday of the week, so 26 March opens the page of 24 March, with five
    // columns when weekends are hidden.
    EXPECT_EQ(ymd(view->currentDate()), QStringLiteral("3-24"));
    EXPECT_EQ(view->dayColumns().size(), 5);
    EXPECT_EQ(view->dayColumns().last()->date().weekday(), 5);

    view->animateToDate(d(4, 9)); // never shown: nothing
    EXPECT_EQ(ymd(view->currentDate()), QStringLiteral("3-24"));

    view->show();
    view->animateToDate(d(4, 9));
    EXPECT_EQ(ymd(view->currentDate()), QStringLiteral("4-7"));
    // Only the one real page change is reported. Neither the opening page nor the call made before
    // the view was shown counts.
    ASSERT_EQ(w.pageChanges.size(), 1);
    EXPECT_EQ(ymd(w.pageChanges.first()), QStringLiteral("4-7"));

    TimelineCalendarViewConfig moved = w.config(false);
    moved.initialDate = d(6, 1);
    view->setConfig(moved);
    // Running the scheduler's pending work here gives a delayed jump the chance to happen, so the
    // unchanged page proves there was none.
    w.scheduler.flush();
    EXPECT_EQ(ymd(view->currentDate()), QStringLiteral("4-7")) << "a new initial date alone keeps the page";

    TimelineCalendarViewConfig later = w.config(false);
    // The page of 7 April now lies before the first allowed date. The view moves to the week
    // holding 14 May, which starts on Monday 12 May and becomes page 0.
    later.minDate = d(5, 14);
    view->setConfig(later);
    EXPECT_EQ(ymd(view->visibleDates().first()), QStringLiteral("4-7")) << "the jump waits for the next turn";
    w.scheduler.flush();
    EXPECT_EQ(ymd(view->currentDate()), QStringLiteral("5-12"));
    EXPECT_EQ(view->currentPage(), 0);
}

TEST(TimelineCalendarViewTz, SlidesOnTheSchedulerAndDropsTheLeavingPage)
{
    TimelineWorld w;
    TimelineCalendarViewConfig c = w.config();
    c.animationMilliseconds = 300;
    auto view = w.view(c);
    view->show();
    view->animateToDate(d(4, 9));
    EXPECT_TRUE(view->sliding());
    EXPECT_EQ(view->findChildren<TimelineDayColumnBase*>().size(), 14) << "both pages while sliding";
    // 290 ms is just short of the 300 ms slide and the next 20 ms take it to 310. The end is
    // bracketed without relying on the exact time of the last frame.
    w.scheduler.advance(290ms);
    EXPECT_TRUE(view->sliding());
    w.scheduler.advance(20ms);
    EXPECT_FALSE(view->sliding());
    // Posted events have to run before the count, so that columns given up through the event loop
    // are gone and 14 falls back to 7.
    drainEvents();
    EXPECT_EQ(view->findChildren<TimelineDayColumnBase*>().size(), 7);
    // The first column has to start right after the 40 px time column, with no leftover shift from
    // the slide.
    EXPECT_EQ(view->dayColumns().first()->mapTo(view.get(), QPoint(0, 0)).x(), 40) << "the new page in place";
}

TEST(TimelineCalendarViewTz, DayDividerStripAndScrollBar)
{
    struct Case {
        const char* name;
        int daysPerPage;
        bool dividers;
        bool stripShown;
    };
    const Case cases[] = {
        {"a week with dividers", 7, true, true},
        {"dividers off", 7, false, false},
        {"one day has none", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineWorld w;
        TimelineCalendarViewConfig config = w.config();
        config.daysPerPage = c.daysPerPage;
        config.showDayDividers = c.dividers;
        auto view = w.view(config);
        view->show();
        QWidget* strip = view->dayDividerStrip();
        // No strip at all is given when dividers are off or a page has a single day, so callers
        // have to check for null.
        ASSERT_EQ(strip != nullptr, c.stripShown);
        if (strip) {
            EXPECT_EQ(strip->geometry(), QRect(0, 30 - 14, 740, 14)) << "ending at the header band's bottom";
            // The strip lies over the header's lower edge and must let mouse events through to
            // what is beneath it.
            EXPECT_TRUE(strip->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
    }

    TimelineWorld w;
    auto view = w.view(w.config());
    view->show();
    EXPECT_FALSE(view->verticalScrollBar()->isVisible()) << "240 px of day fit into 400";
    TimelineCalendarViewConfig taller = w.config();
    taller.heightPerMinute = 2; // 480 px of day under a 30 px band: 110 px to scroll
    view->setConfig(taller);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 110);
    // The link is checked both ways: moving the bar moves the view to 50, and moving the view sets
    // the bar to 80.
    bar->setValue(50);
    EXPECT_DOUBLE_EQ(view->verticalOffset(), 50);
    view->setVerticalOffset(80);
    EXPECT_EQ(bar->value(), 80);
}

// What is scrolled under the header band shows frosted there: a tile's edge is soft inside the band and a
// sharp step below it.
TEST(TimelineCalendarViewTz, TheHeaderBandFrostsWhatIsScrolledUnderIt)
{
    TimelineWorld w;
    TimelineCalendarViewConfig config = w.config();
    config.heightPerMinute = 2;
    TimelineEventHooks<int> hooks = w.hooks();
    hooks.layoutEvents = [](const QList<Event>& events, double width, double) {
        return layoutTimelineEvents<int>({.edgeInset = 0, .startHour = 8, .endHour = 12, .heightPerMinute = 2, .width = width},
                                         events);
    };
    // Two hours at 2 px a minute make a tile 240 px high, starting under the 30 px band. Scrolled
    // by 80 px it spans y from -50 to 190, so its left edge crosses both rows sampled below, 15 in
    // the band and 100 beneath it.
    w.store.replaceAll({event(d(3, 26, 8), 120)});
    View view(config, w.store, hooks);
    view.resize(740, 400);
    view.show();
    drainEvents();
    view.setVerticalOffset(80);
    drainEvents();
    // Index 2 is Wednesday on a page that starts on Monday. value() gives null for an index out of
    // range, and the check below catches that as well as a failed cast.
    auto* column = dynamic_cast<TimelineDayColumn<int>*>(view.dayColumns().value(2));
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->placed().size(), 1);
    // The tile's position is relative to its column, while the picture is of the whole view, so it
    // has to be mapped first.
    const int left = column->mapTo(&view, column->tileRect(column->placed().first()).topLeft().toPoint()).x();
    const QImage picture = view.grab().toImage();
    // Counts the different colours in nine pixels across the edge. A sharp step has two, the tile
    // and the background, and blurring adds shades in between.
    const auto shadesAcrossTheEdge = [&](int y) {
        QSet<QRgb> shades;
        for (int x = left - 4; x <= left + 4; ++x)
            shades.insert(picture.pixel(x, y));
        return shades.size();
    };
    EXPECT_GT(shadesAcrossTheEdge(15), 2) << "soft inside the band";
    EXPECT_EQ(shadesAcrossTheEdge(100), 2) << "sharp below it";
}

TEST(TimelineCalendarViewTz, LiveLineAndHourLabels)
{
    TimelineWorld w;
    auto view = w.view(w.config());
    view->show();
    // The first and last hours, 8 and 12, get no label.
    EXPECT_EQ(view->labelledHours(), (QList<int>{9, 10, 11}));
    ASSERT_TRUE(view->liveLineY());
    // 10:07 is 127 minutes after 8:00, at one pixel a minute.
    EXPECT_DOUBLE_EQ(*view->liveLineY(), 127);

    w.scheduler.advance(60s); // the 30 s timer moves it
    EXPECT_DOUBLE_EQ(*view->liveLineY(), 128);

    // Setting the clock directly does not run the scheduler, so the answer has to come from the
    // time at the moment of the call. Hour 12 counts in full: 12:30 still has a line and 13:00 has
    // none.
    w.clock.setMicros(d(3, 26, 13, 0).microsecondsSinceEpoch());
    EXPECT_FALSE(view->liveLineY()) << "after the last hour";
    w.clock.setMicros(d(3, 26, 12, 30).microsecondsSinceEpoch());
    EXPECT_TRUE(view->liveLineY()) << "within the last hour";

    view->animateToDate(d(4, 2));
    EXPECT_FALSE(view->liveLineY()) << "today is not on the page";
}

TEST(TimelineCalendarViewTz, RepaintsOnlyTheChangedDay)
{
    TimelineWorld w;
    auto view = w.view(w.config());
    view->show();
    drainEvents();
    const QList<TimelineDayColumnBase*> columns = view->dayColumns();
    ASSERT_EQ(columns.size(), 7);
    // The counts are taken after the first paint has been drained, so only repaints caused by the
    // new events make a difference.
    QList<int> before;
    for (auto* c : columns)
        before << c->paintCount();

    w.store.replaceAll({event(d(3, 26, 9)), event(d(3, 26, 10))});
    drainEvents();
    for (int i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(i);
        // Works in both directions: Wednesday's column, index 2, must have repainted and the other
        // six must not.
        EXPECT_EQ(columns[i]->paintCount() > before[i], i == 2);
    }

    const int widgetsWithThree = int(view->findChildren<QWidget*>().size());
    QList<Event> many;
    // Spreads 300 events over the seven days and the hours 8 to 11. For i = 8 that is 25 March at
    // 9:56.
    for (int i = 0; i < 300; ++i)
        many << event(d(3, 24 + i % 7, 8 + (i / 7) % 4, (i * 7) % 60));
    w.store.replaceAll(many);
    drainEvents();
    // Events are painted by their column and get no widget of their own, so 300 of them leave the
    // widget count where it was with two.
    EXPECT_EQ(int(view->findChildren<QWidget*>().size()), widgetsWithThree);
}

TEST(MonthGridCalendarTz, PagesByItsMethodsAndGivesTappedDates)
{
    FakeClock clock(d(6, 3, 9).microsecondsSinceEpoch());
    FakeScheduler scheduler{clock};
    QList<DateTime> months, taps;
    MonthGridCalendar grid({.initialMonth = d(6, 17),
                            .showWeekends = false,
                            .headerHeight = 20,
                            .paintDayCell = [](QPainter&, const QRectF&, const MonthGridCell&) {},
                            .paintWeekdayHeader = {},
                            .onMonthChanged = [&](const DateTime& first) { months << first; },
                            .onDayTapped = [&](const DateTime& date) { taps << date; },
                            .clock = &clock,
                            .scheduler = &scheduler});
    grid.resize(500, 320);
    grid.show();
    grid.nextPage();
    // The slide runs on the scheduler's frames for 300 ms.
    EXPECT_TRUE(grid.sliding());
    scheduler.advance(std::chrono::milliseconds(290));
    EXPECT_TRUE(grid.sliding());
    scheduler.advance(std::chrono::milliseconds(20));
    EXPECT_FALSE(grid.sliding());
    grid.previousPage();
    // January 2025 less 132 months is January 2014, where page 0 is expected. Forward to July,
    // back to June and this jump make the three reports.
    grid.animateToMonth(d(1, 1).addMonths(-11 * 12));
    ASSERT_EQ(months.size(), 3);
    EXPECT_EQ(ymd(months[0]), QStringLiteral("7-1"));
    EXPECT_EQ(ymd(months[1]), QStringLiteral("6-1"));
    EXPECT_EQ(grid.currentPage(), 0);

    grid.animateToMonth(d(6, 1));
    const auto rects = grid.cellRects();
    // Hidden weekends leave five cells in a row, so an index within a row counts from Monday.
    ASSERT_EQ(rects.first().size(), 5);
    // June 2025: the first row starts on Monday 26 May; its third cell is Wednesday 28 May.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, rects[0][2].center().toPoint());
    ASSERT_EQ(taps.size(), 1);
    // A cell gives its own date, even when it belongs to the month before the one shown.
    EXPECT_EQ(ymd(taps.first()), QStringLiteral("5-28"));
}

TEST(CalendarKeysScope, FoundFromInsideAndRecordsTheGrabOffset)
{
    auto keys = std::make_shared<CalendarKeys>();
    auto* inner = new QWidget;
    auto* deeper = new QWidget(inner);
    CalendarKeysScope scope(keys, inner);
    // The search goes up from the given widget, so it also finds the scope from a child of the
    // wrapped widget. A widget outside any scope gets null.
    EXPECT_EQ(CalendarKeysScope::maybeOf(deeper), keys);
    QWidget outside;
    EXPECT_EQ(CalendarKeysScope::maybeOf(&outside), nullptr);

    FakeClock clock;
    CalendarGlobals globals(clock);
    // The offset is the second point less the first: 112 - 100 is 12 and 70 - 40 is 30. It is both
    // returned and kept in the globals.
    EXPECT_EQ(recordAppointmentGrabOffset(globals, QPointF(100, 40), QPointF(112, 70)), QPointF(12, 30));
    EXPECT_EQ(globals.appointmentDragGrabOffset.value(), QPointF(12, 30));
}

} // namespace timeline_calendar_view_test
