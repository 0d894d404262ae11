// The week view in the running program: a practice with a therapist and two appointments this week, the
// program's own event store filled by its appointment service, and the week view built over it as the
// calendar tab will build it, pictured (tests/screenshots/ of the build).

#include <chrono>

#include <QImage>
#include <gtest/gtest.h>

#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/main/overlay_stack.h"
#include "app/ui/office/main/practice_app.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/office/screens/calendar/calendar_screens_registration.h"
#include "app/ui/office/screens/calendar/practice_multi_week_view.h"
#include "app/ui/shared/views/controls/direction_key_listener.h"
#include "app/ui/office/screens/calendar/calendar_view_model.h"
#include "app/ui/office/screens/calendar/day_head.h"
#include "app/ui/office/screens/calendar/practice_week_view.h"
#include "tests/app/calendar/calendar_program_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

namespace {

DateTime march(int day, int hour = 0, int minute = 0)
{
    return DateTime::local(2025, 3, day, hour, minute);
}

struct CalendarProgram : calendar_test::CalendarProgramWorld {
    // Erika Berg on Wednesday at 9:00 and Thursday at 11:00.
    bool signInAndStart()
    {
        setUpPractice();
        const qint64 patient = insert(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Berg"}});
        book(patient, march(26, 9), march(26, 9, 30));
        book(patient, march(27, 11), march(27, 12));
        return CalendarProgramWorld::signInAndStart();
    }

    void book(qint64 patient, const DateTime& start, const DateTime& end)
    {
        insert(u"appointment"_s, Row{{"therapist_id", therapist}, {"patient_id", patient},
                                     {"start", start.toUtc().toIso8601String().toStdString()},
                                     {"end", end.toUtc().toIso8601String().toStdString()}, {"status", "planned"}});
    }
};

} // namespace

TEST(CalendarProgramTz, TheWeekViewShowsTheProgramsAppointments)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart());

    getIt().get<AppointmentService>().resetCalendarEventWindowToDefault();
    world.settle();
    CalendarGlobals& globals = getIt().get<CalendarGlobals>();
    ASSERT_EQ(globals.mainEventStore.eventsOnDay(march(26)).size(), 1);
    ASSERT_EQ(globals.mainEventStore.eventsOnDay(march(27)).size(), 1);

    QStringList opened;
    PracticeWeekViewSettings settings;
    settings.focusedDate = march(26);
    settings.minDate = march(1);
    settings.maxDate = march(31);
    settings.clock = &world.clock;
    settings.scheduler = &world.scheduler;
    settings.openAppointment = [&](const AppointmentWithDetails& d) { opened << d.patient.lastName; };
    settings.paintHourLabel = [](QPainter& p, const QRectF& r, const DateTime& hour) { TimeLineElement::paint(p, r, hour, 1400); };
    settings.dayHeaderBuilder = [&](const DateTime& day) -> QWidget* {
        DayHeadOptions o;
        o.date = day;
        o.clock = &world.clock;
        o.scheduler = &world.scheduler;
        return new DayHead(o);
    };
    auto* week = new PracticeWeekView(settings, globals, nullptr, world.root.window());
    week->setGeometry(world.root.window()->rect());
    week->show();
    week->raise();
    world.settle(5);

    EXPECT_EQ(week->columnIdsFor(march(26)), QList<qint64>{world.therapist});
    EXPECT_TRUE(week->columnIdsFor(march(25)).isEmpty());

    // A click on the tile of Wednesday 9:00 opens it.
    const QList<TimelineDayColumnBase*> columns = week->timeline()->dayColumns();
    ASSERT_EQ(columns.size(), 5);
    TimelineDayColumnBase* wednesday = columns[2];
    const double y = (9 - 7) * 60 * week->heightPerMinute() + 10 * week->heightPerMinute();
    QTest::mouseClick(wednesday, Qt::LeftButton, {}, QPoint(wednesday->width() / 2, int(y)));
    EXPECT_EQ(opened, QStringList{u"Berg"_s});

    world.save(u"calendar_week_program.png"_s);
    delete week;
}

