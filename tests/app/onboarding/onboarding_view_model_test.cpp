// The set-up wizard's view model on the embedded backend: pages and navigation, the prefill from the
// practice row, the PIN rules, the choices and their usage event, the consent, the login option, the
// therapist names, the demo start and the once-only end with its finishing run.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/services/office/office_service_impl.h"
#include "app/data/services/onboarding/onboarding_finisher.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/ui/office/screens/onboarding/onboarding_view_model.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/office_world.h"
#include "tests/app/sync/sync_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using S = OnboardingStep;
using F = OnboardingViewModel::Field;

// One call of the tracking callback. The view model and the finisher share that callback, so the
// recorded order is the order across both.
struct WizardEvent {
    QString event;
    Row properties;
};

// Stands in for a consent store whose write fails, to drive the error path of acceptPrivacy.
class RefusingConsent final : public PrivacyConsentService {
public:
    using PrivacyConsentService::PrivacyConsentService;
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // exception therefore travels in the task and surfaces at the caller's co_await, as a real
    // asynchronous failure would.
    QCoro::Task<void> markAccepted() override
    {
        throw std::runtime_error("Speicher nicht beschreibbar");
        co_return;
    }
};

// Polls every 10 ms for at most 2000 rounds, so about 20 seconds of scheduler time. Running out of
// rounds is not reported; the expectation after the wait has to catch it. The condition is taken
// by value so that it lives in the coroutine frame across the suspensions.
QCoro::Task<void> until(Scheduler& scheduler, std::function<bool()> done)
{
    for (int round = 0; round < 2000 && !done(); ++round)
        co_await scheduler.delay(10ms);
}

// Holds the backend world plus recorders for what a wizard does to its surroundings. The member
// order matters: running and runningValues must exist before runningWatch registers a listener
// that uses both, and runningValues is destroyed after the subscription.
struct WizardWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<ValueNotifier<bool>> running = std::make_shared<ValueNotifier<bool>>(false);
    std::vector<bool> runningValues;
    Subscription runningWatch = running->addListener([this] { runningValues.push_back(running->value()); });
    std::vector<WizardEvent> events;
    std::vector<QString> pinsSet;
    int doneCalls = 0;
    int seedCalls = 0;
    bool seedFails = false;
    // Stays empty until the seeding has run, so comparing it with true also fails when the seeding
    // never started.
    std::optional<bool> savingWhileSeeding;
    // Not owned. Points to the wizard built last, so a test that seeds must keep that wizard alive
    // and must not build another one in between.
    OnboardingViewModel* seeding = nullptr;

    // Loads the practice first and clears the log and the recorded requests afterwards. What a
    // test finds there later comes from its own steps and not from this set-up.
    WizardWorld()
    {
        run(office->initialLoadFromRemote());
        log.clear();
        controls.clearRequests();
    }

    // Each call builds a fresh set around the same recorders, so a test may alter its copy freely.
    // The office and address dependencies stay unset here; the prefill and the address tests add
    // them themselves.
    OnboardingViewModel::Dependencies dependencies()
    {
        OnboardingViewModel::Dependencies deps;
        deps.privacy = std::make_shared<PrivacyConsentService>(preferences);
        deps.track = [this](const QString& event, Row properties) { events.push_back({event, std::move(properties)}); };
        deps.client = client;
        deps.toasts = toasts;
        OnboardingFinisher::Dependencies finishing;
        finishing.office = office;
        finishing.entities = sync_test::unowned(entities);
        finishing.children = sync_test::unowned(children);
        finishing.client = client;
        // The lambda only forwards to a static coroutine. A coroutine lambda would read its
        // captures from the closure object after a suspension, while parameters are kept in the
        // coroutine frame.
        finishing.setOwnPin = [this](QString pin) { return storePin(this, std::move(pin)); };
        finishing.track = deps.track;
        finishing.running = running;
        deps.finisher = std::make_shared<OnboardingFinisher>(std::move(finishing), clock);
        deps.seedDemoData = [this] { return seed(this); };
        return deps;
    }

    // Replaces any onDone in the arguments with the counter. Wizards built in the same world share
    // doneCalls, so a count covers all of them together.
    std::unique_ptr<OnboardingViewModel> wizard(OnboardingViewModelArgs args, OnboardingViewModel::Dependencies deps)
    {
        args.onDone = [this] { ++doneCalls; };
        auto vm = std::make_unique<OnboardingViewModel>(std::move(deps), std::move(args));
        seeding = vm.get();
        return vm;
    }
    std::unique_ptr<OnboardingViewModel> wizard(OnboardingViewModelArgs args) { return wizard(std::move(args), dependencies()); }
    std::unique_ptr<OnboardingViewModel> fullWizard()
    {
        return wizard({.showWelcome = true, .showPrivacy = true, .setupNeeded = true});
    }

    // Records the PIN exactly as the finisher hands it over and reports success.
    static QCoro::Task<bool> storePin(WizardWorld* world, QString pin)
    {
        world->pinsSet.push_back(pin);
        co_return true;
    }
    // Reads the saving flag before the first suspension, which is the moment the view model has
    // called in and is waiting. The delay makes the call truly asynchronous, and the failure comes
    // after it, so the error reaches the view model through the awaited task.
    static QCoro::Task<void> seed(WizardWorld* world)
    {
        ++world->seedCalls;
        world->savingWhileSeeding = world->seeding->state().saving;
        co_await world->scheduler.delay(50ms);
        if (world->seedFails)
            throw std::runtime_error("Backend nicht erreichbar");
    }

    void waitFor(std::function<bool()> done) { run(until(scheduler, std::move(done))); }
    // Waits until a started finishing run has ended.
    void waitForFinishingRun()
    {
        // The value is false before a run as well as after it. Without the check on runningValues
        // the wait would end at once, before the run had even begun.
        waitFor([this] { return !runningValues.empty() && !running->value(); });
    }
    // Queries the table itself, so the tests compare what was written and not what the view model
    // or the office service holds.
    Row practiceRow() { return run(service.from(u"office"_s).select().eq(u"id"_s, officeA).single()); }
    // Reloads the office service after the update, because a wizard built afterwards takes its
    // prefill from that service.
    void setPractice(Row values)
    {
        run(service.from(u"office"_s).update(std::move(values)).eq(u"id"_s, officeA).execute());
        run(office->initialLoadFromRemote());
    }
    std::size_t count(const QString& table)
    {
        return run(service.from(table).select(u"id"_s).eq(u"office_id"_s, officeA).list()).size();
    }
};

