// The planner page over the real view model and the embedded backend: the control bars by plan count, the
// actions and the questions before creating, where the page goes afterwards, the waitlist entry, leaving,
// the availability pill, the cover, and the calendar's clicks, hover repaints, drags and edge resizes.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

#include "app/data/entities/waitlist_entry.h"
#include "app/ui/office/screens/appointments/planner/add_appointment_finder_screen.h"
#include "app/ui/office/screens/appointments/planner/finder_drop_zones.h"
#include "app/ui/office/screens/appointments/planner/finder_plan_control_bar.h"
#include "app/ui/office/screens/appointments/planner/finder_prescription_switch_dialog.h"
#include "app/ui/office/screens/appointments/planner/multi_week_view.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "tests/app/appointments/planner_world.h"
#include "tests/app/views/kit_support.h"

using namespace planner_test;
using lumrik::test::KitWindow;
using Choice = AddAppointmentFinderScreen::SuggestionChoice;

namespace {

// The real screen and view model with the dialogs and the navigation replaced by lambdas. Every
// question is written to asked and every move to navigation, while takeOver, choice, confirmDelete
// and discard supply the answers. The lambdas read these fields when they are called, so a test
// can change an answer between two questions.
struct ScreenWorld : PlannerWorld {
    KitWindow window{1400, 900};
    std::shared_ptr<AddAppointmentViewModel> vm;
    AddAppointmentFinderScreen* screen = nullptr;
    // Route names from the bottom of the stack to the top. handleCreate() looks here for the page
    // to return to.
    QStringList stack{u"MainScaffold"_s, u"AddAppointmentFinderRoute"_s};
    QStringList navigation;
    QStringList asked;
    bool takeOver = false;
    // Empty means the dialog was closed without an answer, which is not the same value as
    // Choice::cancel.
    std::optional<Choice> choice;
    bool confirmDelete = false;
    bool discard = false;

    // Builds the view model and then the screen, and returns when both have come to rest. Plans do
    // not exist yet at that point: they appear only after deliver() has supplied prescriptions.
    AddAppointmentFinderScreen& open(AddAppointmentViewModel::Arguments args = {}, AddAppointmentFinderScreen::Options options = {})
    {
        // Arguments without a patient get Mia, so most tests can call open() with nothing.
        if (!args.selectedPatient.patient.id)
            args.selectedPatient = miaWithDetails();
        vm = std::make_shared<AddAppointmentViewModel>(dependencies(), std::move(args));
        AddAppointmentFinderScreen::Dependencies deps;
        deps.toasts = toasts;
        deps.clock = &clock;
        // The prompts answer without suspending, so the code after a question runs on in the same
        // step.
        deps.prompts.takeOverSuggestions = [this](QWidget*, qsizetype pending) -> QCoro::Task<bool> {
            asked << u"take over %1"_s.arg(pending);
            co_return takeOver;
        };
        deps.prompts.openSuggestions = [this](QWidget*, qsizetype selected, qsizetype pending)
            -> QCoro::Task<std::optional<Choice>> {
            asked << u"open %1/%2"_s.arg(selected).arg(pending);
            co_return choice;
        };
        deps.prompts.deleteWaitlistEntry = [this](QWidget*, QString message) -> QCoro::Task<bool> {
            asked << message;
            co_return confirmDelete;
        };
        deps.prompts.discardChanges = [this](QWidget*) -> QCoro::Task<bool> {
            asked << u"discard"_s;
            co_return discard;
        };
        deps.navigation.stackNames = [this] { return stack; };
        deps.navigation.popUntil = [this](const QString& name) { navigation << u"until "_s + name; };
        deps.navigation.popToRoot = [this] { navigation << u"root"_s; };
        deps.navigation.pop = [this] { navigation << u"pop"_s; };
        screen = window.add(new AddAppointmentFinderScreen(vm, options, std::move(deps)));
        window.show();
        // Two kinds of settling in this order: first the world's scheduler finishes the loading,
        // then the window handles the Qt events that the new state caused.
        settle();
        KitWindow::settle();
        return *screen;
    }

    // The screen goes first, because it uses the view model and points to the world's clock.
    // Deleting a child widget also removes it from its parent, so the window does not delete it
    // again. The last settle() lets remaining work finish while the world's members still exist.
    ~ScreenWorld()
    {
        delete screen;
        vm.reset();
        settle();
    }

