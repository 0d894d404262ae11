// The quick view and the cancel drop zone on the calendar screen of the running program: Shift+click on a
// tile opens the prescription's appointments beside the calendar, the narrow layout shows them as a
// dialog, and a tile dragged onto "Absagen" is cancelled on the backend while "Abbrechen" leaves it.
// Pictured in tests/screenshots/ of the build.

#include <QTest>
#include <gtest/gtest.h>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/calendar/appointment_quick_view_dialog.h"
#include "app/ui/office/screens/calendar/appointment_quick_view_panel.h"
#include "app/ui/office/screens/calendar/calendar_drop_zone.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/office/screens/calendar/calendar_screens_registration.h"
#include "app/ui/office/screens/calendar/practice_week_view.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/event/appointment_drag_controller.h"
#include "tests/app/calendar/calendar_program_world.h"

using namespace Qt::StringLiterals;

namespace quick_view_program_test {

using calendar_test::CalendarProgramWorld;

// Tina Kraft with Erika Berg's prescription of 3 March (ten appointments prescribed, three booked this week,
// one of them cancelled); the calendar screen as its page factory builds it.
struct QuickViewProgram : CalendarProgramWorld {
    qint64 wednesday = 0;
    // Weak, because open() makes the screen a child of the root window and each test deletes it by
    // hand at its end; the pointer then turns null instead of dangling.
    QPointer<CalendarScreen> screen;

    // Writes the rows through the service client before the sign-in and builds the screen after
    // it. False when the sign-in, the start or the page factory fails; the tests stop there, since
    // screen would be null.
    bool open()
    {
        setUpPractice();
        const qint64 patient = insert(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Berg"}});
        const qint64 prescription =
            insert(u"prescription"_s, Row{{"patient_id", patient}, {"date", march(3).toUtc().toIso8601String().toStdString()},
                                          {"number_of_appointments", 10}, {"therapy_type", "physiotherapie"}});
        book(patient, prescription, march(24, 9), "completed");
        book(patient, prescription, march(25, 14), "canceledByOffice");
        wednesday = book(patient, prescription, march(26, 11), "planned");
        if (!signInAndStart())
            return false;
        screen = qobject_cast<CalendarScreen*>(createCalendarScreen(getIt(), CalendarRoute()));
        if (!screen)
            return false;
        screen->setParent(root.window());
        // setParent() neither sizes nor shows a widget, so the screen is given the window's whole
        // area, shown and raised above the page the program started with.
        screen->setGeometry(root.window()->rect());
        screen->show();
        screen->raise();
        settle(5);
        return true;
    }

    // Each appointment lasts 45 minutes, so one at 11:00 ends at 11:45 local time; both ends are
    // stored as UTC text. The result is the new row's id.
    qint64 book(qint64 patient, qint64 prescription, const DateTime& start, const char* status)
    {
        return insert(u"appointment"_s, Row{{"therapist_id", therapist}, {"patient_id", patient},
                                            {"prescription_id", prescription},
                                            {"start", start.toUtc().toIso8601String().toStdString()},
                                            {"end", start.add(std::chrono::minutes(45)).toUtc().toIso8601String().toStdString()},
                                            {"status", status}});
    }

    // Reads the table through the service client, past the program's own store, so the answer is
    // what was really stored. An id without a row gives an empty string, which matches no expected
    // status.
    QString statusOf(qint64 id)
    {
        const std::vector<Row> rows = await(service->from(u"appointment"_s).select().list());
        for (const Row& row : rows) {
            if (row["id"].get<qint64>() == id)
                return QString::fromStdString(row["status"].get<std::string>());
        }
        return {};
    }

    // The middle of Wednesday's 11:00 tile, in the day column.
    QPoint wednesdayTile(TimelineDayColumnBase** column) const
    {
        // The columns count from 0, so index 2 is Wednesday in a week beginning on Monday. The
        // caller gets the column too, because the point returned is in its coordinates.
        auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
        *column = week->timeline()->dayColumns().value(2);
        const double minute = week->heightPerMinute();
        // The tile is found from the time axis: with an opening hour of 8, 11:20 lies (11 − 8) ×
        // 60 + 20 = 200 minutes down, times the height of a minute. Twenty past is near the middle
        // of the 45-minute tile.
        const int firstHour = screen->viewModel().state().openingHour;
        return QPoint((*column)->width() / 2, int(((11 - firstHour) * 60 + 20) * minute));
    }

    // Takes the appointment from the calendar's event store, so it needs open() to have run.
    // Events without a payload are passed over; no match gives a default value, which the caller
    // catches by checking the id.
    AppointmentWithDetails wednesdayDetails() const
    {
        for (const AppointmentEvent& event : getIt().get<CalendarGlobals>().mainEventStore.eventsOnDay(march(26))) {
            if (event.payload && event.payload->appointment.id == wednesday)
                return *event.payload;
        }
        return {};
    }
};

TEST(CalendarQuickViewProgramTz, ShiftClickOpensThePanelAndTheNarrowLayoutTheDialog)
{
    QuickViewProgram world;
    ASSERT_TRUE(world.open());

    TimelineDayColumnBase* column = nullptr;
    const QPoint tile = world.wednesdayTile(&column);
    ASSERT_NE(column, nullptr);
    QTest::mouseClick(column, Qt::LeftButton, Qt::ShiftModifier, tile);
    world.settle(5);
    auto* panel = world.screen->findChild<AppointmentQuickViewPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->shownName(), u"Erika Berg"_s);
    // Three are booked and the office cancelled one, so 2 of 10 count, while the list still has
    // all three rows.
    EXPECT_EQ(panel->shownSummary(), u"Rezept vom 03.03.2025 · Physiotherapie · 2 von 10 Terminen"_s);
    EXPECT_EQ(panel->list()->rows().size(), 3u);
    const QWidget* area = panel->parentWidget();
    EXPECT_NEAR(panel->width(), area->width() * 0.4, 1.0);
    world.save(u"calendar_quick_view_panel.png"_s);

