// The slot layer's pointer side over one day of two columns (a physiotherapist and a sport therapist):
// clicks, drag-creates, right clicks, the modifier's parallel booking, the dialogs of blocked slots and a
// dragged appointment's landing slot.
#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/screens/calendar/ghost_calendar_detector.h"
#include "tests/app/calendar/calendar_view_model_world.h"
#include "tests/app/scheduling/scheduling_fixtures.h"

using namespace Qt::StringLiterals;

namespace ghost_calendar_detector_input_test {

using calendar_test::FakeCalendarDialogs;
using scheduling_test::absence;
using scheduling_test::appointment;
using scheduling_test::at;
using scheduling_test::meeting;
using scheduling_test::therapist;
using scheduling_test::workingHour;

// 5 March 2025 is a Wednesday, so each time built here falls on a weekday that weekdays() gives
// working hours.
DateTime wed(int hour, int minute = 0)
{
    return DateTime::local(2025, 3, 5, hour, minute);
}

// 07:00 at y = 0, one pixel per minute, 15-minute slots; two columns of 100 px.
double yOf(int hour, int minute = 0)
{
    // The extra pixel puts the pointer just inside a slot instead of on its border: yOf(9) is 121,
    // within the 09:00 slot that spans 120 to 135. The formula must agree with the grid set up in
    // layer(), that is startHour 7 and one pixel per minute.
    return (hour - 7) * 60 + minute + 1;
}

// Builds a therapist who works 08:00 to 17:00 on day indexes 0 to 4. The roles matter to the
// parallel booking test, and the names come back in the recorded calls and the dialog texts.
TherapistWithDetails weekdays(qint64 id, const char* first, const char* last, const char* roles)
{
    TherapistWithDetails t = therapist(id, roles);
    t.therapist.firstName = QString::fromUtf8(first);
    t.therapist.lastName = QString::fromUtf8(last);
    for (int day = 0; day < 5; ++day)
        t.workingHours.push_back(workingHour(day, at(8), at(17)));
    return t;
}

class GhostCalendarDetectorInputTz : public testing::Test {
protected:
    // Both columns start with a 30-minute appointment at 10:00. Anna Berg (id 1) owns the left
    // column, x below 100, and Ben Kurz (id 2) the right one. The remaining slots between 08:00
    // and 17:00 are free unless a test adds something.
    GhostCalendarDetectorInputTz()
    {
        therapists = {weekdays(1, "Anna", "Berg", "physiotherapist"), weekdays(2, "Ben", "Kurz", "sport_therapist")};
        appointments = {appointment(1, 10, 1, wed(10), 30), appointment(2, 11, 2, wed(10), 30)};
    }

