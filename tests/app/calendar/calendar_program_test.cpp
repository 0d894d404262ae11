// The week view in the running program: a practice with a therapist and two appointments this week, the
// program's own event store filled by its appointment service, and the week view built over it as the
// calendar tab builds it, pictured (tests/screenshots/ of the build); then the "Termine" tab itself: booking
// from a free slot, F4 and moving a tile.

#include <chrono>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <gtest/gtest.h>

#include "app/data/entities/calendar_day_note.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/shared/main/toast_widget.h"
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
#include "app/ui/office/screens/calendar/calendar_portrait_parts.h"
#include "app/ui/office/screens/calendar/calendar_side_bar.h"
#include "app/ui/office/screens/calendar/ghost_calendar_detector.h"
#include "app/ui/office/screens/calendar/mini_calendar.h"
#include "app/ui/shared/views/calendar/month_grid_calendar.h"
#include "app/ui/office/screens/calendar/slot_action_dialog.h"
#include "app/ui/shared/views/event/appointment_drag_controller.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/hints/one_time_hint.h"
#include "tests/app/calendar/calendar_program_world.h"
#include "tests/app/calendar/calendar_swipe.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

namespace {

DateTime march(int day, int hour = 0, int minute = 0)
{
    return DateTime::local(2025, 3, day, hour, minute);
}

struct CalendarProgram : calendar_test::CalendarProgramWorld {
    // Erika Berg on Wednesday at 9:00 and Thursday at 11:00; with `secondTherapist` also Ben Kurz.
    bool signInAndStart(bool secondTherapist = false)
    {
        setUpPractice();
        const qint64 patient = insert(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Berg"}});
        book(patient, march(26, 9), march(26, 9, 30));
        book(patient, march(27, 11), march(27, 12));
        if (secondTherapist)
            insert(u"therapist"_s,
                   Row{{"first_name", "Ben"}, {"last_name", "Kurz"}, {"color", 3}, {"roles", "sport_therapist"}});
        return CalendarProgramWorld::signInAndStart();
    }

    // The slot values of the patient selection on top; none when another page lies there.
    std::optional<PatientSelectionRouteArgs> patientSelectionOnTop() const
    {
        const std::optional<PageRouteInfo> top = router().top();
        if (!top || top->name != PatientSelectionRoute::kName || !top->argsAs<PatientSelectionRouteArgs>())
            return std::nullopt;
        return *top->argsAs<PatientSelectionRouteArgs>();
    }

    bool toastShown(const QString& message) const
    {
        for (ToastWidget* toast : root.window()->findChildren<ToastWidget*>()) {
            if (toast->content().message == message)
                return true;
        }
        return false;
    }

    // Carries Wednesday's 9:00 tile onto `target` at that time and lets it go there.
    void dragWednesdayNineTo(CalendarScreen* screen, TimelineDayColumnBase* target, int hour, int minute)
    {
        auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
        TimelineDayColumnBase* wednesday = week->timeline()->dayColumns()[2];
        const int opening = screen->viewModel().state().openingHour;
        const auto yAt = [&](int h, int m) { return int(((h - opening) * 60 + m) * week->heightPerMinute()); };
        QTest::mousePress(wednesday, Qt::LeftButton, {}, QPoint(wednesday->width() / 2, yAt(9, 10)));
        settle(6);
        const QPointF global = target->mapToGlobal(QPointF(target->width() / 2, yAt(hour, minute)));
        QMouseEvent move(QEvent::MouseMove, wednesday->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(wednesday, &move);
        settle(1);
        QMouseEvent release(QEvent::MouseButtonRelease, wednesday->mapFromGlobal(global), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(wednesday, &release);
        settle(5);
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
    // The day's title: its head marked as today's, over three divider lines.
    const auto dayHead = [&] {
        auto* view = qobject_cast<PracticeWeekView*>(screen->currentView());
        return view ? view->findChild<DayHead*>() : nullptr;
    };
    ASSERT_NE(dayHead(), nullptr);
    EXPECT_TRUE(dayHead()->isSelected());
    QWidget* title = dayHead()->parentWidget();
    while (title && title->findChildren<DividerColored*>(Qt::FindDirectChildrenOnly).isEmpty())
        title = title->parentWidget();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->findChildren<DividerColored*>(Qt::FindDirectChildrenOnly).size(), 3);
    world.save(u"calendar_day.png"_s);
    // The sidebar lets the page's themed background through below its buttons.
    const QImage picture = screen->grab().toImage();
    const QPoint belowButtons = screen->sideBar()->mapTo(screen, QPoint(4, screen->sideBar()->height() - 4));
    EXPECT_EQ(picture.pixelColor(belowButtons), ThemeHelpers::secondaryColor());

    QTest::mouseClick(screen->controlBar()->nextButton(), Qt::LeftButton);
    world.settle(5);
    EXPECT_EQ(screen->viewModel().state().selectedDate.day(), 27);
    // Thursday is selected but not today: its title is not marked.
    ASSERT_NE(dayHead(), nullptr);
    EXPECT_FALSE(dayHead()->isSelected());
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
    // Narrow but landscape: the bar keeps its labels and no longer offers the nine weeks; no sidebar.
    EXPECT_EQ(screen->controlBar()->modeButton(CalendarViewMode::weeks), nullptr);
    EXPECT_NE(screen->controlBar()->modeButton(CalendarViewMode::day), nullptr);
    EXPECT_FALSE(screen->sideBar()->isVisible());
    world.save(u"calendar_narrow.png"_s);
    delete screen;
}

namespace {

// Clicks the button with one of `labels` on the topmost dialog of the window; false when there is none.
bool clickInTopDialog(QWidget* window, const QStringList& labels)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(window);
    if (hosts.isEmpty() || !hosts.last()->card())
        return false;
    for (KitButton* button : hosts.last()->card()->findChildren<KitButton*>()) {
        if (labels.contains(button->text()) && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

} // namespace

// Signed in, the program opens on "Termine": the calendar. A right click on a free slot offers what to
// create there; "Freier Termin" stores a blocker and its tile appears in the week.
TEST(CalendarProgramTz, TheTermineTabBooksAFreeAppointmentFromAFreeSlot)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart());
    world.settle(5);

    auto* screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr) << "the Termine tab is the calendar";
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    CalendarGlobals& globals = getIt().get<CalendarGlobals>();
    ASSERT_EQ(globals.mainEventStore.eventsOnDay(march(26)).size(), 1);
    world.save(u"calendar_termine_tab.png"_s);

    // Wednesday 14:00 lies in Tina Kraft's hours and is free.
    const QList<TimelineDayColumnBase*> columns = week->timeline()->dayColumns();
    ASSERT_EQ(columns.size(), 5);
    TimelineDayColumnBase* wednesday = columns[2];
    const int opening = screen->viewModel().state().openingHour;
    const QPoint slot(wednesday->width() / 2, int(((14 - opening) * 60 + 5) * week->heightPerMinute()));
    QTest::mouseMove(wednesday, slot);
    world.settle(2);
    world.save(u"calendar_slot_hover.png"_s);
    QTest::mouseClick(wednesday, Qt::RightButton, {}, slot);
    world.settle(5);
    auto* chooser = world.root.window()->findChild<SlotActionDialogContent*>();
    ASSERT_NE(chooser, nullptr);
    world.save(u"calendar_slot_chooser.png"_s);
    ASSERT_NE(chooser->button(u"Freier Termin"_s), nullptr);
    chooser->button(u"Freier Termin"_s)->click();
    world.settle(5);

    // The label prompt: stored without a label.
    ASSERT_TRUE(clickInTopDialog(world.root.window(), {u"Erstellen"_s, u"Speichern"_s}));
    world.settle();
    ASSERT_TRUE(lumrik::test::runUntil([&] { return globals.mainEventStore.eventsOnDay(march(26)).size() == 2; }));
    bool blockerAtTwo = false;
    for (const AppointmentEvent& event : globals.mainEventStore.eventsOnDay(march(26))) {
        if (event.payload && event.payload->appointment.blocker)
            blockerAtTwo = event.payload->appointment.start.isAtSameMomentAs(march(26, 14));
    }
    EXPECT_TRUE(blockerAtTwo);
    world.settle(5);
    world.save(u"calendar_slot_blocker.png"_s);
}

// The program and its window go while the calendar shows an appointment months ahead: as the calendar goes
// it sets the shared appointment window back to today's months, which the day heads it shows hear of; they
// must not build anything into a window being torn down (that crashed the program on its way out).
TEST(CalendarProgramTz, TheCalendarMonthsAheadGoesWithTheWindow)
{
    const DateTime august6 = DateTime::local(2025, 8, 6);
    {
        CalendarProgram world;
        ASSERT_TRUE(world.signInAndStart());
        const qint64 patient = world.insert(u"patient"_s, Row{{"first_name", "Jana"}, {"last_name", "Sommer"}});
        world.book(patient, august6.add(std::chrono::hours(9)), august6.add(std::chrono::hours(10)));
        auto* screen = world.shown<CalendarScreen>();
        ASSERT_NE(screen, nullptr);
        screen->viewModel().jumpToDate(august6);
        world.settle(5);
        CalendarGlobals& globals = getIt().get<CalendarGlobals>();
        ASSERT_EQ(globals.mainEventStore.eventsOnDay(august6).size(), 1);
        ASSERT_TRUE(globals.mainEventStore.eventsOnDay(march(26)).isEmpty()) << "March lies outside August's window";
    } // the program and its window go here
}

// The calendar's two one-time hints over the running program: the quick view's introduction a newcomer meets
// first, the bulk status hint on its day head only after it, both away while another tab lies on top, and
// "Verstanden" on the day head's hint clears its day.
TEST(CalendarProgramTz, TheCalendarsHintsShowOneAtATimeAndOnlyOnTheirPage)
{
    CalendarProgram world;
    world.setUpPractice();
    ASSERT_TRUE(world.signInAndStartUnderIntro());
    auto* screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(calendar_test::waitForHint(world));
    ASSERT_EQ(OneTimeHint::current(), screen->quickViewHint());
    ASSERT_NE(screen->quickViewHint()->bubble(), nullptr);
    EXPECT_EQ(screen->quickViewHint()->resolvedSide(), HintBubbleSide::centerOfTarget);
    world.save(u"calendar_quick_view_intro.png"_s);

    // The bulk hint falls due while the introduction shows: it waits.
    CalendarGlobals& globals = getIt().get<CalendarGlobals>();
    globals.bulkStatusHintDay.setValue(march(25).toQDate());
    world.settle(2);
    EXPECT_EQ(OneTimeHint::current(), screen->quickViewHint());
    screen->quickViewHint()->bubble()->button()->click();
    world.settle(2);
    OneTimeHint* bulk = OneTimeHint::current();
    ASSERT_NE(bulk, nullptr);
    ASSERT_NE(bulk, screen->quickViewHint());
    ASSERT_NE(qobject_cast<DayHead*>(bulk->target()), nullptr);
    ASSERT_NE(bulk->bubble(), nullptr);
    EXPECT_EQ(bulk->bubble()->title(), u"Alle auf einmal"_s);
    // Below the head of Tuesday, the second day of the week.
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    TimelineDayColumnBase* tuesday = week->timeline()->dayColumns().value(1);
    ASSERT_NE(tuesday, nullptr);
    const QPoint head = bulk->target()->mapToGlobal(bulk->target()->rect().center());
    const QPoint column = tuesday->mapToGlobal(QPoint(0, 0));
    EXPECT_GE(head.x(), column.x());
    EXPECT_LT(head.x(), column.x() + tuesday->width());
    EXPECT_GT(bulk->bubble()->mapToGlobal(QPoint(0, 0)).y(), bulk->target()->mapToGlobal(QPoint(0, 0)).y());
    world.save(u"calendar_bulk_status_hint.png"_s);

    // Another tab on top: no bubble and no shade left over it; back on "Termine" only the bulk hint returns.
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    world.settle(2);
    EXPECT_EQ(OneTimeHint::current(), nullptr);
    ASSERT_TRUE(world.openTab(u"Termine"_s));
    world.settle(2);
    bulk = OneTimeHint::current();
    ASSERT_NE(bulk, nullptr);
    ASSERT_NE(qobject_cast<DayHead*>(bulk->target()), nullptr);

    bulk->bubble()->button()->click();
    world.settle(2);
    EXPECT_EQ(globals.bulkStatusHintDay.value(), std::nullopt);
    EXPECT_EQ(OneTimeHint::current(), nullptr);
}

// F4 from another tab opens the calendar on today, in the day view.
TEST(CalendarProgramTz, F4OpensTheCalendarOnTodayInTheDayView)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart());
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    QTest::keyClick(world.practiceApp(), Qt::Key_F4);
    world.settle();
    ASSERT_NE(world.scaffold(), nullptr);
    ASSERT_TRUE(lumrik::test::runUntil([&] { return !world.scaffold()->body()->switcher()->isAnimating(); }));
    auto* screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->viewModel().state().selectedViewMode, CalendarViewMode::day);
    EXPECT_EQ(screen->viewModel().state().selectedDate.dateOnly(), march(26));
    world.save(u"calendar_f4_day.png"_s);
}