// Moves forward only, so a test has to visit its pages in wizard order. An inactive target would
// carry the wizard past its end; the guard stops the loop and the assertion reports it. The
// assertion leaves just this helper, not the calling test.
void goTo(OnboardingViewModel& vm, OnboardingStep step)
{
    for (int guard = 0; guard < 30 && vm.currentStep() != step; ++guard)
        vm.next();
    ASSERT_EQ(vm.currentStep(), step);
}

} // namespace

TEST(OnboardingViewModel, PagesFollowTheInputsTheFlagsAndTheChoices)
{
    WizardWorld w;
    auto full = w.fullWizard();
    EXPECT_EQ(full->steps(), (std::vector<OnboardingStep>{S::welcome, S::privacy, S::startMode, S::practice, S::salutation,
                                                          S::billing, S::duration, S::slotLength, S::team, S::therapists,
                                                          S::workingHours, S::import, S::calendarImport, S::deadlines,
                                                          S::pin, S::bankConnect, S::domainConnect, S::done}));
    EXPECT_EQ(full->currentStep(), S::welcome);

    // The flags sit in the dependencies while the three inputs are arguments, so hiding pages
    // needs an altered set of dependencies.
    OnboardingViewModel::Dependencies hidden = w.dependencies();
    hidden.hideBankConnection = true;
    hidden.hideEmailDomain = true;
    EXPECT_EQ(w.wizard({.showWelcome = true, .showPrivacy = true, .setupNeeded = true}, hidden)->steps().size(), 16u);
    EXPECT_EQ(w.wizard({.showPrivacy = true})->steps(), std::vector<OnboardingStep>{S::privacy});

    // Billing unanswered or statutory only hides the deadlines; no therapist hides the working hours; no
    // import hides the calendar import.
    auto vm = w.fullWizard();
    // Asks for the active pages anew on each call, so the same check can be repeated after every
    // choice.
    const auto has = [&](OnboardingStep step) {
        const std::vector<OnboardingStep> active = vm->activeSteps();
        return std::find(active.begin(), active.end(), step) != active.end();
    };
    EXPECT_FALSE(has(S::deadlines));
    EXPECT_FALSE(has(S::workingHours));
    EXPECT_FALSE(has(S::calendarImport));
    vm->setBilling(BillingChoice::statutoryOnly);
    EXPECT_FALSE(has(S::deadlines));
    vm->setBilling(BillingChoice::privateOnly);
    EXPECT_TRUE(has(S::deadlines));
    // The name is submitted while the wizard still stands on the welcome page: the entry joins the
    // list whatever page is shown, and that alone brings the working hours in.
    vm->setTeam(TeamChoice::team);
    vm->setFieldText(F::therapistFirstName, u"Anna"_s);
    vm->setFieldText(F::therapistLastName, u"Berg"_s);
    vm->advanceTherapists();
    EXPECT_TRUE(has(S::workingHours));
    // Billing and a therapist are already set here, yet the demo start drops their pages again.
    vm->setStartMode(StartMode::demo);
    EXPECT_EQ(vm->activeSteps(), (std::vector<OnboardingStep>{S::welcome, S::privacy, S::startMode, S::done}));
}