    // 20 weeks of free time for one physiotherapy prescription of six, 45 minutes a slot, no suggestions
    // in the way (without any for its six appointments the search would widen to 60 weeks).
    AddAppointmentFinderScreen& openFreeCalendar()
    {
        // Set before open(), so that no search can already have offered suggestions.
        finder->suggestionsPerTherapist[*anna.id] = 0;
        AddAppointmentViewModel::Arguments args;
        args.initialShowWeeks = 20;
        AddAppointmentFinderScreen& opened = open(args);
        deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6)});
        vm->selectDuration(45);
        settle();
        KitWindow::settle();
        return opened;
    }

    const AddAppointmentState& state() const { return vm->state(); }

    QStringList toastTexts() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }

    // Drives one of the screen's coroutines to its end in virtual time, at most 40 steps of 100
    // ms, or four seconds. A coroutine that hangs fails the expectation at the end instead of
    // blocking the test run.
    void runScreen(QCoro::Task<void> task)
    {
        bool done = false;
        // The lambda captures nothing and takes the task and the flag as parameters: parameters
        // are kept in the coroutine's frame, while captures would live in the lambda object.
        auto wrapper = [](QCoro::Task<void> t, bool& flag) -> QCoro::Task<void> {
            co_await t;
            flag = true;
        };
        QCoro::Task<void> running = wrapper(std::move(task), done);
        for (int i = 0; i < 40 && !done; ++i)
            pass(std::chrono::milliseconds(100));
        EXPECT_TRUE(done);
    }

    // A prescription of Mia's stored in the practice, as the live list delivers it.
    PrescriptionWithDetails storedPrescription(const QString& therapyType, int appointments)
    {
        PrescriptionWithDetails details = PlannerWorld::prescription(0, therapyType, appointments);
        // Without an id the backend assigns one, and added() returns the row that carries it.
        // Patient and practice are filled in so that the stored row belongs to Mia.
        details.prescription.id.reset();
        details.prescription.patientId = *mia.id;
        details.prescription.officeId = officeA;
        details.prescription = added(details.prescription);
        return details;
    }

    // Counts from the Monday of next week, so dayOffset 0 is a Monday and 3 a Thursday.
    DateTimeRange nextWeekSlot(int dayOffset, int hour, int minutes = 30) const
    {
        const DateTime now = DateTime::now(clock).toLocal();
        // Goes back to this week's Monday and adds seven days: on Wednesday the 25th that is 25 -
        // 2 + 7 = 30. The day can exceed the length of the month, so this relies on
        // DateTime::local() carrying it over into the next one.
        const DateTime monday = DateTime::local(now.year(), now.month(), now.day() - (now.weekday() - 1) + 7 + dayOffset, hour);
        return DateTimeRange{monday, monday.add(std::chrono::minutes(minutes))};
    }
};

} // namespace