// Dragging out a free stretch inside the therapist's hours opens the patient selection for that range.
TEST(CalendarProgramTz, DraggingOutAFreeRangeOpensThePatientSelection)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart());
    world.settle(5);
    auto* screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr);
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    TimelineDayColumnBase* wednesday = week->timeline()->dayColumns().value(2);
    ASSERT_NE(wednesday, nullptr);
    const CalendarState& state = screen->viewModel().state();
    const auto yAt = [&](int hour, int minute) {
        return int(((hour - state.openingHour) * 60 + minute + 2) * week->heightPerMinute());
    };
    const int x = wednesday->width() / 2;
    const int slot = state.slotLength;

    QTest::mousePress(wednesday, Qt::LeftButton, {}, QPoint(x, yAt(13, 0)));
    const QPoint to(x, yAt(15, 0));
    QMouseEvent move(QEvent::MouseMove, QPointF(to), wednesday->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(wednesday, &move);
    world.settle(1);
    world.save(u"calendar_drag_create.png"_s);
    QTest::mouseRelease(wednesday, Qt::LeftButton, {}, to);
    world.settle(5);

    const std::optional<PatientSelectionRouteArgs> args = world.patientSelectionOnTop();
    ASSERT_TRUE(args.has_value()) << "Patientenauswahl";
    EXPECT_EQ(args->preSelectedDateTime, std::optional<DateTime>(march(26, 13)));
    EXPECT_EQ(args->preSelectedDurationMinutes, std::optional<int>(2 * 60 + slot));
    EXPECT_EQ(args->preSelectedTherapistId, std::optional<qint64>(world.therapist));
}

