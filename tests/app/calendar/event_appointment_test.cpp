// The painted appointment tile: its tooltip and badge, and its pointer input (taps, status, resize, the
// hold that starts a move, the parallel-booking modifier).
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/shared/views/event/appointment_drag_controller.h"
#include "app/ui/shared/views/event/event_appointment.h"
#include "app/ui/shared/views/event/event_appointment_input.h"
#include "app/utils/date_time_formatting.h"
#include "platform/time/fake_scheduler.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace event_appointment_test {

// Every time in these tests lies on 15 May 2025, so two times differ by their hour and minute
// alone.
DateTime at(int hour, int minute = 0)
{
    return DateTime::local(2025, 5, 15, hour, minute);
}

// The ids matter to the tests: 7 is the appointment marked busy and 3 the therapist of the hovered
// slots. The therapist's id is set in both places so that the record agrees with itself. By
// default the tile runs from 14:00 to 15:00, two hours after the clocks' 12:00.
AppointmentWithDetails tile(int startHour = 14, int endHour = 15, const char* status = "planned")
{
    AppointmentWithDetails d;
    d.appointment.id = 7;
    d.appointment.therapistId = 3;
    d.appointment.start = at(startHour);
    d.appointment.end = at(endHour);
    d.appointment.status = QString::fromUtf8(status);
    d.appointment.createdAt = DateTime::local(2025, 1, 1);
    d.therapist.id = 3;
    d.patient.firstName = u"Anna"_s;
    d.patient.lastName = u"Berg"_s;
    return d;
}