TEST(PlannerScreen, BarsByPlanCount)
{
    ScreenWorld world;
    Therapist sport = world.addNamedTherapist(u"Sven"_s, u"Sport"_s, u"sport_therapist"_s);
    Therapist healer = world.addNamedTherapist(u"Hanna"_s, u"Heil"_s, u"heilpraktiker"_s);
    // Sent before the screen opens, so the therapists for all therapy types used below are known
    // when the prescriptions arrive.
    world.therapists.add({PlannerWorld::withHours(world.anna), PlannerWorld::withHours(sport), PlannerWorld::withHours(healer)});
    AddAppointmentFinderScreen& screen = world.open();
    // No plan: one bar without header.
    ASSERT_EQ(screen.controlBars().size(), 1);
    EXPECT_FALSE(screen.controlBars()[0]->hasHeader());
    EXPECT_EQ(screen.title(), u"Termine Mia Zorn"_s);
    EXPECT_TRUE(screen.pairingRow()->isHidden());

    // One plan: a header, but nothing to move or activate, no pairing.
    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6)});
    KitWindow::settle();
    ASSERT_EQ(screen.controlBars().size(), 1);
    FinderPlanControlBar* only = screen.controlBars()[0];
    EXPECT_EQ(only->headerText(), u"Physiotherapie · vom 22.10.2023"_s);
    EXPECT_EQ(only->openText(), u"6 offen"_s);
    EXPECT_TRUE(only->buttonTooltips().isEmpty());
    EXPECT_FALSE(only->isHeaderTappable());
    EXPECT_TRUE(screen.pairingRow()->isHidden());
    EXPECT_EQ(screen.title(), u"Termine für Mia Zorn für das Rezept vom 22.10.2023"_s);

    // Three plans: the first can only move down, the last only up; the row shows.
    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6), PlannerWorld::prescription(12, u"physiotherapie"_s, 4, {}, 5),
                   PlannerWorld::prescription(13, u"sporttherapie"_s, 4), PlannerWorld::prescription(14, u"heilpraktiker"_s, 3)});
    KitWindow::settle();
    // Four prescriptions give three plans, because the two for physiotherapy share one: number 11
    // is planned and number 12 waits behind the switch button as the "1 weitere".
    ASSERT_EQ(screen.controlBars().size(), 3);
    EXPECT_EQ(screen.controlBars()[0]->buttonTooltips(),
              (QStringList{u"Dieses Rezept später planen"_s,
                           u"Anderes Physiotherapie-Rezept planen (1 weitere mit offenen Terminen)"_s}));
    EXPECT_EQ(screen.controlBars()[1]->buttonTooltips(),
              (QStringList{u"Dieses Rezept zuerst planen"_s, u"Dieses Rezept später planen"_s}));
    EXPECT_EQ(screen.controlBars()[2]->buttonTooltips(), QStringList{u"Dieses Rezept zuerst planen"_s});
    EXPECT_TRUE(screen.controlBars()[2]->isHeaderTappable());
    EXPECT_FALSE(screen.pairingRow()->isHidden());

    // A change in an inactive bar makes its plan the active one first.
    ASSERT_EQ(world.state().activePlanIndex, 0);
    // Calls the bar's callback directly, as its amount picker would. The index was 0 before, so
    // bar 1 is an inactive one.
    screen.controlBars()[1]->callbacks().onAmount(AppointmentsAmount::twoTimes);
    world.settle();
    EXPECT_EQ(world.state().activePlanIndex, 1);
    EXPECT_EQ(world.state().selectedAmount, AppointmentsAmount::twoTimes);
    // Number 13 belongs to the second plan, which shows that the amount went to the bar's own plan
    // and not to the one active before.
    EXPECT_EQ(world.state().selectedPrescription->prescription.id, 13);

    // The switch dialog: the current card takes no tap, another one switches the plan.
    FinderPlanControlBar* first = screen.controlBars()[0];
    first->openSwitchDialog();
    KitWindow::settle();
    auto* content = world.window.window.findChild<FinderPrescriptionSwitchContent*>();
    ASSERT_NE(content, nullptr);
    // Only the two physiotherapy prescriptions are offered, although four are known: a switch
    // stays within the therapy type of its plan.
    ASSERT_EQ(content->cards().size(), 2);
    lumrik::test::clickAt(content->cards()[0]);
    // Searched for again instead of reusing content, which would be a dangling pointer if the tap
    // had closed the dialog.
    ASSERT_NE(world.window.window.findChild<FinderPrescriptionSwitchContent*>(), nullptr) << "the current card keeps it open";
    lumrik::test::clickAt(content->cards()[1]);
    world.settle();
    KitWindow::settle();
    // The plan keeps its place at index 0 and only its prescription changes from 11 to 12.
    EXPECT_EQ(world.state().plans[0].prescription.prescription.id, 12);
}

TEST(PlannerScreen, ControlsPerRowAndTheFrequencyOfOneAppointment)
{
    ScreenWorld world;
    world.open();
    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6)});
    KitWindow::settle();
    FinderPlanControlBar* bar = world.screen->controlBars()[0];
    // One therapist in the practice: no therapist picker.
    ASSERT_EQ(bar->visibleControls().size(), 4) << "frequency, treatments, duration, amount";
    // 499 and 500 lie on both sides of the step from one column to two. The widths are those
    // inside the bar, which is made 16 pixels wider to reach them.
    for (const auto& [inner, columns] : {std::pair{499, 1}, std::pair{500, 2}, std::pair{800, 4}, std::pair{1100, 5}}) {
        SCOPED_TRACE(inner);
        bar->resize(inner + 16, bar->height());
        EXPECT_EQ(bar->columns(), columns);
    }
    // A single appointment has no rhythm, so the frequency control goes and three of the four
    // remain. The test keeps using the same bar, so the screen must update it and not replace it.
    world.vm->selectAmount(AppointmentsAmount::oneTime);
    world.settle();
    EXPECT_FALSE(bar->isFrequencyShown());
    EXPECT_EQ(bar->visibleControls().size(), 3);
}