// The nine weeks' days take slot input as the week does: a click on a free time of a block's day opens the
// patient selection for it.
TEST(CalendarProgramTz, AFreeClickInTheNineWeeksOpensThePatientSelection)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart());
    world.settle(5);
    auto* screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->controlBar()->modeButton(CalendarViewMode::weeks), Qt::LeftButton);
    world.settle(5);
    auto* nine = qobject_cast<PracticeMultiWeekView*>(screen->currentView());
    ASSERT_NE(nine, nullptr);
    PracticeWeekView* first = nine->blocks().value(0);
    ASSERT_NE(first, nullptr);
    TimelineDayColumnBase* wednesday = first->timeline()->dayColumns().value(2);
    ASSERT_NE(wednesday, nullptr);
    ASSERT_EQ(wednesday->date(), march(26));
    const int opening = screen->viewModel().state().openingHour;
    const QPoint slot(wednesday->width() / 2, int(((14 - opening) * 60 + 5) * first->heightPerMinute()));
    QTest::mouseMove(wednesday, slot);
    world.settle(2);
    world.save(u"calendar_nine_weeks_hover.png"_s);
    QTest::mouseClick(wednesday, Qt::LeftButton, {}, slot);
    world.settle(5);

    const std::optional<PatientSelectionRouteArgs> args = world.patientSelectionOnTop();
    ASSERT_TRUE(args.has_value()) << "Patientenauswahl";
    EXPECT_EQ(args->preSelectedDateTime, std::optional<DateTime>(march(26, 14)));
    EXPECT_EQ(args->preSelectedTherapistId, std::optional<qint64>(world.therapist));
}

