// The day head of the week and day views: pending count or note line, its tooltips, the menu's items and
// when the menu opens and closes.
#include <chrono>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>

#include "app/ui/office/screens/calendar/day_head.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace day_head_test {

using lumrik::test::drainEvents;

// A fixed "now" for the heads. The options point to the clock and the scheduler, so the world must
// be declared before a head and outlive it.
struct HeadWorld {
    // Wednesday 26 March 2025, 10:00.
    FakeClock clock{DateTime::local(2025, 3, 26, 10).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};

    // `day` is a day of March 2025, so below 26 is past and 26 is today. With `planned` false the
    // callback for marking all as completed stays unset, which takes its item out of the menu.
    DayHeadOptions options(int day, int pending = 0, const QString& note = {}, bool planned = true)
    {
        DayHeadOptions o;
        o.date = DateTime::local(2025, 3, day);
        o.pendingCount = pending;
        o.note = note;
        o.onNote = [] {};
        o.onPrint = [] {};
        if (planned)
            o.onMarkAllCompleted = [] {};
        o.clock = &clock;
        o.scheduler = &scheduler;
        return o;
    }
};

// Sends the event straight to the widget without moving the real pointer. A test that depends on
// where the pointer is has to set the cursor as well.
void enter(QWidget& w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&w, &e);
}

void leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

TEST(DayHeadTz, ShowsPendingCountOrNoteLine)
{
    struct Case {
        const char* name;
        int day;
        int pending;
        QString note;
        QString pendingText;
        QString noteText;
        QString tooltip;
    };
    // The first two days are past, so the pending count wins and pushes the note out; their
    // tooltips cover singular and plural. From today on the note line is used: cut after its first
    // line, in full in the tooltip, and left out when it is blank.
    const Case cases[] = {
        {"one pending yesterday", 25, 1, {}, u"Termine ohne Status 1"_s, {},
         u"Es gibt 1 Termin, der in der Vergangenheit liegt und noch keinen Status hat. Klicke einfach auf den Kreis im Termin, um den Status direkt zu setzen."_s},
        {"three pending, with a note", 24, 3, u"Team"_s, u"Termine ohne Status 3"_s, {},
         u"Es gibt 3 Termine, die in der Vergangenheit liegen und noch keinen Status haben. Klicke einfach auf den Kreis im Termin, um den Status direkt zu setzen."_s},
        {"pending today: the note instead", 26, 2, u"Team"_s, {}, u"Team"_s, u"Team"_s},
        {"two-line note", 27, 0, u"Erste Zeile\nzweite"_s, {}, u"Erste Zeile …"_s, u"Erste Zeile\nzweite"_s},
        {"blank note", 27, 0, u"  "_s, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadWorld w;
        DayHead head(w.options(c.day, c.pending, c.note));
        EXPECT_EQ(head.pendingText(), c.pendingText);
        EXPECT_EQ(head.noteText(), c.noteText);
        EXPECT_EQ(head.infoToolTip(), c.tooltip);
    }
}

TEST(DayHeadTz, MenuItemsFollowNoteAndPlannedAppointments)
{
    HeadWorld w;
    // A note changes the first item from "erstellen" to "ändern"; the order of the items is part
    // of the check.
    EXPECT_EQ(DayHead(w.options(26, 0, u"Notiz"_s)).menuItems(),
              (QStringList{u"Tagesnotiz ändern"_s, u"Alle Termine stattgefunden markieren"_s, u"Tagesplan drucken"_s}));
    EXPECT_EQ(DayHead(w.options(26, 0, {}, false)).menuItems(),
              (QStringList{u"Tagesnotiz erstellen"_s, u"Tagesplan drucken"_s}));
}

TEST(DayHeadTz, HoverMenuClosesAfterLeaving)
{
    HeadWorld w;
    DayHead head(w.options(26));
    head.resize(120, 100);
    head.show();

    // The middle of the 120 by 100 head. The cursor is really placed there because the menu's
    // close timer asks for the pointer's position.
    QCursor::setPos(head.mapToGlobal(QPoint(60, 50)));
    enter(head);
    drainEvents();
    EXPECT_TRUE(head.menuOpen());

    // Into the menu: the close timer finds the pointer there and keeps it open.
    QCursor::setPos(head.menu()->geometry().center());
    // Leaving the head starts the close timer. 100 ms is twice the 50 ms delay measured below, so
    // the timer has surely run.
    leave(head);
    w.scheduler.advance(100ms);
    EXPECT_TRUE(head.menuOpen());

    // Away from both.
    QCursor::setPos(QPoint(700, 550));
    drainEvents();
    leave(*head.menu());
    // Pins the delay from both sides: still open after 49 ms, closed at exactly 50 ms.
    w.scheduler.advance(49ms);
    EXPECT_TRUE(head.menuOpen());
    w.scheduler.advance(1ms);
    EXPECT_FALSE(head.menuOpen());
}

TEST(DayHeadTz, TapMenuStays)
{
    HeadWorld w;
    QList<DateTime> jumps;
    // A copy of the usual options with the jump callback added, to prove that one tap both opens
    // the menu and jumps once.
    DayHeadOptions tapped = w.options(26);
    tapped.onJumpToDate = [&](const DateTime& d) { jumps << d; };
    DayHead tapHead(tapped);
    tapHead.resize(120, 100);
    tapHead.show();
    // The release alone counts as the tap; no press is sent before it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 50), tapHead.mapToGlobal(QPointF(60, 50)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&tapHead, &release);
    EXPECT_TRUE(tapHead.menuOpen());
    EXPECT_EQ(jumps.size(), 1);
    // The same leave and wait that would close a hover menu once the pointer is away.
    leave(tapHead);
    w.scheduler.advance(100ms);
    EXPECT_TRUE(tapHead.menuOpen()) << "a tap-opened menu stays";
    // Without the hover timer, deactivating the head is what closes the menu here.
    tapHead.deactivate();
    EXPECT_FALSE(tapHead.menuOpen());
}

TEST(TimeLineElement, HourLabelByScreenWidth)
{
    // The limit lies at a screen width of 400: 399 gives "09", 400 gives "09:00". A narrow gutter
    // forces the short form even on a 1400 px screen, and a narrow screen forces it even with a 73
    // px gutter.
    const DateTime nine = DateTime::local(2025, 3, 26, 9);
    EXPECT_EQ(TimeLineElement::text(nine, 399), u"09"_s);
    EXPECT_EQ(TimeLineElement::text(nine, 400), u"09:00"_s);
    EXPECT_FALSE(TimeLineElement::shortForm(1400, 73)) << "the week view's gutter";
    EXPECT_TRUE(TimeLineElement::shortForm(1400, 40)) << "the nine-week blocks' compact gutter";
    EXPECT_TRUE(TimeLineElement::shortForm(399, 73));
}

} // namespace day_head_test