TEST(OnboardingViewModel, BackSkipAndProgressPerPage)
{
    WizardWorld w;
    auto vm = w.fullWizard();
    vm->setStartMode(StartMode::own);

    // The rows must follow the page order, because goTo cannot return to an earlier page.
    struct PageCase {
        OnboardingStep step;
        bool canGoBack;
        bool canSkip;
        QString skipLabel;
        QString progressLabel;
    };
    const std::vector<PageCase> cases = {
        {S::welcome, false, false, u"Überspringen"_s, u"Los geht's"_s},
        {S::privacy, true, false, u"Überspringen"_s, u"Fortschritt"_s},
        // The first page after the consent never leads back to it.
        {S::startMode, false, true, u"Überspringen"_s, u"Fortschritt"_s},
        {S::practice, true, true, u"Überspringen"_s, u"Fortschritt"_s},
        {S::pin, true, true, u"Später einrichten"_s, u"Fortschritt"_s},
        {S::done, true, false, u"Überspringen"_s, u"Fertig"_s},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        goTo(*vm, c.step);
        EXPECT_EQ(vm->canGoBack(), c.canGoBack);
        EXPECT_EQ(vm->canSkip(), c.canSkip);
        EXPECT_EQ(vm->skipLabel(), c.skipLabel);
        EXPECT_EQ(vm->progressLabel(), c.progressLabel);
    }
    EXPECT_TRUE(vm->isLastStep());
    EXPECT_DOUBLE_EQ(vm->progressFraction(), 1.0);

    // The first page of a run without welcome and privacy offers no back.
    auto setupOnly = w.wizard({.setupNeeded = true});
    EXPECT_EQ(setupOnly->currentStep(), S::startMode);
    EXPECT_FALSE(setupOnly->canGoBack());
    // Calling back() directly, past the disabled button, must leave the wizard where it is.
    setupOnly->back();
    EXPECT_EQ(setupOnly->currentStep(), S::startMode);

    // Without the set-up pages nothing is skipped.
    auto consentOnly = w.wizard({.showWelcome = true, .showPrivacy = true});
    EXPECT_FALSE(consentOnly->canSkip());
    consentOnly->next();
    EXPECT_FALSE(consentOnly->canSkip());
    // The same holds for skipStep(): on a page that cannot be skipped it does nothing, so the
    // consent cannot be passed this way.
    consentOnly->skipStep();
    EXPECT_EQ(consentOnly->currentStep(), S::privacy);

    // Four active pages: 0, 1/3, 2/3, 1.
    auto demo = w.fullWizard();
    // Choosing the demo start on the first page already shortens the run to welcome, privacy,
    // start mode and done. The fraction is the page's index divided by the page count minus one,
    // so index 1 of 4 pages gives 1/3.
    demo->setStartMode(StartMode::demo);
    EXPECT_TRUE(demo->showProgress());
    for (double expected : {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0}) {
        EXPECT_DOUBLE_EQ(demo->progressFraction(), expected);
        // No next() on the last page, since that would end the wizard.
        if (expected < 1.0)
            demo->next();
    }
    EXPECT_EQ(demo->currentStep(), S::done);

    // With a single page, index over count minus one would be 0/0. The fraction is fixed at 1 and
    // the progress display is switched off.
    auto single = w.wizard({.showPrivacy = true});
    EXPECT_FALSE(single->showProgress());
    EXPECT_DOUBLE_EQ(single->progressFraction(), 1.0);
}

TEST(OnboardingViewModel, NavigationSkipsInactivePagesAndRecoversFromOne)
{
    WizardWorld w;
    auto vm = w.wizard({.setupNeeded = true});
    vm->setStartMode(StartMode::own);
    goTo(*vm, S::pin);
    vm->back();
    EXPECT_EQ(vm->currentStep(), S::import); // no deadlines, no calendar import

    // Charging private patients too makes the deadlines active. From the import page it therefore
    // takes two steps to reach the PIN, and the calendar import is still left out.
    vm->setBilling(BillingChoice::both);
    vm->next();
    vm->next();
    EXPECT_EQ(vm->currentStep(), S::pin);
    vm->back();
    EXPECT_EQ(vm->currentStep(), S::deadlines);

    // A later choice hides the page the wizard stands on: next goes to the first active page, back is refused.
    vm->setBilling(BillingChoice::statutoryOnly);
    EXPECT_FALSE(vm->canGoBack());
    vm->next();
    EXPECT_EQ(vm->currentStep(), S::startMode);
    // Leaving a page that has become inactive is a jump back into the run and must not be taken
    // for its end.
    EXPECT_EQ(w.doneCalls, 0);
}