// Covers every way handleCreate() can go while suggestions are open. With nothing chosen it asks
// whether to take them over; with something chosen it asks what to do with the rest. Only an
// answer that creates appointments leads away from the page.
TEST(PlannerScreen, CreatingAsksAboutOpenSuggestionsAndReturns)
{
    // stored is the number of appointment rows of the patient afterwards. In asked, "open 1/3"
    // means one slot chosen and three suggestions pending.
    struct Case {
        const char* name;
        int confirmed;
        bool takeOver;
        std::optional<Choice> choice;
        QStringList stack;
        QString asked;
        std::size_t stored;
        QStringList navigation;
    };
    // Three stacks for the three ways back: to the prescription's page if it is open, otherwise to
    // the patient's page, otherwise to the root.
    const QStringList root{u"MainScaffold"_s, u"AddAppointmentFinderRoute"_s};
    const QStringList full{u"MainScaffold"_s, u"PatientDetailRoute"_s, u"PrescriptionDetailRoute"_s,
                           u"AddAppointmentFinderRoute"_s};
    const QStringList patient{u"MainScaffold"_s, u"PatientDetailRoute"_s, u"AddAppointmentFinderRoute"_s};
    // The counts add up from one chosen slot and three suggestions: only the chosen one makes 1,
    // all of them make 1 + 3 = 4. Cancelling and closing the dialog both store nothing and stay on
    // the page.
    const Case cases[] = {
        {"nothing chosen, suggestions refused", 0, false, {}, root, u"take over 3"_s, 0, {}},
        {"nothing chosen, suggestions taken", 0, true, {}, root, u"take over 3"_s, 3, {u"root"_s}},
        {"one chosen, only it", 1, false, Choice::selectedOnly, full, u"open 1/3"_s, 1, {u"until PrescriptionDetailRoute"_s}},
        {"one chosen, all of them", 1, false, Choice::takeAll, patient, u"open 1/3"_s, 4, {u"until PatientDetailRoute"_s}},
        {"one chosen, cancelled", 1, false, Choice::cancel, root, u"open 1/3"_s, 0, {}},
        {"one chosen, dialog closed", 1, false, std::nullopt, root, u"open 1/3"_s, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so rows, questions and navigation start out empty.
        ScreenWorld world;
        world.takeOver = c.takeOver;
        world.choice = c.choice;
        world.stack = c.stack;
        AddAppointmentFinderScreen& screen = world.open();
        world.deliver({world.storedPrescription(u"physiotherapie"_s, 6)});
        // The expected questions and row counts depend on these three suggestions, so the case
        // stops here if there are not exactly three.
        ASSERT_EQ(world.state().suggestions.size(), 3);
        EXPECT_EQ(screen.primaryLabel(), u"Termine erstellen"_s);
        EXPECT_TRUE(screen.isSecondaryEnabled());
        if (c.confirmed)
            world.vm->addToConfirmed(world.nextWeekSlot(3, 15));
        world.settle();
        EXPECT_EQ(screen.primaryLabel(), u"Termine erstellen"_s) << "one chosen beside suggestions";
        world.runScreen(screen.handleCreate());
        EXPECT_EQ(world.asked, QStringList{c.asked});
        // The toasts are printed on a failure, since a refused creation explains itself there.
        EXPECT_EQ(world.patientAppointmentRows().size(), c.stored) << world.toastTexts().join(u" | "_s).toStdString();
        EXPECT_EQ(world.navigation, c.navigation);
    }
}

// Each block has a world of its own. In both, handleCreate() finds nothing to create and shows a
// hint instead of a question.
TEST(PlannerScreen, WithoutSuggestionsOrTherapist)
{
    {
        SCOPED_TRACE("one chosen, no suggestions");
        ScreenWorld world;
        world.finder->suggestionsPerTherapist[*world.anna.id] = 0;
        AddAppointmentFinderScreen& screen = world.open();
        world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6)});
        EXPECT_FALSE(screen.isSecondaryEnabled());
        world.runScreen(screen.handleCreate());
        EXPECT_TRUE(world.asked.isEmpty());
        EXPECT_TRUE(world.toastTexts().contains(u"info: Wähle Termine aus oder klicke auf Vorschläge übernehmen"_s));
        world.vm->addToConfirmed(world.nextWeekSlot(1, 10));
        world.settle();
        // The singular appears only when one slot is chosen and no suggestions are pending; the
        // test above sees the plural for one slot beside three suggestions.
        EXPECT_EQ(screen.primaryLabel(), u"Termin erstellen"_s);
        // Leaving with a chosen slot asks first; discarding leaves.
        EXPECT_FALSE(screen.mayLeave());
        // mayLeave() has to answer at once, while the question is asynchronous. It therefore says
        // no and starts the question, and the page is popped afterwards if the answer is to
        // discard.
        world.settle();
        EXPECT_EQ(world.asked, QStringList{u"discard"_s});
        EXPECT_TRUE(world.navigation.isEmpty());
        world.discard = true;
        // Still false although the answer is now yes: the leaving is done by the pop that follows
        // and not by this return value.
        EXPECT_FALSE(screen.mayLeave());
        world.settle();
        EXPECT_EQ(world.navigation, QStringList{u"pop"_s});
    }
    {
        SCOPED_TRACE("no therapist");
        ScreenWorld world;
        AddAppointmentFinderScreen& screen = world.open();
        // The user takes the patient's therapist away again.
        world.vm->toggleTherapist(world.anna, false);
        world.settle();
        KitWindow::settle();
        ASSERT_FALSE(world.state().selectedTherapist.has_value());
        // Nothing is chosen, so nothing can be lost and no question is asked.
        EXPECT_TRUE(screen.mayLeave());
        EXPECT_FALSE(screen.cover()->isHidden()) << (world.state().selectedTherapist ? world.state().selectedTherapist->formattedName().toStdString() : "none");
        world.runScreen(screen.handleCreate());
        EXPECT_TRUE(world.asked.isEmpty()) << "suggestions count as none without a therapist";
        EXPECT_TRUE(world.toastTexts().contains(u"info: Wähle Termine aus oder klicke auf Vorschläge übernehmen"_s));
        // The cover takes the clicks.
        const QList<TimelineDayColumnBase*> columns = screen.calendar()->dayColumns();
        // Stops here if there are no columns, since the click below takes the third one.
        ASSERT_FALSE(columns.isEmpty());
        lumrik::test::clickAt(columns[2], QPoint(10, 80));
        world.settle();
        EXPECT_TRUE(world.state().confirmedSlots.empty());
    }
}