    // Creates the detector on first use and then returns the same one, because a gesture spans
    // several events and its state has to survive from press to release. The callbacks turn each
    // outcome into a line of text in calls, and the hooks stand in for the calendar view around
    // the layer.
    GhostCalendarDetector& layer()
    {
        if (layer_)
            return *layer_;
        GhostCalendarDetector::Callbacks c;
        c.onCreateAppointment = [this](const DateTime& s, const Therapist& t, int m) { record(u"create"_s, s, t, m); };
        c.onCreateBlocker = [this](const DateTime& s, const Therapist& t, int m) { record(u"blocker"_s, s, t, m); };
        c.onCreateAbsence = [this](const DateTime& s, const DateTime& e, const Therapist& t) {
            // The start is written as a bare hour and the end as HH:MM cut out of the date's text
            // form, which gives "absence 9–09:45 Anna Berg" for 09:00 to 09:45.
            calls << u"absence %1–%2 %3"_s.arg(s.hour()).arg(e.toString().mid(11, 5)).arg(t.formattedName());
        };
        c.onReschedule = [this](const AppointmentWithDetails& a, const DateTime& s, const Therapist& t) {
            // A move carries no duration, so the line ends in a fixed 0, as in "move 1 10:15 Anna
            // Berg 0".
            record(u"move %1"_s.arg(a.appointment.id.value_or(0)), s, t, 0);
        };
        c.onOpenWorkingHours = [this](const Therapist& t) { calls << u"hours "_s + t.formattedName(); };
        c.onManageMeetings = [this] { calls << u"meetings"_s; };
        c.onBlocked = [this](const QString& text) { calls << u"toast "_s + text; };
        GhostCalendarDetector::Hooks h;
        // Rebuilds the day from the fixture's vectors on each call and ignores its arguments. A
        // test can therefore add absences, meetings or appointments at any point, even after the
        // layer exists, and the next day handed out contains them.
        h.dayFor = [this](const DateTime&, const QSizeF&) -> std::optional<SlotLayerDay> {
            SlotLayerDay day;
            day.width = 200;
            day.grid = {.date = wed(0), .minuteHeight = 1.0, .startHour = 7, .slotMinutes = 15};
            day.rules.date = wed(0);
            // This is where the 45 in the expected calls comes from: a plain click at 09:00
            // proposes 09:00 to 09:45.
            day.rules.defaultDurationMinutes = 45;
            // The loop variable has to be a reference, since the day keeps raw pointers to the
            // elements of therapists. Changing an element in place is fine, but growing the vector
            // while such a day is in use would leave the pointers dangling.
            for (const TherapistWithDetails& t : therapists)
                day.rules.therapists.push_back(&t);
            for (const Appointment& a : appointments) {
                // Appointments, unlike therapists, are copied into shared objects, so a day handed
                // out earlier does not follow later edits of the vector.
                auto d = std::make_shared<AppointmentWithDetails>();
                d->appointment = a;
                day.rules.appointments.push_back(d);
            }
            return day;
        };
        // Any global point hits this one day, and global and local coordinates coincide. The
        // height of 1020 px is 17 hours at 60 px, so the day runs from 07:00 to midnight.
        h.dayAt = [](const QPointF& global) -> std::optional<SlotLayerHit> {
            return SlotLayerHit{wed(0), global, QSizeF(200, 1020)};
        };
        // Reads the flag at call time, so a test switches the modifier by setting the member
        // instead of faking keyboard state.
        h.modifierPressed = [this] { return modifier; };
        // The fixture keeps its own pointer to dialogs, through which tests script the answers and
        // read what was shown.
        layer_ = std::make_unique<GhostCalendarDetector>(globals, dialogs, std::move(c), std::move(h));
        return *layer_;
    }

    // Writes one line in the form "create 09:00 Anna Berg 45". The first arg call fills the three
    // texts in a single pass, so a percent sign inside a name could not be taken for a
    // placeholder, and the second fills in the minutes.
    void record(const QString& what, const DateTime& start, const Therapist& t, int minutes)
    {
        calls << u"%1 %2 %3 %4"_s.arg(what, start.toString().mid(11, 5), t.formattedName()).arg(minutes);
    }

    // Delivers one mouse event straight to the layer, with the same point as local and global
    // position, and returns whether the layer took it. No widget or window is involved.
    bool send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF at)
    {
        QMouseEvent event(type, at, at, button, buttons, Qt::NoModifier);
        const bool taken = layer().pointerEvent(&event, wed(0), QSizeF(200, 1020));
        // Runs events that are already posted, so that anything the layer defers to the event loop
        // has happened before the caller looks at calls.
        QCoreApplication::processEvents();
        return taken;
    }
    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        // As in real Qt events, the pressed button is part of the held buttons on press and gone
        // from them on release.
        send(QEvent::MouseButtonPress, button, button, at);
        send(QEvent::MouseButtonRelease, button, Qt::NoButton, at);
    }
    void drag(QPointF from, QPointF to)
    {
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        // A move has no causing button; the held left button in the buttons argument is what marks
        // it as a drag rather than a hover. One jump to the target stands for the whole movement.
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    }

    CalendarGlobals globals;
    std::shared_ptr<FakeCalendarDialogs> dialogs = std::make_shared<FakeCalendarDialogs>();
    std::vector<TherapistWithDetails> therapists;
    std::vector<Appointment> appointments;
    // Setting this notifies nobody; the layer asks for it through the modifierPressed hook, and a
    // test announces the change with modifierChanged().
    bool modifier = false;
    QStringList calls;
    // Declared last so that it is destroyed first: its callbacks and hooks capture the fixture and
    // use the members above.
    std::unique_ptr<GhostCalendarDetector> layer_;
};

