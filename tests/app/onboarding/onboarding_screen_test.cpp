// The set-up wizard on screen (offscreen): the footer of every page along an own-practice run, the
// start-mode button that follows the choice, the spinner in place of the footer while the demo practice
// is filled, the page cross-fade, the PIN issue, the done page's summary, the registered page factory, and
// pictures of three pages.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QImage>
#include <QPointer>

#include "app/data/di/service_locator.h"
#include "app/ui/office/main/onboarding_overlay.h"
#include "app/ui/office/screens/onboarding/onboarding_screen.h"
#include "app/ui/office/screens/onboarding/onboarding_screen_registration.h"
#include "app/ui/office/screens/onboarding/onboarding_steps.h"
#include "app/ui/office/screens/onboarding/onboarding_summary.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/wizard_choice_card.h"
#include "app/ui/shared/views/wizard/wizard_progress_bar.h"
#include "backend/local_backend.h"
#include "platform/time/clock.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/shell/program_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;
using Buttons = QList<std::pair<QString, bool>>;
using Field = OnboardingViewModel::Field;

namespace {

// The members stand in the order they need each other: the scheduler takes the clock, and the
// backend takes both. Lambdas made in open() hold the address of this object, so it must stay in
// place as long as the screen lives.
struct ScreenWorld {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    // Nobody signed in: the welcome page offers "Anmelden".
    std::shared_ptr<LocalBackend> backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    KitWindow window{1280, 800};
    // Null until open() has run; vm(), pageShows() and card() follow it without a check.
    OnboardingScreen* screen = nullptr;
    int done = 0;
    // How long filling the demo practice takes.
    std::chrono::milliseconds seeding = 5s;

    // The three flags choose where the run starts: all true begins at the welcome page, while
    // false, false, true begins at the start mode.
    OnboardingScreen* open(bool welcome, bool privacy, bool setup)
    {
        OnboardingViewModel::Dependencies deps;
        deps.client = backend;
        deps.toasts = toasts;
        // Stands in for the filling with a mere delay on the fake scheduler. It ends only when a
        // test advances the time, and it writes no rows. The length is read at the call, so a test
        // can change it after open().
        deps.seedDemoData = [this]() { return scheduler.delay(seeding); };
        // The end of the wizard is only counted here and the screen stays, so a test can still
        // look at both after the last press.
        auto vm = std::make_shared<OnboardingViewModel>(
            std::move(deps), OnboardingViewModelArgs{.showWelcome = welcome,
                                                     .showPrivacy = privacy,
                                                     .setupNeeded = setup,
                                                     .onDone = [this] { ++done; }});
        screen = window.add(new OnboardingScreen(vm, scheduler));
        window.show();
        // Tests start from a page at rest; otherwise the first checks could meet a running fade.
        finishAnimations();
        return screen;
    }

    OnboardingViewModel& vm() { return screen->viewModel(); }

    // Fades, progress line and card colours have run to their ends.
    void finishAnimations()
    {
        // The first settle lets pending events start their animations, the second handles what the
        // jump of one second has set off. Advancing first would miss animations that had not yet
        // begun.
        KitWindow::settle();
        scheduler.advance(1s);
        KitWindow::settle();
    }

    // A text shown on the current page.
    bool pageShows(const QString& text) const
    {
        // The whole text has to match, and a label hidden within the page does not count.
        for (BaseText* label : screen->currentPage()->findChildren<BaseText*>()) {
            if (label->text() == text && label->isVisibleTo(screen->currentPage()))
                return true;
        }
        return false;
    }

    WizardChoiceCard* card(const QString& title) const
    {
        // Cards bear their title as object name. The result is null when the current page has no
        // such card, so callers assert before they click.
        return screen->currentPage()->findChild<WizardChoiceCard*>(title);
    }

    void save(const QString& name)
    {
        // A picture taken during a fade would show two pages mixed and differ from run to run.
        finishAnimations();
        const QImage picture = window.window.grab().toImage();
        EXPECT_EQ(picture.size(), QSize(1280, 800));
        // Saving can fail the test as well: the result of the audit on the window is expected to
        // be true, not just the written file.
        EXPECT_TRUE(lumrik::test::saveAudited(picture, &window.window, lumrik::test::programScreenshotPath(name)));
    }
};

} // namespace