// Covers two options of the page: opened for a waitlist entry, the secondary button deletes that
// entry, and with canLoadMoreWeeks off the calendar stays at the weeks it was given.
TEST(PlannerScreen, WaitlistEntryIsDeletedOnceAndTheWeeksCanBeFixed)
{
    ScreenWorld world;
    WaitlistEntry entry;
    entry.officeId = world.officeA;
    entry.patientId = *world.mia.id;
    // The stored row is taken back, as its id is what links the screen to the entry.
    entry = world.added(entry);
    AddAppointmentViewModel::Arguments args;
    args.waitlistEntryId = entry.id;
    args.initialShowWeeks = 4;
    AddAppointmentFinderScreen& screen = world.open(args, {.canLoadMoreWeeks = false});
    EXPECT_EQ(screen.secondaryLabel(), u"Warteeintrag löschen"_s);
    EXPECT_EQ(screen.calendar()->loadMoreButton(), nullptr);
    EXPECT_EQ(screen.calendar()->weeks().size(), 4);
    // The first run answers no, so the entry must survive; the second run answers yes, deletes it
    // and leaves the page once.
    world.runScreen(screen.deleteWaitlistEntry());
    EXPECT_EQ(world.asked, QStringList{u"Der Warteeintrag von Mia Zorn wird gelöscht."_s});
    EXPECT_FALSE(world.run(world.entities.getAll<WaitlistEntry>()).empty()) << "not without the answer";
    world.confirmDelete = true;
    world.runScreen(screen.deleteWaitlistEntry());
    KitWindow::settle();
    EXPECT_TRUE(world.run(world.entities.getAll<WaitlistEntry>()).empty());
    EXPECT_EQ(world.navigation, QStringList{u"pop"_s});
}