TEST_F(GhostCalendarDetectorInputTz, ClicksAndDragCreates)
{
    // Without a toY the case is a plain click, and an empty call means that nothing may be
    // created.
    struct Case {
        const char* name;
        double fromY;
        std::optional<double> toY;
        QString call;
    };
    // The length reaches to the end of the slot under the pointer but not below the default. At
    // 09:30 that end is 09:45, which gives 45 minutes; at 09:45 it is 10:00, which gives 60.
    // Dragging on to 12:00 also gives 60, because Anna's appointment begins at 10:00.
    const Case cases[] = {
        {"a free click", yOf(9), std::nullopt, u"create 09:00 Anna Berg 45"_s},
        {"dragging up: the default length", yOf(9), yOf(8), u"create 09:00 Anna Berg 45"_s},
        {"dragging down to 09:30", yOf(9), yOf(9, 30), u"create 09:00 Anna Berg 45"_s},
        {"dragging down to 09:45", yOf(9), yOf(9, 45), u"create 09:00 Anna Berg 60"_s},
        {"past the next appointment: stops at its start", yOf(9), yOf(12), u"create 09:00 Anna Berg 60"_s},
        // The ghost never gets shorter than the default; that length runs into 10:00, so the slot is taken.
        {"right before the next appointment", yOf(9, 30), yOf(12), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        if (c.toY)
            drag({50, c.fromY}, {50, *c.toY});
        else
            click({50, c.fromY});
        EXPECT_EQ(calls, c.call.isEmpty() ? QStringList{} : QStringList{c.call});
        // After the release a hover ghost may remain, but no create ghost. The emptiness check
        // comes first because front() needs an element.
        EXPECT_TRUE(layer().ghostsFor(wed(0)).isEmpty() || layer().ghostsFor(wed(0)).front().kind == SlotGhost::Kind::hover);
    }
}

TEST_F(GhostCalendarDetectorInputTz, DragCreateShowsItsGhostWhileMoving)
{
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {50, yOf(9)});
    EXPECT_TRUE(layer().ghostsFor(wed(0)).isEmpty()) << "armed, not moved";
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {50, yOf(9, 30)});
    const QList<SlotGhost> ghosts = layer().ghostsFor(wed(0));
    ASSERT_EQ(ghosts.size(), 1);
    EXPECT_EQ(ghosts[0].kind, SlotGhost::Kind::create);
    EXPECT_EQ(ghosts[0].start, wed(9));
    // The pointer is in the 09:30 slot, whose end at 09:45 matches the 45-minute default.
    EXPECT_EQ(ghosts[0].durationMinutes, 45);
    EXPECT_EQ(layer().cursor(), Qt::SizeVerCursor);
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {50, yOf(9)});
    EXPECT_EQ(layer().ghostsFor(wed(0)).size(), 1) << "back on the anchor it stays a drag-create";
}