TEST(OnboardingViewModel, PrimaryButtonWaitsForTheChoiceOfItsPage)
{
    WizardWorld w;
    auto vm = w.wizard({.setupNeeded = true});
    // Pairs each page that needs an answer with the call that gives it. The rows are in page order
    // for goTo.
    struct ChoiceCase {
        OnboardingStep step;
        std::function<void(OnboardingViewModel&)> choose;
    };
    const std::vector<ChoiceCase> cases = {
        {S::startMode, [](OnboardingViewModel& m) { m.setStartMode(StartMode::own); }},
        {S::salutation, [](OnboardingViewModel& m) { m.setSalutation(Salutation::informal); }},
        {S::billing, [](OnboardingViewModel& m) { m.setBilling(BillingChoice::both); }},
        {S::duration, [](OnboardingViewModel& m) { m.setDurationPreset(AppointmentDurationPreset::alwaysHalfHour); }},
        {S::team, [](OnboardingViewModel& m) { m.setTeam(TeamChoice::solo); }},
    };
    // The order inside the loop counts: the button must be locked before the choice and free after
    // it. The pages in between are crossed with next(), which does not itself check canProceed().
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        goTo(*vm, c.step);
        EXPECT_FALSE(vm->canProceed());
        c.choose(*vm);
        EXPECT_TRUE(vm->canProceed());
    }
    auto other = w.wizard({.setupNeeded = true});
    // Leaves the start page without a choice, then shows that the practice page, having no cards,
    // is open from the beginning.
    other->next();
    ASSERT_EQ(other->currentStep(), S::practice);
    EXPECT_TRUE(other->canProceed());
    // Choosing keeps what was entered elsewhere.
    vm->setFieldText(F::dunningFee, u"7,50"_s);
    vm->setBilling(BillingChoice::statutoryOnly);
    EXPECT_EQ(vm->fieldText(F::dunningFee), u"7,50"_s);
    EXPECT_TRUE(vm->state().salutationChosen);
}

TEST(OnboardingViewModel, PrefillsTheFieldsFromThePracticeRow)
{
    // The row holds the columns to change; the remaining members are what the wizard should show
    // for them.
    struct PrefillCase {
        Row values;
        QString name;
        QString fee;
        QString reminderDays;
        Salutation salutation;
    };
    // Cents become an amount with a comma: 1234 gives "12,34" and 550 gives "5,50", while null
    // falls back to "5,00". "Formal " still counts as formal despite its capital and trailing
    // space; "ask" is neither form and ends as informal. A missing reminder period shows 14.
    const std::vector<PrefillCase> cases = {
        {Row{{"dunning_fee_cents", 1234}, {"patient_salutation", "Formal "}, {"payment_reminder_after_days", 7},
             {"name", "Praxis Sonnenweg"}},
         u"Praxis Sonnenweg"_s, u"12,34"_s, u"7"_s, Salutation::formal},
        {Row{{"dunning_fee_cents", 550}, {"patient_salutation", "ask"}, {"name", nullptr}}, u""_s, u"5,50"_s, u"14"_s,
         Salutation::informal},
        {Row{{"dunning_fee_cents", nullptr}}, {}, u"5,00"_s, u"14"_s, Salutation::informal},
    };
    for (const PrefillCase& c : cases) {
        SCOPED_TRACE(c.values.dump());
        // A new world per case, so that columns set by one row cannot leak into the next.
        WizardWorld w;
        w.setPractice(c.values);
        OnboardingViewModel::Dependencies deps = w.dependencies();
        // Handing over the office service is what switches the prefill on.
        deps.office = w.office;
        auto vm = w.wizard({.setupNeeded = true}, deps);
        // The prefill arrives after construction. The office id serves as the sign that it has
        // landed; reading the fields earlier could show the plain defaults.
        w.waitFor([&] { return vm->state().officeId.has_value(); });
        EXPECT_EQ(vm->state().officeId, w.officeA);
        EXPECT_EQ(vm->fieldText(F::dunningFee), c.fee);
        EXPECT_EQ(vm->fieldText(F::paymentReminderDays), c.reminderDays);
        EXPECT_EQ(vm->fieldText(F::dunningDays), u"14"_s);
        // The last row leaves the name column alone, so there is no expected name to compare. A
        // null name, as in the second row, must come out as an empty field.
        if (c.values.contains("name")) {
            EXPECT_EQ(vm->fieldText(F::practiceName), c.name);
        }
        EXPECT_EQ(vm->state().salutation, c.salutation);
        // The prefill selects no card: the salutation page still waits for a choice.
        EXPECT_FALSE(vm->state().salutationChosen);
        goTo(*vm, S::salutation);
        EXPECT_FALSE(vm->canProceed());
    }
}