TEST(PlannerScreen, AvailabilityPillSubmitsAndRunsWhileSearching)
{
    ScreenWorld world;
    AddAppointmentFinderScreen& screen = world.open();
    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6)});
    EXPECT_FALSE(screen.isAvailabilityBorderRunning());
    // "Weitere Wochen laden" searches 20 weeks more; the border runs while it does.
    ASSERT_NE(screen.calendar()->loadMoreButton(), nullptr);
    // Delays the next load of the patient's appointments by 500 ms, so the search is still running
    // after settle() and its state can be seen. It is set after the first search, which is not to
    // be slowed.
    world.appointments->patientDelays = {std::chrono::milliseconds(500)};
    const qsizetype weeks = screen.calendar()->weeks().size();
    screen.calendar()->loadMoreButton()->button()->click();
    world.settle();
    EXPECT_TRUE(world.state().loading);
    EXPECT_TRUE(screen.isAvailabilityBorderRunning());
    // 600 ms carry the clock beyond the delay, so the search ends and the border must stop.
    world.pass(std::chrono::milliseconds(600));
    EXPECT_FALSE(screen.isAvailabilityBorderRunning());
    EXPECT_EQ(screen.calendar()->weeks().size(), weeks + 20);

    QLineEdit* edit = screen.availabilityField()->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, u"montags ab 8"_s);
    // Return submits the text, and the parser must receive it just as it was typed.
    QTest::keyClick(edit, Qt::Key_Return);
    world.settle();
    EXPECT_TRUE(world.suggestions->parsed.contains(u"montags ab 8"_s));
}