TEST_F(GhostCalendarDetectorInputTz, RightClickOpensTheChooserOnFreeSlotsOnly)
{
    struct Case {
        const char* name;
        std::optional<SlotCreateAction> answer;
        QStringList calls;
    };
    const Case cases[] = {
        {"Patiententermin", SlotCreateAction::patientAppointment, {u"create 09:00 Anna Berg 45"_s}},
        {"Freier Termin", SlotCreateAction::blocker, {u"blocker 09:00 Anna Berg 45"_s}},
        {"Abwesenheit", SlotCreateAction::absence, {u"absence 9–09:45 Anna Berg"_s}},
        {"Abbrechen", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        dialogs->shown.clear();
        // One scripted answer per case, where nullopt stands for a cancelled chooser.
        dialogs->slotActionAnswers = {c.answer};
        click({50, yOf(9)}, Qt::RightButton);
        // The chooser's heading is the same in each case, since the slot is settled before the
        // answer is known: 09:00 plus the default 45 minutes.
        EXPECT_EQ(dialogs->shown, QStringList{u"chooser: Anna Berg · 05.03.2025, 09:00 – 09:45 Uhr"_s});
        EXPECT_EQ(calls, c.calls);
    }
    // Only shown needs clearing here, because the cancelled case just before left calls empty.
    dialogs->shown.clear();
    click({50, yOf(10)}, Qt::RightButton);
    EXPECT_TRUE(dialogs->shown.isEmpty()) << "occupied: nothing";
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(GhostCalendarDetectorInputTz, ModifierOverAnOccupiedSlotBooksInParallelWhereAllowed)
{
    modifier = true;
    // The global flag follows from this notification, so it has to come after the member is set.
    layer().modifierChanged();
    EXPECT_TRUE(globals.parallelCreateModifierHeld.value());
    send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {150, yOf(10)});
    QList<SlotGhost> ghosts = layer().ghostsFor(wed(0));
    ASSERT_EQ(ghosts.size(), 1);
    EXPECT_TRUE(ghosts[0].parallelHalf);
    EXPECT_FALSE(ghosts[0].reason.has_value());
    // Stops the test here if there is no hover slot, as the next line dereferences it.
    ASSERT_TRUE(globals.parallelHoverSlot.value().has_value());
    EXPECT_EQ(globals.parallelHoverSlot.value()->therapistId, 2);

    // With the modifier held, even a left click goes through the chooser, whereas a left click on
    // a free slot creates directly.
    dialogs->slotActionAnswers = {SlotCreateAction::patientAppointment};
    click({150, yOf(10)});
    EXPECT_EQ(dialogs->shown, QStringList{u"chooser: Ben Kurz · 05.03.2025, 10:00 – 10:45 Uhr"_s});
    EXPECT_EQ(calls, QStringList{u"create 10:00 Ben Kurz 45"_s});

    // The physiotherapist's appointment allows no parallel booking: the slot stays taken.
    dialogs->shown.clear();
    calls.clear();
    // Moving from Ben's column to Anna's has to withdraw the parallel slot published for Ben, not
    // merely show a different ghost.
    send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {50, yOf(10)});
    EXPECT_EQ(layer().ghostsFor(wed(0)).front().reason, u"Belegt"_s);
    EXPECT_EQ(layer().cursor(), Qt::ForbiddenCursor);
    EXPECT_FALSE(globals.parallelHoverSlot.value().has_value());
    click({50, yOf(10)});
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_TRUE(calls.isEmpty());

    layer().pointerLeft();
    EXPECT_TRUE(layer().ghostsFor(wed(0)).isEmpty());
}

TEST_F(GhostCalendarDetectorInputTz, BlockedSlotsExplainThemselves)
{
    therapists[0].absences.push_back(absence(wed(14), wed(15)));
    therapists[0].meetings.push_back(meeting(2, at(12), at(13)));
    therapists[0].meetings.back().createdAt = DateTime::local(2025, 1, 1);
    struct Case {
        const char* name;
        double y;
        bool confirm;
        std::optional<MeetingSlotChoice> meetingChoice;
        QStringList shown;
        QStringList calls;
    };
    const QString outside = u"confirm: Keine Arbeitszeit | Anna Berg hat zu dieser Zeit keine Arbeitszeit. Möchtest du trotzdem einen Termin erstellen?"_s;
    // The working hours end at 17:00, so the 17:00 slot is the first one outside them. Missing
    // hours can be overruled by a confirmation and a meeting by a choice, while an absence gives
    // only a toast and no dialog.
    const Case cases[] = {
        {"outside the hours, confirmed", yOf(17), true, std::nullopt, {outside}, {u"create 17:00 Anna Berg 45"_s}},
        {"outside the hours, cancelled", yOf(17), false, std::nullopt, {outside}, {}},
        {"absence", yOf(14), false, std::nullopt, {},
         {u"toast Während Urlaub oder Krankheit kann kein Termin angelegt werden."_s}},
        {"meeting: create anyway", yOf(12), false, MeetingSlotChoice::createAnyway, {u"meeting: Teamsitzung"_s},
         {u"create 12:00 Anna Berg 45"_s}},
        {"meeting: manage", yOf(12), false, MeetingSlotChoice::manageMeetings, {u"meeting: Teamsitzung"_s}, {u"meetings"_s}},
        {"meeting: cancelled", yOf(12), false, std::nullopt, {u"meeting: Teamsitzung"_s}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        dialogs->shown.clear();
        // Both answer lists are replaced for each case, whether or not its dialog appears, so an
        // unused answer cannot leak into the next case.
        dialogs->confirmAnswers = {c.confirm};
        dialogs->meetingAnswers = {c.meetingChoice};
        click({50, c.y});
        EXPECT_EQ(dialogs->shown, c.shown);
        EXPECT_EQ(calls, c.calls);
    }
    send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {50, yOf(14)});
    EXPECT_EQ(layer().cursor(), Qt::ForbiddenCursor) << "over an absence";
}