TEST(OnboardingViewModel, PinIssueAndFooterWhileTyping)
{
    WizardWorld w;
    auto vm = w.wizard({.setupNeeded = true});
    goTo(*vm, S::pin);
    // The issue is the text shown below the fields; no value means that nothing is shown.
    struct PinCase {
        QString pin;
        QString repeat;
        std::optional<QString> issue;
        bool canProceed;
    };
    // Leaving both fields empty is allowed, since the PIN is optional. The format is checked
    // first: "12345" gets the message about six digits although it is also a sequence, and so does
    // an empty PIN with a filled repeat although the two differ. Surrounding spaces are ignored,
    // so " 258147 " matches "258147".
    const std::vector<PinCase> cases = {
        {u""_s, u""_s, std::nullopt, true},
        {u"123456"_s, u"123456"_s, u"Zu einfach: Keine fortlaufende Zahlenfolge."_s, false},
        {u"111234"_s, u"111234"_s, u"Zu einfach: Keine drei gleichen Ziffern hintereinander."_s, false},
        {u"12345"_s, u"12345"_s, u"Der PIN muss 6 Ziffern haben."_s, false},
        {u""_s, u"258147"_s, u"Der PIN muss 6 Ziffern haben."_s, false},
        {u"25814a"_s, u"25814a"_s, u"Der PIN muss 6 Ziffern haben."_s, false},
        {u"258147"_s, u"258148"_s, u"Beide Eingaben müssen übereinstimmen."_s, false},
        {u"258147"_s, u""_s, u"Beide Eingaben müssen übereinstimmen."_s, false},
        {u" 258147 "_s, u"258147"_s, std::nullopt, true},
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE((c.pin + u" / "_s + c.repeat).toStdString());
        vm->setFieldText(F::pin, c.pin);
        vm->setFieldText(F::pinRepeat, c.repeat);
        EXPECT_EQ(vm->pinIssue(), c.issue);
        EXPECT_EQ(vm->canProceed(), c.canProceed);
        // Being allowed to move on and having a usable PIN differ in one case: the empty pair may
        // pass but leaves no PIN to set.
        EXPECT_EQ(vm->pinInputsValid(), c.canProceed && !c.pin.isEmpty());
        EXPECT_EQ(vm->pinInputsEmpty(), c.pin.isEmpty() && c.repeat.isEmpty());
    }
    // Every keystroke in either field notifies.
    int notified = 0;
    // Connected after the loop, so the count covers just the two changes that follow.
    QObject::connect(vm.get(), &ViewModelBase::changed, [&] { ++notified; });
    vm->setFieldText(F::pin, u"2"_s);
    vm->setFieldText(F::pinRepeat, u"2"_s);
    EXPECT_EQ(notified, 2);
}

// Changing the mind on the start page updates the state but sends no second event. The event
// carries an empty object, so it does not tell which mode was picked.
TEST(OnboardingViewModel, StartModeIsReportedOnce)
{
    WizardWorld w;
    auto vm = w.wizard({.setupNeeded = true});
    vm->setStartMode(StartMode::demo);
    vm->setStartMode(StartMode::own);
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].event, u"onboarding_started"_s);
    EXPECT_EQ(w.events[0].properties, Row::object());
    EXPECT_EQ(vm->state().startMode, StartMode::own);
}

TEST(OnboardingViewModel, ConsentIsStoredOrTheUserIsTold)
{
    {
        // Each half has a world of its own, because the preferences and the shown toasts would
        // otherwise carry over.
        WizardWorld w;
        auto vm = w.fullWizard();
        vm->next();
        ASSERT_EQ(vm->currentStep(), S::privacy);
        w.run(vm->acceptPrivacy());
        // What is stored is the accepted version, two parts joined by a bar, and not a mere yes.
        EXPECT_EQ(w.preferences->getString(u"privacy_accepted_version"_s), u"2026-09-03|2026-06-23"_s);
        // acceptPrivacy moves on by itself after storing; the test never calls next() here.
        EXPECT_EQ(vm->currentStep(), S::startMode);
        EXPECT_FALSE(vm->state().saving);
        EXPECT_TRUE(w.toasts->shown.empty());
    }
    {
        WizardWorld w;
        OnboardingViewModel::Dependencies deps = w.dependencies();
        deps.privacy = std::make_shared<RefusingConsent>(w.preferences);
        auto vm = w.wizard({.showPrivacy = true, .setupNeeded = true}, deps);
        w.run(vm->acceptPrivacy());
        // A consent that was not stored must not open the next page. The saving flag is released
        // so that the user can try again, and the cause goes to the log while the toast stays
        // general.
        EXPECT_EQ(vm->currentStep(), S::privacy);
        EXPECT_FALSE(vm->state().saving);
        EXPECT_EQ(w.toasts->shown, std::vector<QString>{u"error: Die Zustimmung konnte nicht gespeichert werden."_s});
        EXPECT_TRUE(w.log.contains(u"❌ Datenschutz-Zustimmung fehlgeschlagen: Speicher nicht beschreibbar"_s));
        EXPECT_EQ(w.doneCalls, 0);
    }
}

TEST(OnboardingViewModel, LoginOptionLeadsThroughTheConsentOrEndsTheWizard)
{
    WizardWorld w;
    // Someone is signed in, or nobody can tell: no login option.
    EXPECT_FALSE(w.fullWizard()->showLoginOption());
    // Removes the client from the view model's dependencies alone; without it there is no way to
    // ask for a session.
    OnboardingViewModel::Dependencies noClient = w.dependencies();
    noClient.client.reset();
    EXPECT_FALSE(w.wizard({.showWelcome = true}, noClient)->showLoginOption());

    auto withConsent = w.fullWizard();
    withConsent->continueToLogin();
    EXPECT_EQ(withConsent->currentStep(), S::privacy);
    EXPECT_EQ(w.doneCalls, 0);

    // Without set-up pages the end only closes the wizard and writes nothing.
    auto welcomeOnly = w.wizard({.showWelcome = true});
    // The second call finds the wizard finished and must not report the end again.
    welcomeOnly->continueToLogin();
    welcomeOnly->continueToLogin();
    EXPECT_EQ(w.doneCalls, 1);
    EXPECT_TRUE(welcomeOnly->hasFinished());
    // Absence can only be shown after some time has passed, so this gives a finishing run the
    // chance to start. An empty runningValues then proves that none did.
    w.run(w.scheduler.delay(100ms));
    EXPECT_TRUE(w.runningValues.empty());
    EXPECT_TRUE(w.controls.requests().empty());

    // Signing out comes last, since the checks above rely on the signed-in client and on a request
    // list without further traffic.
    w.run(w.client->signOut());
    EXPECT_TRUE(w.wizard({.showWelcome = true})->showLoginOption());
}