// A tile held and dragged onto a time its therapist already has shows the conflict ghost there; dropping it
// changes nothing.
TEST(CalendarProgramTz, DraggingATileOntoATakenTimeShowsTheConflictAndChangesNothing)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart());
    world.settle(5);
    auto* screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr);
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    const QList<TimelineDayColumnBase*> columns = week->timeline()->dayColumns();
    ASSERT_EQ(columns.size(), 5);
    TimelineDayColumnBase* wednesday = columns[2];
    TimelineDayColumnBase* thursday = columns[3];
    const int opening = screen->viewModel().state().openingHour;
    const auto yAt = [&](int hour, int minute) { return int(((hour - opening) * 60 + minute) * week->heightPerMinute()); };

    // Wednesday 9:00 is held, then carried to Thursday 11:10, over Thursday's 11:00 appointment.
    const QPoint grab(wednesday->width() / 2, yAt(9, 10));
    QTest::mousePress(wednesday, Qt::LeftButton, {}, grab);
    world.settle(6);
    ASSERT_TRUE(screen->dragController()->dragging());
    const QPointF global = thursday->mapToGlobal(QPointF(thursday->width() / 2, yAt(11, 10)));
    QMouseEvent move(QEvent::MouseMove, wednesday->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(wednesday, &move);
    world.settle(1);
    const QList<SlotGhost> ghosts = screen->slotLayer()->ghostsFor(march(27));
    ASSERT_EQ(ghosts.size(), 1);
    EXPECT_EQ(ghosts[0].kind, SlotGhost::Kind::move);
    EXPECT_TRUE(ghosts[0].conflict);
    EXPECT_EQ(ghosts[0].start, march(27, 11));
    world.save(u"calendar_move_conflict.png"_s);
    // The conflict ghost lies over Thursday's tile, not hidden under it: its mark changes what the tile shows.
    const QRect mark(thursday->width() / 2 - 10, yAt(11, ghosts[0].durationMinutes / 2) - 10, 20, 20);
    const QImage withGhost = thursday->grab(mark).toImage();

    QMouseEvent release(QEvent::MouseButtonRelease, wednesday->mapFromGlobal(global), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(wednesday, &release);
    world.settle(5);
    EXPECT_FALSE(screen->dragController()->dragging());
    EXPECT_NE(thursday->grab(mark).toImage(), withGhost);
    CalendarGlobals& globals = getIt().get<CalendarGlobals>();
    ASSERT_EQ(globals.mainEventStore.eventsOnDay(march(26)).size(), 1);
    EXPECT_TRUE(globals.mainEventStore.eventsOnDay(march(26)).first().payload->appointment.start.isAtSameMomentAs(march(26, 9)));
    EXPECT_EQ(globals.mainEventStore.eventsOnDay(march(27)).size(), 1);
    EXPECT_TRUE(world.toastShown(u"Termin nicht verschoben: Tina Kraft hat zu dieser Zeit schon einen Termin."_s))
        << "the tile went back, and the user reads why";
}

// A tile let go after the therapist's working time goes back, and a toast says why.
TEST(CalendarProgramTz, ATileDroppedOutsideTheWorkingTimeGoesBackWithTheReason)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart());
    world.settle(5);
    auto* screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr);
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    // Tina works only until noon on Tuesdays.
    const std::vector<Row> tuesday = world.await(world.service->from(u"therapist_working_hours"_s)
                                                     .update(Row{{"end_time", "12:00:00"}})
                                                     .eq(u"therapist_id"_s, world.therapist)
                                                     .eq(u"weekday"_s, 1)
                                                     .list());
    ASSERT_EQ(tuesday.size(), 1u);
    world.settle(20);
    world.dragWednesdayNineTo(screen, week->timeline()->dayColumns()[1], 14, 10);
    EXPECT_TRUE(world.toastShown(u"Termin nicht verschoben: Tina Kraft hat zu dieser Zeit keine Arbeitszeit."_s));
    world.save(u"calendar_drop_refused.png"_s);
    CalendarGlobals& globals = getIt().get<CalendarGlobals>();
    ASSERT_EQ(globals.mainEventStore.eventsOnDay(march(26)).size(), 1);
    EXPECT_TRUE(globals.mainEventStore.eventsOnDay(march(26)).first().payload->appointment.start.isAtSameMomentAs(march(26, 9)));
    EXPECT_TRUE(globals.mainEventStore.eventsOnDay(march(25)).isEmpty());
}