// The calendar's view model made from the program's services sees the practice's therapist, and a free slot
// opens the patient selection for that slot over the program's router.
TEST(CalendarProgramTz, TheViewModelFromTheProgramsServicesSeesTheTherapistAndBooksASlot)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart());

    auto context = std::make_shared<QPointer<QWidget>>(world.root.window());
    const std::shared_ptr<CalendarViewModel> viewModel = createCalendarViewModel(getIt(), context);
    viewModel->setDialogParent(world.root.window());
    world.settle(5);

    QStringList names;
    for (const Therapist& therapist : viewModel->state().selectedTherapists)
        names << therapist.lastName;
    EXPECT_EQ(names, QStringList{u"Kraft"_s});

    viewModel->openPatientSelectionForSlot(march(26, 14), viewModel->state().selectedTherapists.value(0), 45);
    world.settle();
    const std::optional<PageRouteInfo> top = world.router().top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->name, PatientSelectionRoute::kName);
    const auto* args = top->argsAs<PatientSelectionRouteArgs>();
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->preSelectedDurationMinutes, 45);
    EXPECT_EQ(args->preSelectedTherapistId, std::optional<qint64>(world.therapist));
    viewModel->dispose();
}

// The calendar screen built by its page factory over the running program: the week with the practice's
// appointment, then day and nine weeks through the control bar, and the narrow layout falling back from
// nine weeks to the week.
TEST(CalendarProgramTz, TheCalendarScreenShowsWeekDayAndNineWeeks)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart());

    QWidget* page = createCalendarScreen(getIt(), CalendarRoute());
    auto* screen = qobject_cast<CalendarScreen*>(page);
    ASSERT_NE(screen, nullptr);
    screen->setParent(world.root.window());
    screen->setGeometry(world.root.window()->rect());
    screen->show();
    screen->raise();
    world.settle(5);

    EXPECT_FALSE(screen->isNarrowLayout());
    EXPECT_EQ(screen->viewModel().state().selectedViewMode, CalendarViewMode::week);
    EXPECT_EQ(screen->controlBar()->titleText(), u"März 2025"_s);
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(week->columnIdsFor(march(26)), QList<qint64>{world.therapist});
    world.save(u"calendar_week.png"_s);

    QTest::mouseClick(screen->controlBar()->modeButton(CalendarViewMode::day), Qt::LeftButton);
    world.settle(5);
    EXPECT_EQ(screen->viewModel().state().selectedViewMode, CalendarViewMode::day);
    EXPECT_EQ(screen->controlBar()->titleText(), u"26. März 2025"_s);
    auto* day = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->timeline()->dayColumns().size(), 1);
    world.save(u"calendar_day.png"_s);

    QTest::mouseClick(screen->controlBar()->nextButton(), Qt::LeftButton);
    world.settle(5);
    EXPECT_EQ(screen->viewModel().state().selectedDate.day(), 27);
    // The arrow keys page as well.
    auto* arrows = screen->findChild<DirectionKeyListener*>();
    ASSERT_NE(arrows, nullptr);
    QTest::keyClick(arrows, Qt::Key_Right);
    world.settle(5);
    EXPECT_EQ(screen->viewModel().state().selectedDate.day(), 28);
    QTest::keyClick(arrows, Qt::Key_Left);
    world.settle(5);
    EXPECT_EQ(screen->viewModel().state().selectedDate.day(), 27);

    QTest::mouseClick(screen->controlBar()->modeButton(CalendarViewMode::weeks), Qt::LeftButton);
    world.settle(5);
    auto* nine = qobject_cast<PracticeMultiWeekView*>(screen->currentView());
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->blocks().size(), 9);
    world.save(u"calendar_nine_weeks.png"_s);

    world.root.resize(1000, 800);
    screen->setGeometry(world.root.window()->rect());
    world.settle(5);
    EXPECT_TRUE(screen->isNarrowLayout());
    EXPECT_EQ(screen->viewModel().state().selectedViewMode, CalendarViewMode::week);
    EXPECT_NE(qobject_cast<PracticeWeekView*>(screen->currentView()), nullptr);
    world.save(u"calendar_narrow.png"_s);
    delete screen;
}