TEST(PlannerScreen, CalendarClicksHoverAndDrags)
{
    ScreenWorld world;
    AddAppointmentFinderScreen& screen = world.openFreeCalendar();
    MultiWeekView* calendar = screen.calendar();
    ASSERT_EQ(calendar->weeks().size(), 20);
    // The pixel positions in this test are calculated with this scale: an hour is 37.8 pixels
    // high, 45 minutes are 28.35.
    EXPECT_DOUBLE_EQ(calendar->heightPerMinute(), 0.63);
    EXPECT_TRUE(screen.cover()->isHidden());
    // No widget per slot: the weeks, their days and headers only.
    EXPECT_LT(calendar->findChildren<QWidget*>().size(), 20 * 40);

    // Hovering repaints only the column under the pointer.
    const QList<TimelineDayColumnBase*> columns = calendar->weeks()[1]->dayColumns();
    ASSERT_GE(columns.size(), 5);
    TimelineDayColumnBase* tuesday = columns[1];
    // Only visible widgets are painted, and clicks need a real position in the window. Settling
    // afterwards gets the repaint caused by scrolling out of the way before the counts are taken.
    calendar->scrollArea()->ensureWidgetVisible(tuesday);
    KitWindow::settle();
    QList<int> before;
    for (TimelineDayColumnBase* column : calendar->dayColumns())
        before << column->paintCount();
    // Minutes since the opening hour times the scale, plus 2 pixels to land inside the slot. With
    // an opening hour of 7, for example, 180 minutes give 113 + 2 = 115.
    const QPoint pointAt10 = QPoint(20, int((10 - world.state().openingHour) * 60 * 0.63) + 2);
    // Built by hand and sent straight to the column, so the position of the real pointer plays no
    // part.
    QMouseEvent move(QEvent::MouseMove, pointAt10, tuesday->mapToGlobal(pointAt10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tuesday, &move);
    KitWindow::settle();
    const QList<TimelineDayColumnBase*> all = calendar->dayColumns();
    // The counts are matched by index, so hovering must not add, remove or reorder columns.
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] == tuesday)
            EXPECT_GT(all[i]->paintCount(), before[i]);
        else
            EXPECT_EQ(all[i]->paintCount(), before[i]) << "column " << i;
    }
    const std::vector<FinderCalendarDetector*> detectors = calendar->detectorsOn(tuesday->date().toQDate());
    ASSERT_EQ(detectors.size(), 1u);
    // An assertion, because the next line dereferences the optional.
    ASSERT_TRUE(detectors[0]->hoverStart().has_value());
    EXPECT_EQ(finder_calendar::hhmm(*detectors[0]->hoverStart()), u"10:00"_s);
    EXPECT_TRUE(calendar->bubbleText().startsWith(u"Patient"_s));

    // A click books 45 minutes from the slot; the new slot is then taken.
    lumrik::test::clickAt(tuesday, pointAt10);
    world.pass(std::chrono::milliseconds(200));
    ASSERT_EQ(world.state().confirmedSlots.size(), 1u);
    const DateTimeRange booked = world.state().confirmedSlots[0].range;
    EXPECT_EQ(finder_calendar::hhmm(booked.start), u"10:00"_s);
    // difference() subtracts its argument, so start minus end is negative.
    EXPECT_EQ(booked.start.difference(booked.end), -std::chrono::minutes(45));
    KitWindow::settle();
    // Emptied so that the list below holds only the message of the refused click.
    world.toasts->shown.clear();
    // 09:30 for 45 minutes runs into it.
    lumrik::test::clickAt(tuesday, pointAt10 - QPoint(0, int(30 * 0.63)));
    // The click was 18 pixels higher, in the slot of 09:30. Its 45 minutes would last until 10:15
    // and overlap the booking by 15 minutes, so it is refused and the number of slots stays at
    // one.
    world.pass(std::chrono::milliseconds(200));
    EXPECT_EQ(world.toastTexts(), QStringList{u"blocked: Hier liegt bereits ein Termin — bitte eine freie Zeit wählen."_s});
    EXPECT_EQ(world.state().confirmedSlots.size(), 1u) << world.vm->eventStore().eventsOnDay(tuesday->date()).size();

    // Dragging the planned slot: the zones come out; dropped on Wednesday it moves there.
    FinderSlotDrag& drag = screen.slotDrag();
    EXPECT_FALSE(screen.dropZones()->isOut());
    TimelineDayColumnBase* wednesday = columns[2];
    // About 12 pixels below the top of a tile 28 pixels high, well away from both edges, where a
    // press would start a resize instead.
    const QPoint onTile = pointAt10 + QPoint(0, 10);
    QTest::mousePress(tuesday->window()->windowHandle(), Qt::LeftButton, {}, tuesday->mapTo(tuesday->window(), onTile));
    // A press only arms the drag. It becomes a drag, and the zones come out, once the pointer
    // moves.
    ASSERT_TRUE(drag.armed());
    const QPoint target = wednesday->mapTo(wednesday->window(), pointAt10 + QPoint(0, int(60 * 0.63)));
    QTest::mouseMove(tuesday->window()->windowHandle(), target);
    // Qt keeps sending moves to the widget on which the button went down, so the event goes to
    // Tuesday with Wednesday's point converted to Tuesday's coordinates. The left button is given
    // as held, since without it this would be a hover.
    QMouseEvent dragMove(QEvent::MouseMove, tuesday->mapFromGlobal(wednesday->mapToGlobal(pointAt10 + QPoint(0, int(60 * 0.63)))),
                         wednesday->mapToGlobal(pointAt10 + QPoint(0, int(60 * 0.63))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
    QApplication::sendEvent(tuesday, &dragMove);
    KitWindow::settle();
    EXPECT_TRUE(drag.dragging());
    EXPECT_TRUE(screen.dropZones()->isOut());
    const std::vector<FinderCalendarDetector*> wednesdayDetectors = calendar->detectorsOn(wednesday->date().toQDate());
    ASSERT_EQ(wednesdayDetectors.size(), 1u);
    ASSERT_TRUE(wednesdayDetectors[0]->dragStart().has_value());
    EXPECT_EQ(finder_calendar::hhmm(*wednesdayDetectors[0]->dragStart()), u"11:00"_s);
    EXPECT_FALSE(wednesdayDetectors[0]->dragBlocked());
    // The drop is given to the drag object directly, in global coordinates like the moves.
    drag.release(wednesday->mapToGlobal(pointAt10 + QPoint(0, int(60 * 0.63))));
    world.pass(std::chrono::milliseconds(200));
    // Still one slot: the drag moves the booking and leaves no copy on Tuesday.
    ASSERT_EQ(world.state().confirmedSlots.size(), 1u);
    EXPECT_EQ(world.state().confirmedSlots[0].range.start.dateOnly(), wednesday->date().dateOnly());
    EXPECT_EQ(finder_calendar::hhmm(world.state().confirmedSlots[0].range.start), u"11:00"_s);
    EXPECT_FALSE(screen.dropZones()->isOut());

    // Dropped on "Löschen" it leaves the plan; "Abbrechen" keeps it.
    const DateTimeRange moved = world.state().confirmedSlots[0].range;
    // Cancelling comes first, because the slot it keeps is the one deleted in the second round.
    for (const bool remove : {false, true}) {
        drag.press(moved, QPointF(0, 0));
        // A first move far enough from the press to turn it into a drag. The zones are out only
        // after this, so their position is taken below and not earlier.
        drag.move(QPointF(50, 50));
        ASSERT_TRUE(screen.dropZones()->isOut());
        FinderDropZone* zone = remove ? screen.dropZones()->deleteZone() : screen.dropZones()->cancelZone();
        const QPointF over = zone->mapToGlobal(QPointF(zone->rect().center()));
        drag.move(over);
        EXPECT_TRUE(zone->isActive());
        drag.release(over);
        world.pass(std::chrono::milliseconds(200));
        EXPECT_EQ(world.state().confirmedSlots.size(), remove ? 0u : 1u);
    }
}

// Books 10:00 to 10:45 and then pulls at its edges: first a press without movement, then the
// bottom edge one step down, then the top edge far up. Each step starts from the result of the one
// before.
TEST(PlannerScreen, DraggingAPlannedSlotsEdgeChangesItsDuration)
{
    ScreenWorld world;
    AddAppointmentFinderScreen& screen = world.openFreeCalendar();
    MultiWeekView* calendar = screen.calendar();
    TimelineDayColumnBase* tuesday = calendar->weeks()[1]->dayColumns()[1];
    calendar->scrollArea()->ensureWidgetVisible(tuesday);
    KitWindow::settle();
    // Unlike the test above, the scale and the grid step are read from the screen, so this test
    // follows a change of either.
    const double perMinute = calendar->heightPerMinute();
    const int slot = world.state().slotLength;
    const double top = (10 - world.state().openingHour) * 60 * perMinute;
    lumrik::test::clickAt(tuesday, QPoint(20, int(top) + 2));
    world.pass(std::chrono::milliseconds(200));
    KitWindow::settle();
    ASSERT_EQ(world.state().confirmedSlots.size(), 1u);
    const DateTimeRange booked = world.state().confirmedSlots[0].range;
    // The lower edge of the 45-minute tile. The presses below aim a few pixels inside the edges,
    // at bottom - 3 and top + 2.
    const double bottom = top + 45 * perMinute;

    QWidget* window = tuesday->window();
    const auto press = [&](double y) {
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, tuesday->mapTo(window, QPoint(20, int(y))));
    };
    // Sent to Tuesday with the left button held, as Qt does during a drag; press and release go
    // through the window instead.
    const auto moveTo = [&](double y) {
        const QPoint at(20, int(y));
        QMouseEvent move(QEvent::MouseMove, at, tuesday->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tuesday, &move);
    };
    // The new range is applied on the scheduler, so time has to pass before the state is read, and
    // the window then has to repaint before the next press.
    const auto release = [&](double y) {
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, tuesday->mapTo(window, QPoint(20, int(y))));
        world.pass(std::chrono::milliseconds(200));
        KitWindow::settle();
    };

    // A press on an edge is no click: released in place the slot stays as it was.
    press(bottom - 3);
    EXPECT_FALSE(screen.slotDrag().armed()) << "an edge resizes, it does not move the slot";
    release(bottom - 3);
    ASSERT_EQ(world.state().confirmedSlots.size(), 1u);
    // The whole range is compared, so neither a resize nor a second booking may come from a press
    // in place.
    EXPECT_EQ(world.state().confirmedSlots[0].range, booked);

    // The bottom edge one grid step down: the slot lasts one step longer and keeps its start.
    press(bottom - 3);
    // The 3 pixels of the press are kept, so the edge travels exactly one grid step: with a step
    // of 15 minutes that would be 9.45 pixels.
    moveTo(bottom - 3 + slot * perMinute);
    KitWindow::settle();
    // The zones belong to moving a slot; resizing must not bring them out.
    EXPECT_FALSE(screen.dropZones()->isOut());
    release(bottom - 3 + slot * perMinute);
    ASSERT_EQ(world.state().confirmedSlots.size(), 1u);
    const DateTimeRange longer = world.state().confirmedSlots[0].range;
    EXPECT_EQ(longer.start, booked.start);
    EXPECT_EQ(longer.end, booked.end.add(std::chrono::minutes(slot)));

    // The top edge dragged far up stops at the first hour the planner shows.
    press(top + 2);
    // 600 pixels are more than 15 hours at 0.63 pixels a minute, far above the first hour shown.
    moveTo(top + 2 - 600);
    release(top + 2 - 600);
    ASSERT_EQ(world.state().confirmedSlots.size(), 1u);
    const DateTimeRange earlier = world.state().confirmedSlots[0].range;
    // The start is held at the full opening hour, and the end keeps the extra step from before, so
    // only the edge that was dragged has moved.
    EXPECT_EQ(earlier.start.hour(), world.state().openingHour);
    EXPECT_EQ(earlier.start.minute(), 0);
    EXPECT_EQ(earlier.end, longer.end);
}