// A day note shows in the week view's head of its day, readable beside the other days.
TEST(CalendarProgramTz, TheWeekViewShowsTheDayNoteInTheDaysHead)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart());
    CalendarDayNote note;
    note.officeId = world.office;
    note.date = march(27);
    note.note = u"Team-Besprechung 13 Uhr\nBitte Kaffee mitbringen"_s;
    world.await(getIt().get<UniversalEntityService>().addAll<CalendarDayNote>({note}));
    world.settle(10);
    auto* screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->viewModel().noteForDay(march(27)), std::optional<QString>(note.note));
    DayHead* thursday = nullptr;
    QStringList heads;
    for (DayHead* head : screen->findChildren<DayHead*>()) {
        heads << head->noteText() + (head->isVisible() ? u"(shown)"_s : u"(hidden)"_s);
        if (head->isVisible() && head->noteText() == u"Team-Besprechung 13 Uhr …"_s)
            thursday = head;
    }
    ASSERT_NE(thursday, nullptr) << "the note's first line in Thursday's head: " << heads.join(u" | "_s).toStdString();
    QWidget* line = thursday->findChild<QWidget*>(u"DayNoteLine"_s);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    const QRect shown = line->rect().translated(line->mapTo(screen, QPoint()));
    EXPECT_TRUE(screen->rect().contains(shown)) << "not cut off by the header band";
    // Heads with and without a note stand in one line: weekday and day circle at the same height.
    QSet<int> weekdayTops;
    QSet<int> circleTops;
    int shownHeads = 0;
    for (DayHead* head : screen->findChildren<DayHead*>()) {
        if (!head->isVisible())
            continue;
        ++shownHeads;
        auto* circle = head->findChild<DayCircle*>();
        auto* weekday = head->findChild<QLabel*>();
        ASSERT_NE(circle, nullptr);
        ASSERT_NE(weekday, nullptr);
        circleTops.insert(circle->mapTo(screen, QPoint()).y());
        weekdayTops.insert(weekday->mapTo(screen, QPoint()).y());
    }
    EXPECT_GE(shownHeads, 5);
    EXPECT_EQ(circleTops.size(), 1) << "day circles at " << circleTops.size() << " heights";
    EXPECT_EQ(weekdayTops.size(), 1) << "weekdays at " << weekdayTops.size() << " heights";
    world.save(u"calendar_week_day_note.png"_s);
}