TEST(OnboardingViewModel, AConsentOnlyWizardEndsWithoutWriting)
{
    WizardWorld w;
    auto vm = w.wizard({.showPrivacy = true});
    // The consent is the last page here, so accepting it ends the wizard. The next() and finish()
    // that follow must not raise the count to 2.
    w.run(vm->acceptPrivacy());
    EXPECT_EQ(w.doneCalls, 1);
    vm->next();
    vm->finish();
    EXPECT_EQ(w.doneCalls, 1);
    w.run(w.scheduler.delay(100ms));
    EXPECT_TRUE(w.runningValues.empty());
    EXPECT_TRUE(w.requestsTo(u"office"_s).empty());
    EXPECT_TRUE(w.events.empty());
}

TEST(OnboardingViewModel, TherapistFormAddsNamesAndMovesOnWhenTheTeamIsComplete)
{
    WizardWorld w;
    // Fills the form and submits it as the page's button would, so each call stands for one press.
    const auto enter = [](OnboardingViewModel& vm, const QString& first, const QString& last) {
        vm.setFieldText(F::therapistFirstName, first);
        vm.setFieldText(F::therapistLastName, last);
        vm.advanceTherapists();
    };
    // Joins the two parts with a bar, which keeps an empty first name visible, as in "|Kurz".
    const auto names = [](const OnboardingViewModel& vm) {
        QStringList list;
        for (const OnboardingTherapist& t : vm.state().therapists)
            list << t.firstName + u'|' + t.lastName;
        return list;
    };

    // Solo: the first person moves on at once.
    auto solo = w.wizard({.setupNeeded = true});
    solo->setTeam(TeamChoice::solo);
    goTo(*solo, S::therapists);
    enter(*solo, u" Anna "_s, u" Berg "_s);
    EXPECT_EQ(names(*solo), QStringList{u"Anna|Berg"_s});
    EXPECT_EQ(solo->currentStep(), S::workingHours);
    // The form is emptied after an entry, ready for the next person.
    EXPECT_TRUE(solo->fieldText(F::therapistFirstName).isEmpty());
    EXPECT_TRUE(solo->fieldText(F::therapistLastName).isEmpty());
    // A new entry gets this role without being asked for one.
    EXPECT_EQ(solo->state().therapists[0].roles, std::vector<TherapistRole>{TherapistRole::physiotherapist});

    // A team of three: a repeated name is dropped but counted, the third distinct person moves on.
    auto team = w.wizard({.setupNeeded = true});
    team->setTeam(TeamChoice::team);
    team->setTeamCount(3);
    goTo(*team, S::therapists);
    enter(*team, u"Anna"_s, u"Berg"_s);
    // Names are compared without surrounding spaces and without regard to case, so this repeats
    // the first person.
    enter(*team, u" anna "_s, u"BERG"_s);
    enter(*team, u""_s, u"Kurz"_s);
    EXPECT_EQ(names(*team), (QStringList{u"Anna|Berg"_s, u"|Kurz"_s}));
    // Three submissions make the index 3 while the list holds two names. The wizard still waits
    // although the team size is 3, so it is the number of distinct people that decides.
    EXPECT_EQ(team->state().therapistIndex, 3);
    EXPECT_EQ(team->currentStep(), S::therapists);
    enter(*team, u"Cem"_s, u"Ay"_s);
    EXPECT_EQ(team->currentStep(), S::workingHours);

    // Removing never moves the wizard; out-of-range indices change nothing.
    team->back();
    ASSERT_EQ(team->currentStep(), S::therapists);
    // With three names the valid indices are 0 to 2, so -1 and 3 lie just outside on either side.
    team->removeTherapist(-1);
    team->removeTherapist(3);
    EXPECT_EQ(team->state().therapists.size(), 3u);
    team->removeTherapist(0);
    EXPECT_EQ(names(*team), (QStringList{u"|Kurz"_s, u"Cem|Ay"_s}));
    // Four submissions have been made, counting the repeated one. The index keeps that total and
    // does not drop when a name is removed.
    EXPECT_EQ(team->state().therapistIndex, 4);
    EXPECT_EQ(team->currentStep(), S::therapists);

    // Five or more never moves on by itself; an empty form moves on, also before the team is complete.
    auto large = w.wizard({.setupNeeded = true});
    large->setTeam(TeamChoice::team);
    large->setTeamCount(5);
    goTo(*large, S::therapists);
    // Six names pass the count of 5 without a page change, which shows that 5 is read as an open
    // number and not as a limit.
    for (const QString& last : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s})
        enter(*large, u"Eva"_s, last);
    EXPECT_EQ(large->currentStep(), S::therapists);
    // A form with nothing but spaces counts as empty. It adds no name, so the list stays at six.
    enter(*large, u"  "_s, u""_s);
    EXPECT_EQ(large->currentStep(), S::workingHours);
    EXPECT_EQ(large->state().therapists.size(), 6u);

    auto partial = w.wizard({.setupNeeded = true});
    partial->setTeam(TeamChoice::team);
    partial->setTeamCount(4);
    goTo(*partial, S::therapists);
    enter(*partial, u"Anna"_s, u"Berg"_s);
    enter(*partial, u""_s, u""_s);
    EXPECT_EQ(partial->currentStep(), S::workingHours);
    // The empty submission is the one that moves on, and it is not counted as a person.
    EXPECT_EQ(partial->state().therapistIndex, 1);
}