// Members are built in the order they stand in, and each uses those above it: the drag controller
// needs globals and scheduler, the input needs the drag controller's address. The callbacks hold
// `this`, so the world must not be copied or moved.
struct InputWorld {
    FakeClock clock{at(12).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    CalendarGlobals globals{clock};
    int searchCleared = 0;
    AppointmentDragController drag{globals, scheduler, [this] { ++searchCleared; }};
    // The log of callbacks in the order they came. Comparing the whole list shows both which one
    // ran and that it ran once.
    QStringList calls;
    EventAppointmentInput input{globals, &drag,
                                {.onTap = [this](const AppointmentWithDetails&) { calls << u"tap"_s; },
                                 .onShiftTap = [this](const AppointmentWithDetails&) { calls << u"shift"_s; },
                                 .onStatusTap = [this](const AppointmentWithDetails&) { calls << u"status"_s; },
                                 .onResize = [this](const AppointmentWithDetails&, const DateTime& s, const DateTime& e) {
                                     calls << DateTimeFormatting::formattedTime(s) + u"-"_s + DateTimeFormatting::formattedTime(e);
                                 }}};
};

// 14:00–15:00 at 1 px per minute: a 60 px high slot.
const QRectF kSlot(0, 0, 100, 60);
// With these numbers one pixel is one minute and one snap step is 15 px. The slot's lower edge,
// 15:00, can move down by 60 px before it meets the latest end at 16:00.
const EventAppointmentAllows kResizable{{.heightPerMinute = 1, .snapMinutes = 15, .latestEnd = at(16)}, true, true};

TEST(EventAppointmentTile, TooltipAndBadge)
{
    const FakeClock clock(at(12).microsecondsSinceEpoch());
    EventAppointmentLook look{.clock = &clock};
    AppointmentWithDetails plain = tile();
    // The same tile at two widths: at 100 px it needs no tooltip, at 45 px the patient's name
    // moves into one.
    EXPECT_EQ(EventAppointment::toolTip(kSlot, plain, look), QString()) << "an l tile without hints has none";
    EXPECT_EQ(EventAppointment::toolTip(QRectF(0, 0, 45, 60), plain, look), u"<b>Anna Berg</b>"_s);

    AppointmentWithDetails home = tile();
    home.appointment.homeVisit = true;
    // The home visit counts as one badge and adds its own line below the name in the tooltip.
    EXPECT_EQ(EventAppointment::badgeCount(home, look), 1);
    EXPECT_EQ(EventAppointment::toolTip(QRectF(0, 0, 45, 60), home, look),
              u"<b>Anna Berg</b><br>Hausbesuch — findet beim Patienten statt"_s);

    AppointmentWithDetails blocker = tile();
    blocker.appointment.blocker = true;
    // A note of a single blank, so the painting below also meets a blocker whose note has no
    // visible text.
    blocker.appointment.note = u" "_s;
    EXPECT_FALSE(EventAppointment::badgeCount(blocker, look));
    // A status circle needs an appointment that is no blocker and enough width: 29 px is too
    // narrow, 45 px is enough, even though a status tap is offered in all three calls.
    EXPECT_FALSE(EventAppointment::statusCircleRect(kSlot, blocker, {.clock = &clock, .hasStatusTap = true}));
    EXPECT_FALSE(EventAppointment::statusCircleRect(QRectF(0, 0, 29, 60), plain, {.clock = &clock, .hasStatusTap = true}));
    EXPECT_TRUE(EventAppointment::statusCircleRect(QRectF(0, 0, 45, 60), plain, {.clock = &clock, .hasStatusTap = true}));
    EXPECT_EQ(EventAppointment::resizeOverlayText(at(9), at(9, 45)), u"09:00 – 09:45\n45 Min."_s);

    // Every size paints without touching anything outside its slot.
    QImage image(300, 120, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so any pixel that was painted on can be told by its alpha.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const double width : {29.0, 45.0, 69.0, 100.0})
        EventAppointment::paint(painter, QRectF(150, 10, width, 60), home, look);
    EventAppointment::paint(painter, QRectF(150, 10, 100, 60), blocker, look);
    painter.end();
    // The slots begin at x 150. The pixel at x 140 lies 10 px to their left and must stay
    // untouched, while x 200 lies inside the 100 px slot and must be painted.
    EXPECT_EQ(qAlpha(image.pixel(140, 40)), 0);
    EXPECT_NE(qAlpha(image.pixel(200, 40)), 0);
}

// The largest difference in any channel of any pixel of two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    // Reads `b` at the coordinates of `a`, so `b` must not be smaller. Alpha counts like a colour,
    // and equal pictures give 0.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// A tile blitted from its kept image must look like one painted afresh (up to the rounding of blending
// its layers apart), wherever it falls within
// a pixel and at twice the density; every change that shows must give its own picture, never a kept one.
TEST(EventAppointmentTile, KeptImagesMatchFreshPaintAndFollowChanges)
{
    struct Case {
        const char* name;
        // Changes a freshly made tile, look and clock in place, so no case carries over into the
        // next.
        std::function<void(AppointmentWithDetails&, EventAppointmentLook&, FakeClock&)> change;
    };
    // The first case must stay the unchanged one, as its picture is what the others are compared
    // with.
    const Case cases[] = {
        {"as it is", [](auto&, auto&, auto&) {}},
        {"selected", [](auto&, EventAppointmentLook& l, auto&) { l.selected = true; }},
        {"dragged", [](auto&, EventAppointmentLook& l, auto&) { l.dragged = true; }},
        {"narrow screen", [](auto&, EventAppointmentLook& l, auto&) { l.narrowScreen = true; }},
        {"completed", [](AppointmentWithDetails& d, auto&, auto&) { d.appointment.status = u"completed"_s; }},
        {"completed, hovered", [](AppointmentWithDetails& d, EventAppointmentLook& l, auto&) {
             d.appointment.status = u"completed"_s;
             l.statusHovered = true;
         }},
        {"billed", [](AppointmentWithDetails& d, EventAppointmentLook& l, auto&) {
             // Completed status, a prescription id and that same id in the look's billed set are
             // put together for this case.
             d.appointment.status = u"completed"_s;
             d.appointment.prescriptionId = 5;
             l.billedPrescriptionIds = {5};
         }},
        {"not shown up", [](AppointmentWithDetails& d, auto&, auto&) { d.appointment.status = u"didNotShowUp"_s; }},
        {"status busy", [](auto&, EventAppointmentLook& l, auto&) { l.statusBusyAppointmentIds = {7}; }},
        {"other name", [](AppointmentWithDetails& d, auto&, auto&) { d.patient.lastName = u"Bergmann"_s; }},
        {"patient deleted", [](AppointmentWithDetails& d, auto&, auto&) { d.patient.deleted = true; }},
        {"room", [](AppointmentWithDetails& d, auto&, auto&) { d.room = Room{.name = u"Raum 2"_s}; }},
        {"home visit", [](AppointmentWithDetails& d, auto&, auto&) { d.appointment.homeVisit = true; }},
        {"other therapist colour", [](AppointmentWithDetails& d, auto&, auto&) { d.therapist.color = 4; }},
        {"over", [](auto&, auto&, FakeClock& c) { c.setMicros(at(16).microsecondsSinceEpoch()); }},
        {"blocker", [](AppointmentWithDetails& d, auto&, auto&) { d.appointment.blocker = true; }},
        {"blocker with note", [](AppointmentWithDetails& d, auto&, auto&) {
             d.appointment.blocker = true;
             d.appointment.note = u"Teamsitzung"_s;
         }},
    };
    struct Place {
        QRectF slot;
        double ratio;
    };
    // The fractions put the tile's edges between device pixels, also at a ratio of 2, where 10.5
    // falls on pixel 21 but 6.3 on 12.6. The 45 px slot covers the narrow layout.
    const Place places[] = {{{10, 6, 100, 90}, 1}, {{10.3, 5.6, 100, 90}, 1}, {{10.7, 6.25, 45, 60}, 1}, {{10.5, 6.3, 100, 90}, 2}};
    const auto picture = [](const Place& place, const AppointmentWithDetails& d, const EventAppointmentLook& look, bool kept) {
        // The size is in device pixels, for example 280 by 220 at a ratio of 2. With the ratio set
        // on the image, the painter still works in the slot's own units.
        QImage image(int(140 * place.ratio), int(110 * place.ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(place.ratio);
        image.fill(QColor(0xF4, 0xF1, 0xEA));
        // The switch is static and so shared by all tiles. It is turned back on before returning,
        // so that later tests do not run without kept images.
        EventAppointment::setCachesTiles(kept);
        QPainter painter(&image);
        EventAppointment::paint(painter, place.slot, d, look);
        painter.end();
        EventAppointment::setCachesTiles(true);
        return image;
    };
    for (const Place& place : places) {
        SCOPED_TRACE(testing::Message() << "slot " << place.slot.x() << "," << place.slot.y() << " ×" << place.ratio);
        QImage unchanged;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FakeClock clock(at(12).microsecondsSinceEpoch());
            AppointmentWithDetails d = tile();
            EventAppointmentLook look{.clock = &clock, .hasStatusTap = true};
            c.change(d, look, clock);
            // The fresh picture comes first, painted with keeping turned off, and serves as the
            // truth for the two kept ones.
            const QImage fresh = picture(place, d, look, false);
            // Taken anew for each place, since pictures of different slots or densities cannot be
            // compared.
            if (unchanged.isNull()) {
                unchanged = fresh;
            } else if (place.slot.width() >= 100) { // a narrow tile shows neither room nor full name
                // The same 3 that is allowed for rounding below. A change has to exceed it, or a
                // stale kept image could pass for a correct one.
                EXPECT_GT(largestDifference(fresh, unchanged), 3) << "the change shows";
            }
            // The images of the earlier cases may still be kept at this point. If one of them were
            // used for this case, it would differ from the fresh picture by more than 3.
            const QImage first = picture(place, d, look, true);
            EXPECT_LE(largestDifference(first, fresh), 3) << "first paint";
            // The second paint must match the first exactly, with no allowance for rounding.
            EXPECT_EQ(picture(place, d, look, true), first) << "from the kept image";
        }
    }
}

TEST(EventAppointmentInput, TapsAndStatus)
{
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QPointF at;
        bool busy;
        QStringList want;
    };
    // Spans x 70 to 94 and y 30 to 54, so a press at 80, 40 hits the circle and one at 50, 30
    // misses it.
    const QRectF circle(70, 30, 24, 24);
    const Case cases[] = {
        {"click", Qt::LeftButton, {}, {50, 30}, false, {u"tap"_s}},
        {"shift click", Qt::LeftButton, Qt::ShiftModifier, {50, 30}, false, {u"shift"_s}},
        {"right click", Qt::RightButton, {}, {50, 30}, false, {u"shift"_s}},
        {"status circle", Qt::LeftButton, {}, {80, 40}, false, {u"status"_s}},
        {"status circle while busy", Qt::LeftButton, {}, {80, 40}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWorld w;
        if (c.busy)
            w.globals.markStatusBusy(QList<qint64>{7});
        // Shifted against the local point so the two cannot be mixed up: a click at x 50 must be
        // remembered as 450.
        const QPointF global = c.at + QPointF(400, 120);
        // Press and release follow at the same point with no time passing in between, so the hold
        // cannot start a drag.
        w.input.press(c.at, global, c.button, c.modifiers, kSlot, tile(), kResizable, circle);
        w.input.release(c.at, global);
        // While the status is busy the list stays empty: the circle swallows the press and does
        // not turn it into a plain tap.
        EXPECT_EQ(w.calls, c.want);
        EXPECT_EQ(w.globals.lastAppointmentTapX, global.x()) << "the window's x, where the quick view must not cover it";
    }
}

TEST(EventAppointmentInput, ResizesInSnapSteps)
{
    struct Case {
        const char* name;
        QPointF from;
        double dy;
        bool cancelled;
        QString shown; // on the overlay before the release
        QStringList want;
    };
    // The presses at y 57 and y 3 lie 3 px inside the slot's edges, on the resize handles. Down 30
    // px is 30 minutes, so 15:00 becomes 15:30. Down 300 px would be 20:00 and is held at 16:00.
    // Up 300 px leaves one step, 14:15. A move of 7 px is less than half of 15, snaps back to no
    // change and so reports nothing.
    const Case cases[] = {
        {"bottom down 30 px", {50, 57}, 30, false, u"14:00-15:30"_s, {u"14:00-15:30"_s}},
        {"bottom: not past the latest end", {50, 57}, 300, false, u"14:00-16:00"_s, {u"14:00-16:00"_s}},
        {"bottom: at least one step", {50, 57}, -300, false, u"14:00-14:15"_s, {u"14:00-14:15"_s}},
        {"top up 15 px", {50, 3}, -15, false, u"13:45-15:00"_s, {u"13:45-15:00"_s}},
        {"top: at least one step", {50, 3}, 300, false, u"14:45-15:00"_s, {u"14:45-15:00"_s}},
        {"below half a step", {50, 57}, 7, false, u"14:00-15:00"_s, {}},
        {"cancelled", {50, 57}, 30, true, u"14:00-15:30"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWorld w;
        w.input.press(c.from, c.from, Qt::LeftButton, {}, kSlot, tile(), kResizable, std::nullopt);
        // Stops the case here if the handle was missed, as the checks after it would mean nothing.
        ASSERT_TRUE(w.input.resizing());
        const QPointF to = c.from + QPointF(0, c.dy);
        w.input.move(to, to);
        // Twice as long as the hold that starts a move, to show that a press on a handle never
        // turns into one.
        w.scheduler.advance(1s);
        EXPECT_FALSE(w.globals.isDraggingAppointment.value()) << "no drag from a handle";
        // The overlay shows what a release would give.
        const auto shown = w.input.resizingRange();
        // The range is optional and is read right after this, so it must be there.
        ASSERT_TRUE(shown);
        const QString shownText = DateTimeFormatting::formattedTime(shown->first) + u"-"_s
            + DateTimeFormatting::formattedTime(shown->second);
        EXPECT_EQ(shownText, c.shown);
        if (c.cancelled)
            w.input.cancel();
        else
            w.input.release(to, to);
        // Cancelling gives an empty list although the overlay had already shown the new range.
        EXPECT_EQ(w.calls, c.want);
        EXPECT_FALSE(w.input.resizing());
    }
}

TEST(EventAppointmentInput, HoldStartsAMoveAndReleaseEndsIt)
{
    InputWorld w;
    // Set explicitly, because a held modifier makes some tiles refuse the press.
    w.globals.parallelCreateModifierHeld.setValue(false);
    w.input.press({50, 30}, {150, 130}, Qt::LeftButton, {}, kSlot, tile(), kResizable, std::nullopt);
    // Pins the hold time from both sides: nothing at 499 ms, the move begins at 500 ms.
    w.scheduler.advance(499ms);
    EXPECT_FALSE(w.globals.isDraggingAppointment.value());
    w.scheduler.advance(1ms);
    EXPECT_TRUE(w.globals.isDraggingAppointment.value());
    // The distance from the slot's corner at 0, 0 to the press, taken from the local point and not
    // from the global one at 150, 130.
    EXPECT_EQ(w.globals.appointmentDragGrabOffset.value(), QPointF(50, 30));
    EXPECT_EQ(w.searchCleared, 1);
    w.input.move({60, 80}, {160, 180});
    w.input.release({60, 80}, {160, 180});
    EXPECT_FALSE(w.globals.isDraggingAppointment.value());
    // The offset goes back to zero with the drag, so the next one does not start from an old grab
    // point.
    EXPECT_EQ(w.globals.appointmentDragGrabOffset.value(), QPointF());
    EXPECT_TRUE(w.calls.isEmpty()) << "a drag is no tap";
}

// A drop target that records what reaches it.
struct RecordingTarget final : AppointmentDropTarget {
    int drops = 0;
    bool containsGlobal(const QPointF&) const override { return true; }
    void dragMoved(const AppointmentWithDetails&, const QPointF&) override {}
    void dragLeft() override {}
    // The comma counts the drop first and then returns true, which reports it as taken.
    bool dropped(const AppointmentWithDetails&, const QPointF&) override { return ++drops, true; }
};

TEST(AppointmentDragControllerTz, FeedbackCardFollowsThePointer)
{
    struct Case {
        const char* name;
        double tileWidth;
        int cardWidth;
    };
    // The card takes the tile's width within 60 to 180: 30 is raised to 60, 100 is kept and 300 is
    // cut to 180.
    const Case cases[] = {{"narrow tile", 30, 60}, {"tile width", 100, 100}, {"wide tile", 300, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWorld w;
        QWidget window;
        window.resize(800, 600);
        // Owned by the window through its parent, so it is not deleted here. Its offset of 100, 50
        // shows whether positions are converted from the host to the window.
        auto* host = new QWidget(&window);
        host->setGeometry(100, 50, 600, 500);
        window.show();
        const QPointF pointer(20, 30);
        // The tile's corner is at 10, 10 and the pointer at 20, 30, which makes the grab point 10,
        // 20 inside the tile.
        w.drag.press(tile(), QRectF(10, 10, c.tileWidth, 60), pointer, host->mapToGlobal(pointer), host);
        EXPECT_EQ(w.drag.feedbackCard(), nullptr) << "no card while holding";
        w.scheduler.advance(500ms);
        QWidget* card = w.drag.feedbackCard();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->parentWidget(), &window);
        EXPECT_TRUE(card->isVisible());
        // The card must let mouse events through, or it would catch the moves and the release
        // meant for what lies below the pointer.
        EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The painted card (its shadow lies below and right of it).
        EXPECT_EQ(card->width() - 4, c.cardWidth);
        EXPECT_EQ(card->height() - 4, 48);
        // Grabbed 10/20 inside the tile: the card's corner stays that far from the pointer.
        w.drag.move(host->mapToGlobal(QPointF(200, 300)));
        // The pointer at 200, 300 less the grab point gives 190, 280 in the host, and the host's
        // own offset brings it to 290, 330 in the window.
        EXPECT_EQ(card->pos(), QPoint(100 + 190, 50 + 280));
        w.drag.release(host->mapToGlobal(QPointF(200, 300)));
        EXPECT_EQ(w.drag.feedbackCard(), nullptr);
    }
}

TEST(AppointmentDragControllerTz, EscapeCancelsWithoutADrop)
{
    InputWorld w;
    RecordingTarget target;
    // The controller gets a bare pointer, so the target is taken out again at the end, before it
    // is destroyed ahead of the controller.
    w.drag.addTarget(&target);
    QWidget window;
    window.resize(400, 300);
    window.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);

    w.drag.press(tile(), QRectF(0, 0, 100, 60), QPointF(5, 5), window.mapToGlobal(QPointF(5, 5)), &window);
    w.scheduler.advance(500ms);
    // Escape matters only to a running drag, so the test stops here if the hold did not start one.
    ASSERT_TRUE(w.drag.dragging());
    // Delivered at once, so the checks below see the drag already cancelled, with its flag, grab
    // offset and card cleared.
    QApplication::sendEvent(&window, &escape);
    EXPECT_FALSE(w.drag.dragging());
    EXPECT_FALSE(w.globals.isDraggingAppointment.value());
    EXPECT_EQ(w.globals.appointmentDragGrabOffset.value(), QPointF());
    EXPECT_EQ(w.drag.feedbackCard(), nullptr);
    // False tells the caller that nothing was dropped, although the target would accept any point.
    EXPECT_FALSE(w.drag.release(window.mapToGlobal(QPointF(50, 50)))) << "the release after Escape is no drop";
    EXPECT_EQ(target.drops, 0);

    // A second drag after the cancel still drops.
    w.drag.press(tile(), QRectF(0, 0, 100, 60), QPointF(5, 5), window.mapToGlobal(QPointF(5, 5)), &window);
    w.scheduler.advance(500ms);
    EXPECT_TRUE(w.drag.release(window.mapToGlobal(QPointF(50, 50))));
    EXPECT_EQ(target.drops, 1);
    w.drag.removeTarget(&target);
}

TEST(EventAppointmentInput, GivesWayToParallelBookings)
{
    AppointmentWithDetails sport = tile();
    sport.therapist.roles = u"sport_therapist"_s;
    AppointmentWithDetails physio = tile();
    physio.therapist.roles = u"physiotherapist"_s;
    // The first slot shares 14:30 to 15:00 with the tile, the second begins an hour after it ends.
    // Both belong to therapist 3, so the time alone makes the difference.
    const ParallelHoverSlot overlapping{3, at(14, 30), at(15)};
    const ParallelHoverSlot elsewhere{3, at(16), at(17)};
    struct Case {
        const char* name;
        AppointmentWithDetails details;
        bool held;
        std::optional<ParallelHoverSlot> hovered;
        double width;
    };
    // The tile gives up half its width, 100 to 50, when three things meet: a sport therapist, the
    // modifier held and an overlapping hovered slot. Each further case takes one of them away.
    const Case cases[] = {
        {"sport therapist, modifier held, overlapping slot", sport, true, overlapping, 50},
        {"sport therapist, modifier released", sport, false, overlapping, 100},
        {"sport therapist, slot elsewhere", sport, true, elsewhere, 100},
        {"physiotherapist's planned tile", physio, true, overlapping, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(EventAppointmentInput::shrunkSlot(kSlot, c.details, c.held, c.hovered).width(), c.width);
    }
    InputWorld w;
    w.globals.parallelCreateModifierHeld.setValue(true);
    // With the modifier held, the sport therapist's tile refuses the press, leaving it to the
    // booking of a parallel slot. No hovered slot has been set here. The physiotherapist's tile
    // takes the same press as usual.
    EXPECT_FALSE(w.input.press({50, 30}, {50, 30}, Qt::LeftButton, {}, kSlot, sport, kResizable, std::nullopt));
    EXPECT_TRUE(w.input.press({50, 30}, {50, 30}, Qt::LeftButton, {}, kSlot, physio, kResizable, std::nullopt));
}

} // namespace event_appointment_test