    // Escape closes it, the calendar stays.
    QTest::keyClick(panel, Qt::Key_Escape);
    world.settle(5);
    EXPECT_EQ(world.screen->findChild<AppointmentQuickViewPanel*>(), nullptr);

    // In the narrow layout the same click shows the dialog.
    world.root.resize(1000, 800);
    // The screen was placed by hand and has to be resized by hand as well; otherwise it would keep
    // its old width and the wide layout.
    world.screen->setGeometry(world.root.window()->rect());
    world.settle(5);
    ASSERT_TRUE(world.screen->isNarrowLayout());
    const QPoint narrowTile = world.wednesdayTile(&column);
    QTest::mouseClick(column, Qt::LeftButton, Qt::ShiftModifier, narrowTile);
    world.settle(5);
    const QList<DialogHost*> hosts = DialogHost::openHosts(world.root.window());
    ASSERT_EQ(hosts.size(), 1);
    auto* frame = qobject_cast<DialogAlertContent*>(hosts.last()->card());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), u"Termine des Rezepts"_s);
    EXPECT_EQ(world.screen->findChild<AppointmentQuickViewPanel*>(), nullptr);
    world.save(u"calendar_quick_view_dialog.png"_s);
    frame->outlinedButtons().value(0)->button()->click();
    world.settle(5);
    EXPECT_TRUE(DialogHost::openHosts(world.root.window()).isEmpty());
    // Deleting a child takes it out of its parent's list, so the window does not delete it again;
    // done here while the world it was built on still stands.
    delete world.screen;
}

TEST(CalendarQuickViewProgramTz, ATileDroppedOnAbsagenIsCancelled)
{
    QuickViewProgram world;
    ASSERT_TRUE(world.open());
    auto* zone = world.screen->findChild<CalendarCancelDropZone*>();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->geometry().bottom(), world.screen->rect().bottom()) << "pinned to the bottom edge";
    EXPECT_EQ(zone->width(), world.screen->width());

    // The calendar's views get their drag controller with the slot layer; here one drives the drag.
    CalendarGlobals& globals = getIt().get<CalendarGlobals>();
    AppointmentDragController drag(globals, world.scheduler);
    zone->attach(&drag);
    const AppointmentWithDetails details = world.wednesdayDetails();
    ASSERT_EQ(details.appointment.id, std::optional<qint64>(world.wednesday));

    struct Case {
        const char* name;
        CalendarDropZone* target;
        const char* want;
    };
    // The order matters: both cases drag the same appointment, and after the cancellation the
    // backend would no longer answer "planned" for the abort.
    const Case cases[] = {
        {"Abbrechen leaves it", zone->abortZone(), "planned"},
        {"Absagen cancels it", zone->cancelZone(), "canceledByPatient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF start = world.screen->mapToGlobal(QPointF(600, 300));
        drag.press(details, QRectF(560, 280, 120, 40), QPointF(600, 300), start, world.screen);
        // The press has to be held this long to become a drag. The next step gives the zones their
        // slide time and one frame more, so that they have arrived before the pointer moves over
        // them.
        world.scheduler.advance(AppointmentDragController::holdTime);
        world.scheduler.advance(CalendarDropZone::kSlideTime + TimedTransition::kFrame);
        // Right of the label, so that the picture shows it beside the dragged card.
        const QPointF over = c.target->mapToGlobal(QPointF(c.target->width() * 0.85, c.target->height() / 2.0));
        drag.move(over);
        world.scheduler.advance(CalendarDropZone::kColorTime + TimedTransition::kFrame);
        world.settle(2);
        if (c.target == zone->cancelZone())
            world.save(u"calendar_drop_zone.png"_s);
        drag.release(over);
        // The new status has to reach the backend before it is read back, so the program gets time
        // to run first.
        world.settle(10);
        EXPECT_EQ(world.statusOf(world.wednesday), QString::fromLatin1(c.want));
    }
    // The controller is a local that is destroyed before the world, so the zone lets go of it
    // first.
    zone->detach();
    delete world.screen;
}

} // namespace quick_view_program_test