TEST(OnboardingViewModel, StartModeFooterMovesOnOrOpensTheDemoPractice)
{
    // Runs the demo start with a working and a failing backend. The wizard must end the same way
    // in both cases; the failure leaves a log entry and nothing more.
    for (bool seedFails : {false, true}) {
        SCOPED_TRACE(seedFails);
        WizardWorld w;
        w.seedFails = seedFails;
        auto vm = w.fullWizard();
        goTo(*vm, S::startMode);
        vm->setStartMode(StartMode::demo);
        w.run(vm->advanceStartMode());
        EXPECT_EQ(w.seedCalls, 1);
        // The flag has to be set while the demo data is being created, and released again by the
        // time the call returns.
        EXPECT_EQ(w.savingWhileSeeding, true);
        EXPECT_FALSE(vm->state().saving);
        EXPECT_EQ(w.doneCalls, 1);
        EXPECT_EQ(w.log.contains(u"⚠️ Demo-Daten konnten nicht angelegt werden: Backend nicht erreichbar"_s), seedFails);
        // onDone is called without waiting for the finishing run, so the row and the event may be
        // read only after this wait.
        w.waitForFinishingRun();
        // The fallback is a null row, so a missing column fails this check just like a null value
        // does.
        EXPECT_FALSE(w.practiceRow().value("onboarding_completed_at", Row()).is_null());
        ASSERT_FALSE(w.events.empty());
        // The last event is the completion, because the start mode's own event was recorded
        // earlier.
        EXPECT_EQ(w.events.back().event, u"onboarding_completed"_s);
        EXPECT_EQ(w.events.back().properties, (Row{{"mode", "demo"}}));
    }

    WizardWorld w;
    auto own = w.wizard({.setupNeeded = true});
    own->setStartMode(StartMode::own);
    w.run(own->advanceStartMode());
    EXPECT_EQ(own->currentStep(), S::practice);
    EXPECT_EQ(w.seedCalls, 0);
    EXPECT_EQ(w.doneCalls, 0);
}

TEST(OnboardingViewModel, TheLastPageEndsOnceAndTheRunWritesTheEntries)
{
    // The expected list is empty both for a mismatched and for an empty PIN: neither may be set,
    // and neither may keep the other entries from being written.
    struct EndCase {
        QString pin;
        QString repeat;
        std::vector<QString> pinsSet;
    };
    for (const EndCase& c : {EndCase{u"258147"_s, u"258147"_s, {u"258147"_s}}, EndCase{u"258147"_s, u"258148"_s, {}},
                             EndCase{u""_s, u""_s, {}}}) {
        SCOPED_TRACE((c.pin + u" / "_s + c.repeat).toStdString());
        WizardWorld w;
        auto vm = w.fullWizard();
        vm->next();
        w.run(vm->acceptPrivacy());
        vm->setStartMode(StartMode::own);
        vm->next();
        // The answers are given while the wizard stays on the practice page, since setting a value
        // does not turn the page. The spaces around the name must be gone in the stored row.
        vm->setFieldText(F::practiceName, u"  Praxis Sonnenweg "_s);
        vm->setSalutation(Salutation::informal);
        vm->setBilling(BillingChoice::statutoryOnly);
        vm->setDurationPreset(AppointmentDurationPreset::alwaysHalfHour);
        vm->setTeam(TeamChoice::solo);
        goTo(*vm, S::therapists);
        vm->setFieldText(F::therapistFirstName, u"Anna"_s);
        vm->setFieldText(F::therapistLastName, u"Berg"_s);
        vm->advanceTherapists();
        goTo(*vm, S::pin);
        vm->setFieldText(F::pin, c.pin);
        vm->setFieldText(F::pinRepeat, c.repeat);
        // next() does not enforce the PIN rules, so even the mismatched pair gets past its page.
        // That is why the finishing run has to leave such a PIN out.
        goTo(*vm, S::done);
        // The first next() on the last page ends the wizard. The second one and finish() are
        // repeats that must start nothing.
        vm->next();
        vm->next();
        vm->finish();
        EXPECT_EQ(w.doneCalls, 1);
        w.waitForFinishingRun();
        // One run produces exactly one true and one false. A second run would add further values.
        EXPECT_EQ(w.runningValues, (std::vector<bool>{true, false}));

        const Row practice = w.practiceRow();
        EXPECT_EQ(practice.value("name", ""), "Praxis Sonnenweg");
        EXPECT_EQ(practice.value("patient_salutation", ""), "informal");
        EXPECT_EQ(practice.value("appointment_duration_preset", ""), "always_half_hour");
        EXPECT_FALSE(practice.value("onboarding_completed_at", Row()).is_null());
        EXPECT_EQ(w.count(u"therapist"_s), 1u);
        EXPECT_EQ(w.pinsSet, c.pinsSet);
        // Leaving out a mismatched or empty PIN is a normal outcome and must not be logged as a
        // failure.
        EXPECT_FALSE(w.log.contains(u"fehlgeschlagen"_s));
        ASSERT_FALSE(w.events.empty());
        EXPECT_EQ(w.events.back().properties, (Row{{"mode", "own"}}));
    }
}