TEST(OnboardingScreen, EveryPageOfAnOwnPracticeRunShowsItsFooter)
{
    ScreenWorld world;
    world.open(true, true, true);
    OnboardingViewModel& vm = world.vm();
    // All choices are made before the first page is checked, which the view model allows from any
    // step. Without them some footers would differ, such as a disabled "Weiter" on the start mode.
    vm.setStartMode(StartMode::own);
    vm.setSalutation(Salutation::formal);
    vm.setBilling(BillingChoice::both);
    vm.setDurationPreset(AppointmentDurationPreset::alwaysHalfHour);
    vm.setTeam(TeamChoice::team);
    // Five people, so that the therapists page stays after the one person entered in the loop.
    vm.setTeamCount(5);
    world.finishAnimations();

    // A footer button is compared as its label together with whether it can be pressed.
    const std::pair<QString, bool> back{u"Zurück"_s, true};
    const std::pair<QString, bool> skip{u"Überspringen"_s, true};
    const std::pair<QString, bool> further{u"Weiter"_s, true};
    struct Case {
        OnboardingStep step;
        // Compared as a whole, so the order from first to last button counts too.
        Buttons buttons;
        // The button that moves on; none: the view model's next (the consent needs its service).
        QString press;
    };
    // The rows are one continuous run, not separate cases: the press of a row must lead to the
    // step of the next. A new page needs its row at its place in the wizard.
    const Case cases[] = {
        {OnboardingStep::welcome, {{u"Anmelden"_s, true}, {u"Einrichtung starten"_s, true}}, u"Einrichtung starten"_s},
        {OnboardingStep::privacy, {back, {u"Zustimmen"_s, true}}, {}},
        // No way back to an accepted consent.
        {OnboardingStep::startMode, {skip, further}, u"Weiter"_s},
        {OnboardingStep::practice, {back, skip, further}, u"Weiter"_s},
        {OnboardingStep::salutation, {back, skip, further}, u"Weiter"_s},
        {OnboardingStep::billing, {back, skip, further}, u"Weiter"_s},
        {OnboardingStep::duration, {back, skip, further}, u"Weiter"_s},
        {OnboardingStep::slotLength, {back, skip, further}, u"Weiter"_s},
        {OnboardingStep::team, {back, skip, further}, u"Weiter"_s},
        {OnboardingStep::therapists, {back, skip, further}, u"Weiter"_s},
        {OnboardingStep::workingHours, {back, skip, {u"Später einstellen"_s, true}, further}, u"Weiter"_s},
        {OnboardingStep::import, {back, skip, {u"Ohne Import fortfahren"_s, true}, {u"Datei auswählen"_s, true}},
         u"Ohne Import fortfahren"_s},
        // No patient imported: no calendar page; the deadlines follow for both kinds of billing.
        {OnboardingStep::deadlines, {back, skip, further}, u"Weiter"_s},
        {OnboardingStep::pin, {back, {u"Später einrichten"_s, true}, further}, u"Weiter"_s},
        {OnboardingStep::bankConnect, {back, skip, {u"Später verbinden"_s, true}, {u"Bank verbinden"_s, true}},
         u"Später verbinden"_s},
        {OnboardingStep::domainConnect, {back, skip, {u"Später verbinden"_s, true}, {u"Adresse verbinden"_s, true}},
         u"Später verbinden"_s},
        {OnboardingStep::done, {back, {u"Jetzt loslegen"_s, true}}, u"Jetzt loslegen"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(onboardingStepName(c.step).toStdString());
        // Shows that the press of the previous row led here. It is an ASSERT because every later
        // row would fail with it.
        ASSERT_EQ(vm.currentStep(), c.step);
        // The key ends in "-0-0" whenever a page is entered, also on the pages after the
        // therapists, where one person already exists.
        EXPECT_EQ(world.screen->pageKey(), u"onboarding-step-"_s + onboardingStepName(c.step) + u"-0-0"_s);
        EXPECT_FALSE(world.screen->showsSpinner());
        EXPECT_EQ(world.screen->footerButtons(), c.buttons);
        if (c.step == OnboardingStep::therapists) {
            // A team of five stays on the page; each person cross-fades it.
            vm.setFieldText(Field::therapistFirstName, u"Anna"_s);
            vm.setFieldText(Field::therapistLastName, u"Berg"_s);
            // The first of two presses: it stores Anna as one of five, empties the form and stays.
            // The press of the row itself then finds the form empty and moves on, although four
            // people are still missing.
            ASSERT_TRUE(world.screen->pressFooterButton(u"Weiter"_s));
            // The first number has gone from 0 to 1 while the step is the same. The changed key
            // goes along with a cross-fade within one step.
            EXPECT_EQ(world.screen->pageKey(), u"onboarding-step-therapists-1-0"_s);
            EXPECT_TRUE(world.screen->isSwitching());
            world.finishAnimations();
            EXPECT_FALSE(world.screen->isSwitching());
            EXPECT_TRUE(world.pageShows(u"Anna Berg"_s));
            // The label holds its text in capitals, "1 ANGELEGT", so the expected text is raised
            // in the same way.
            EXPECT_TRUE(world.pageShows(u"1 angelegt"_s.toUpper()));
            EXPECT_NE(world.screen->currentPage()->findChild<QWidget*>(u"Entfernen"_s), nullptr);
            EXPECT_EQ(world.screen->footerButtons(), c.buttons);
        }
        if (c.press.isEmpty())
            vm.next();
        else
            ASSERT_TRUE(world.screen->pressFooterButton(c.press));
        if (c.step == OnboardingStep::welcome) {
            // The old page fades out while the new one fades in.
            EXPECT_TRUE(world.screen->isSwitching());
            // One frame more than the fade lasts, so the frame that reaches the end has surely
            // run. The exact length is checked on this first change of page only.
            world.scheduler.advance(OnboardingScreen::kSwitchDuration + TimedTransition::kFrame);
            KitWindow::settle();
            EXPECT_FALSE(world.screen->isSwitching());
        }
        // The next row expects a page at rest, with neither spinner nor fade.
        world.finishAnimations();
    }
    EXPECT_EQ(world.done, 1) << "Jetzt loslegen ends the wizard";
}

TEST(OnboardingScreen, TheStartModeButtonFollowsTheChoiceAndTheSpinnerReplacesTheFooterWhileTheDemoIsFilled)
{
    ScreenWorld world;
    world.open(false, false, true);
    ASSERT_EQ(world.vm().currentStep(), OnboardingStep::startMode);
    EXPECT_EQ(world.screen->footerButtons(), (Buttons{{u"Überspringen"_s, true}, {u"Weiter"_s, false}}))
        << "no choice yet";

    // Asserted first because the click on the next line would follow a null pointer.
    ASSERT_NE(world.card(u"Eigene Praxis einrichten"_s), nullptr);
    lumrik::test::clickAt(world.card(u"Eigene Praxis einrichten"_s));
    EXPECT_EQ(world.screen->footerButtons(), (Buttons{{u"Überspringen"_s, true}, {u"Weiter"_s, true}}));

    lumrik::test::clickAt(world.card(u"Demo-Praxis öffnen"_s));
    // The last button takes over the title of the demo card, while "Überspringen" stays as it was.
    EXPECT_EQ(world.screen->footerButtons(), (Buttons{{u"Überspringen"_s, true}, {u"Demo-Praxis öffnen"_s, true}}));
    // Choosing the second card has to release the first, as the start mode holds one value.
    EXPECT_TRUE(world.card(u"Demo-Praxis öffnen"_s)->isSelected());
    EXPECT_FALSE(world.card(u"Eigene Praxis einrichten"_s)->isSelected());
    world.save(u"onboarding_start_mode.png"_s);

    ASSERT_TRUE(world.screen->pressFooterButton(u"Demo-Praxis öffnen"_s));
    KitWindow::settle();
    // The filling now hangs on the fake delay of five seconds. As long as no time passes, this
    // state lasts and can be checked without a race.
    EXPECT_TRUE(world.vm().state().saving);
    EXPECT_TRUE(world.screen->showsSpinner());
    EXPECT_TRUE(world.screen->footerButtons().isEmpty()) << "nothing can be pressed twice";
    EXPECT_EQ(world.done, 0);

    // Advances by exactly the delay, which lets the filling end and the wizard finish.
    world.scheduler.advance(world.seeding);
    KitWindow::settle();
    EXPECT_FALSE(world.vm().state().saving);
    EXPECT_FALSE(world.screen->showsSpinner());
    EXPECT_EQ(world.done, 1) << "a demo start finishes the wizard";
}

TEST(OnboardingScreen, ThePinPageShowsTheIssueAndHoldsTheButtonWhileTheInputsAreNotUsable)
{
    ScreenWorld world;
    world.open(false, false, true);
    OnboardingViewModel& vm = world.vm();
    vm.setStartMode(StartMode::own);
    // next() passes each page without its fields being filled in. The loop has no bound of its own
    // and relies on the own-practice path containing the PIN page.
    while (vm.currentStep() != OnboardingStep::pin)
        vm.next();
    world.finishAnimations();
    // The cast gives null for any other page. The pointer is kept, since the loop below compares
    // it with the current page to notice a rebuild.
    auto* page = qobject_cast<OnboardingPinStep*>(world.screen->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownIssue(), QString());

    struct Case {
        const char* name;
        QString pin;
        QString repeat;
        QString issue;
        bool enabled;
    };
    // The first row repeats its five digits correctly, so only the length can be at fault; the
    // second has six digits twice and differs in the last. Both fields empty is allowed and means
    // no PIN. All rows run on the same page, so the third also shows that an earlier issue goes
    // away.
    const Case cases[] = {
        {"five digits", u"12345"_s, u"12345"_s, u"Der PIN muss 6 Ziffern haben."_s, false},
        {"different repetition", u"258147"_s, u"258148"_s, u"Beide Eingaben müssen übereinstimmen."_s, false},
        {"valid", u"258147"_s, u"258147"_s, QString(), true},
        {"both empty", QString(), QString(), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm.setFieldText(Field::pin, c.pin);
        vm.setFieldText(Field::pinRepeat, c.repeat);
        // Checked only after both fields are set; between the two calls the inputs may differ for
        // a moment.
        KitWindow::settle();
        // A rebuilt page would take the cursor away from the person typing.
        EXPECT_EQ(world.screen->currentPage(), page) << "typing does not rebuild the page";
        EXPECT_EQ(page->shownIssue(), c.issue);
        EXPECT_EQ(world.screen->footerButtons().back(), std::pair(u"Weiter"_s, c.enabled));
    }
}

TEST(OnboardingScreen, TheDoneSummaryShowsTheChoicesMade)
{
    ScreenWorld world;
    world.open(false, false, true);
    OnboardingViewModel& vm = world.vm();
    vm.setStartMode(StartMode::own);
    // The spaces at both ends are intended: the summary has to show the trimmed name.
    vm.setFieldText(Field::practiceName, u"  Praxis Sonnenweg "_s);
    vm.setSalutation(Salutation::informal);
    vm.setBilling(BillingChoice::privateOnly);
    vm.setDurationPreset(AppointmentDurationPreset::alwaysHalfHour);
    vm.setTeam(TeamChoice::team);
    vm.setTeamCount(5);
    while (vm.currentStep() != OnboardingStep::done)
        vm.next();
    world.finishAnimations();

    // The grid of 30 minutes was never set here; it comes along with the half-hour preset.
    for (const QString& text : {u"Praxis Sonnenweg"_s, u"Du (persönlich)"_s, u"Nur privat"_s,
                                u"Immer eine halbe Stunde · Raster 30 Min."_s, u"Team · 5+ Therapeuten"_s}) {
        EXPECT_TRUE(world.pageShows(text)) << text.toStdString();
    }
    // No list and no calendar were imported, so the summary leaves both rows out instead of
    // showing a zero.
    EXPECT_FALSE(world.pageShows(u"Patienten"_s));
    EXPECT_FALSE(world.pageShows(u"Termine"_s));
    world.save(u"onboarding_done.png"_s);
}

TEST(OnboardingSummary, RowsFollowTheChoices)
{
    // The states are put together by hand, since the rows depend on nothing but the state and the
    // practice name.
    OnboardingState chosen;
    chosen.salutation = Salutation::formal;
    // This flag, not the value, brings the "Ansprache" row. The second state has the same formal
    // salutation without the flag and gets no such row.
    chosen.salutationChosen = true;
    chosen.billing = BillingChoice::statutoryOnly;
    chosen.durationPreset = AppointmentDurationPreset::basedOnTreatments;
    chosen.slotMinutes = 20;
    chosen.team = TeamChoice::team;
    chosen.teamCount = 3;
    // Only the imported patients are shown: 12 with 1 skipped gives "12 importiert".
    chosen.importResult = PatientImportResult{.imported = 12, .skipped = 1};
    // Two empty matches are enough, as the row shows just their number, "2 übernommen".
    chosen.calendarMatched = {MatchedAppointment{}, MatchedAppointment{}};

    OnboardingState nothingImported;
    nothingImported.salutation = Salutation::formal; // prefilled, not chosen
    nothingImported.team = TeamChoice::solo;
    // A result is present, but with 0 imported it gives no row, just as if no import had taken
    // place.
    nothingImported.importResult = PatientImportResult{.imported = 0, .skipped = 4};

    struct Case {
        const char* name;
        OnboardingState state;
        QString practiceName;
        std::vector<OnboardingSummaryRow> want;
    };
    const Case cases[] = {
        {"every choice", chosen, u"Praxis Berg"_s,
         {{u"Praxis"_s, u"Praxis Berg"_s},
          {u"Ansprache"_s, u"Sie (formell)"_s},
          {u"Abrechnung"_s, u"Nur gesetzlich"_s},
          {u"Termindauer"_s, u"Dynamisch je Behandlung · Raster 20 Min."_s},
          {u"Team"_s, u"Team · 3 Therapeuten"_s},
          {u"Patienten"_s, u"12 importiert"_s},
          {u"Termine"_s, u"2 übernommen"_s}}},
        {"nothing imported, nothing chosen", nothingImported, u"   "_s,
         {{u"Praxis"_s, u"Deine Praxis"_s}, {u"Team"_s, u"Alleine"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the lists whole, so order, missing rows and surplus rows all count. The name of
        // three spaces in the second case falls back to "Deine Praxis".
        EXPECT_EQ(onboardingSummaryRows(c.state, c.practiceName), c.want);
    }
    // From five on the number is no longer spelled out: 7 gives "5+", while 3 in the case above
    // stays "3 Therapeuten".
    EXPECT_EQ(onboardingTeamLabel(TeamChoice::team, 7), u"Team · 5+ Therapeuten"_s);
}

TEST(OnboardingScreen, TheWelcomePageIsPictured)
{
    ScreenWorld world;
    world.open(true, true, true);
    EXPECT_TRUE(world.pageShows(u"Schön, dass du da bist."_s));
    EXPECT_TRUE(world.pageShows(u"Team und Patienten"_s));
    EXPECT_EQ(world.screen->progressBar()->isVisibleTo(world.screen), true);
    world.save(u"onboarding_welcome.png"_s);
}

TEST(OnboardingScreen, TheRegisteredFactoryBuildsTheWizardAndTheLayerMayRemoveItOnItsEnd)
{
    // This test builds no ScreenWorld, so the fonts, the locator and the toast service are set up
    // by hand.
    lumrik::test::registerKitFonts();
    ServiceLocator locator;
    // The toast service is the one service given besides the factory itself. No client is
    // registered, which is why the footer below offers no "Anmelden".
    locator.registerSingleton<ToastService>(std::make_shared<FakeToastService>());
    registerOnboardingScreen(locator);
    ASSERT_TRUE(locator.isRegistered<OnboardingScreenFactory>());
    int done = 0;
    // Turns null by itself when the widget is deleted, which the last check relies on. The
    // callback below refers to it and to the counter, so both must outlive the page.
    QPointer<QWidget> page;
    // As the onboarding layer does: the end removes the page at once.
    page = locator.get<OnboardingScreenFactory>().build({.showWelcome = true, .onDone = [&] {
        ++done;
        delete page.data();
    }});
    auto* screen = qobject_cast<OnboardingScreen*>(page.data());
    ASSERT_NE(screen, nullptr);
    screen->resize(1280, 800);
    screen->show();
    KitWindow::settle();
    EXPECT_EQ(screen->footerButtons(), (Buttons{{u"Einrichtung starten"_s, true}})) << "no client: no login offered";

    // The only page: its button ends the wizard; the page goes after the press, not inside it.
    ASSERT_TRUE(screen->pressFooterButton(u"Einrichtung starten"_s));
    // The press returned before the end was reported: the callback waits for the event loop, which
    // the next line runs.
    EXPECT_EQ(done, 0);
    KitWindow::settle();
    EXPECT_EQ(done, 1);
    // The plain pointer to the screen is dangling by now and must not be used any more; this
    // guarded one is the only way left to ask.
    EXPECT_TRUE(page.isNull());
}