// A therapist with no hours at all is treated differently from a click outside existing hours:
// confirming opens the working hours and creates no appointment, although 09:00 would otherwise be
// free.
TEST_F(GhostCalendarDetectorInputTz, TherapistWithoutHoursIsSentToThem)
{
    therapists[0].workingHours.clear();
    dialogs->confirmAnswers = {true};
    click({50, yOf(9)});
    EXPECT_EQ(dialogs->shown, QStringList{u"confirm: Noch keine Arbeitszeiten | Für Anna Berg müssen erst Arbeitszeiten "
                                           u"angelegt werden, bevor Termine geplant werden können."_s});
    EXPECT_EQ(calls, QStringList{u"hours Anna Berg"_s});
}

TEST_F(GhostCalendarDetectorInputTz, DraggedAppointmentLandsWhereItMayOnly)
{
    appointments.push_back(appointment(3, 12, 2, wed(14), 30));
    AppointmentWithDetails moved;
    // A copy, so the original 10:00 appointment stays in the day while it is dragged. The first
    // case depends on this: 10:15 to 10:45 overlaps the old 10:00 to 10:30, and that must not
    // count as a conflict with itself.
    moved.appointment = appointments[0]; // Anna Berg's 10:00, patient 10
    moved.therapist = therapists[0].therapist;
    // Grabbed 20 px below the tile's top: the tile's top decides the time.
    globals.appointmentDragGrabOffset.setValue(QPointF(30, 20));
    struct Case {
        const char* name;
        QPointF pointer;
        bool conflict;
        QStringList calls;
    };
    // In the first case the pointer is at y = 216. Less the 20 px grab offset that is 196, or
    // 10:16, which snaps to 10:15; without the offset it would be 10:36 and land at 10:30.
    const Case cases[] = {
        {"its own former range", {50, yOf(10, 15) + 20}, false, {u"move 1 10:15 Anna Berg 0"_s}},
        {"the other column", {150, yOf(11) + 20}, false, {u"move 1 11:00 Ben Kurz 0"_s}},
        // A refused drop says why.
        {"onto another appointment", {150, yOf(10) + 20}, true,
         {u"toast Termin nicht verschoben: Ben Kurz hat zu dieser Zeit schon einen Termin."_s}},
        {"outside the hours", {50, yOf(17) + 20}, true,
         {u"toast Termin nicht verschoben: Anna Berg hat zu dieser Zeit keine Arbeitszeit."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        layer().dragMoved(moved, c.pointer);
        const QList<SlotGhost> ghosts = layer().ghostsFor(wed(0));
        ASSERT_EQ(ghosts.size(), 1);
        EXPECT_EQ(ghosts[0].kind, SlotGhost::Kind::move);
        EXPECT_EQ(ghosts[0].conflict, c.conflict);
        // The controller ends the drag, and with it the grab offset, before the drop.
        globals.appointmentDragGrabOffset.setValue(QPointF());
        layer().dragLeft();
        // The global offset is already zero and the drag has left, yet the landing time must match
        // the last ghost, so the layer has to remember the offset from dragMoved(). The return
        // value tells whether the move was accepted.
        EXPECT_EQ(layer().dropped(moved, c.pointer), !c.conflict);
        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(layer().ghostsFor(wed(0)).isEmpty());
        // Restores the offset for the next case, which begins a new drag with the same grab point.
        globals.appointmentDragGrabOffset.setValue(QPointF(30, 20));
    }
}

} // namespace ghost_calendar_detector_input_test