TEST(OnboardingViewModel, AddressSuggestionsFillThePracticePage)
{
    // The handler below reads this list by reference, so the test changes the server's answer by
    // assigning to it. It is declared before the world and thus outlives the handler.
    std::vector<Row> streets;
    WizardWorld w;
    // A locality request gets its own postal code back with one city; any other type gets the
    // current street list.
    w.backend.registerServerFunction(u"lookup_address"_s, [&](FunctionContext&, const Row& body) {
        if (body.value("type", "") == "locality")
            return FunctionResponse{200, Row{{"ok", true},
                                             {"results", Row::array({Row{{"postalCode", body["postal_code"]}, {"name", "Berlin"}}})}}};
        return FunctionResponse{200, Row{{"ok", true}, {"results", Row(streets)}}};
    });
    auto address = std::make_shared<AddressService>(w.client, w.scheduler);
    OnboardingViewModel::Dependencies deps = w.dependencies();
    deps.address = address;
    auto vm = w.wizard({.setupNeeded = true}, deps);

    // One locality and an empty city: both fields are filled.
    vm->setFieldText(F::zip, u"10115"_s);
    // The lookup answers asynchronously, so the test waits for the city to appear.
    w.waitFor([&] { return !vm->fieldText(F::city).isEmpty(); });
    EXPECT_EQ(vm->fieldText(F::city), u"Berlin"_s);
    EXPECT_EQ(vm->fieldText(F::zip), u"10115"_s);

    // A city already typed is never overwritten.
    vm->setFieldText(F::city, u"Mitte"_s);
    vm->setFieldText(F::zip, u"10117"_s);
    // Gives the lookup for the new postal code time to answer. Without the pause the check would
    // pass simply because no answer had arrived yet.
    w.run(w.scheduler.delay(1s));
    EXPECT_EQ(vm->fieldText(F::city), u"Mitte"_s);

    // Street results: one suggestion per name; choosing one fills the street, clears the list and asks
    // for the house number's focus.
    streets = {Row{{"name", "Sonnenweg"}}, Row{{"name", "Sonnenallee"}}, Row{{"name", "Sonnenweg"}}};
    vm->selectLocality(Locality{u"10115"_s, u"Berlin"_s});
    vm->setFieldText(F::street, u"Sonne"_s);
    w.waitFor([&] { return !vm->streetSuggestions().empty(); });
    // Three results hold two different names. The first occurrence keeps its place, so Sonnenweg
    // stays ahead of Sonnenallee.
    ASSERT_EQ(vm->streetSuggestions().size(), 2u);
    EXPECT_EQ(vm->streetSuggestions()[0].name, u"Sonnenweg"_s);
    EXPECT_EQ(vm->streetSuggestions()[1].name, u"Sonnenallee"_s);
    std::vector<OnboardingViewModel::FocusTarget> focus;
    // Connected before the choice, so that a request sent too early would be caught as well.
    QObject::connect(vm.get(), &OnboardingViewModel::focusRequested,
                     [&](OnboardingViewModel::FocusTarget target) { focus.push_back(target); });
    vm->selectStreet(vm->streetSuggestions()[0]);
    EXPECT_EQ(vm->fieldText(F::street), u"Sonnenweg"_s);
    EXPECT_TRUE(vm->streetSuggestions().empty());
    // The focus request is not sent during selectStreet itself. It arrives with a later turn of
    // the event loop, which drainEvents carries out.
    EXPECT_TRUE(focus.empty());
    lumrik::test::drainEvents();
    EXPECT_EQ(focus, std::vector<OnboardingViewModel::FocusTarget>{OnboardingViewModel::FocusTarget::houseNumber});

    // After dispose the fields no longer reach the lookup.
    vm->dispose();
    vm->setFieldText(F::zip, u"20095"_s);
    // Waits as long as in the check above, so that a lookup still wired to the field would have
    // shown up among the requests.
    w.run(w.scheduler.delay(1s));
    // Earlier lookups are in this list too, so the loop looks for the one postal code that was
    // typed after dispose.
    for (const LoggedRequest& request : w.controls.requests()) {
        if (request.target == u"lookup_address"_s) {
            EXPECT_NE(request.params.value("postal_code", ""), "20095");
        }
    }
}