// A window taller than wide: no sidebar, the therapists as chips under the compact control bar, and the
// floating toolbar once the calendar is scrolled away from its top.
TEST(CalendarProgramTz, PortraitWindowShowsChipsAndTheFloatingToolbar)
{
    CalendarProgram world;
    ASSERT_TRUE(world.signInAndStart(true));
    world.root.resize(760, 1000);
    world.settle(5);
    auto* screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isNarrowLayout());
    EXPECT_FALSE(screen->sideBar()->isVisible());
    ASSERT_TRUE(screen->therapistChips()->isVisible());
    EXPECT_EQ(screen->therapistChips()->chips().size(), 2);
    EXPECT_EQ(screen->controlBar()->modeButton(CalendarViewMode::weeks), nullptr);
    EXPECT_FALSE(screen->floatingToolbar()->isVisible());
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    week->timeline()->setVerticalOffset(120);
    world.settle(3);
    EXPECT_TRUE(screen->floatingToolbar()->isVisible());
    EXPECT_EQ(screen->floatingToolbar()->geometry().bottom() + 1, screen->height() - 4) << "slid into place";
    world.save(u"calendar_portrait.png"_s);
    week->timeline()->setVerticalOffset(3);
    world.settle(1);
    EXPECT_TRUE(screen->floatingToolbar()->isVisible()) << "sliding out";
    EXPECT_TRUE(screen->floatingToolbar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    world.settle(2);
    EXPECT_FALSE(screen->floatingToolbar()->isVisible()) << "within 4 px of the top";

    // The expand icon beside the title opens the mini calendar's panel, and closes it again.
    ASSERT_NE(screen->controlBar()->expandButton(), nullptr);
    QTest::mouseClick(screen->controlBar()->expandButton(), Qt::LeftButton);
    world.settle(1);
    auto* panel = screen->findChild<MiniCalendar*>(u"calendar_mini_panel"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_GT(screen->miniPanel()->shownHeight(), 0);
    EXPECT_LT(screen->miniPanel()->shownHeight(), CalendarMiniPanel::kHeight) << "still growing";
    world.settle(5);
    EXPECT_EQ(screen->miniPanel()->shownHeight(), CalendarMiniPanel::kHeight);
    EXPECT_DOUBLE_EQ(screen->controlBar()->expandTurns(), 0.5);
    world.save(u"calendar_portrait_mini_calendar.png"_s);
    QTest::mouseClick(screen->controlBar()->expandButton(), Qt::LeftButton);
    world.settle(5);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_DOUBLE_EQ(screen->controlBar()->expandTurns(), 0);

    // The title opens it as well; a quick upward swipe over the month closes it.
    QWidget* title = screen->controlBar()->titleWidget();
    QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, title->rect().center());
    world.settle(5);
    ASSERT_TRUE(panel->isVisible());
    const DateTime selectedBefore = screen->viewModel().state().selectedDate;
    QWidget* grid = panel->grid();
    const QPointF start = QRectF(grid->rect()).center();
    calendar_test::swipe(grid, start, QPointF(0, -80), 4, 20'000, world.clock);
    world.settle(5);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(screen->viewModel().state().topBarExpanded);
    EXPECT_TRUE(screen->viewModel().state().selectedDate.isAtSameMomentAs(selectedBefore)) << "the swipe picked no day";
    world.save(u"calendar_portrait_mini_calendar_closed.png"_s);
}
