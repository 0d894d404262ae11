/*
 * Decides from several asynchronous inputs whether the wizard covers the application, and marks a
 * practice that already has therapists as set up. The office, therapist, first-load, sign-in and
 * privacy answers arrive in no fixed order; each stores its value in a member and calls render,
 * which works out the visible state afresh. New office, therapist and first-load values also call
 * tryMarkAlreadySetUp, which acts only once its conditions hold together. The wizard reports back
 * through onDone, which leads to complete.
 */
#include "app/ui/office/main/onboarding_overlay.h"

#include <QVBoxLayout>

#include "app/data/di/service_locator.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/onboarding/demo_data_seeder.h"
#include "app/data/services/onboarding/demo_seeding_marker.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> markIgnoringFailure(std::function<QCoro::Task<bool>()> mark)
{
    try {
        co_await mark();
    } catch (...) {
        // Tried again at the next start.
    }
}

// The service is a parameter, so the coroutine's frame holds its own shared pointer. A coroutine
// lambda would read its capture from the lambda object, which may be gone when the call resumes.
QCoro::Task<bool> markWith(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->markOnboardingCompleted();
}

QCoro::Task<void> seedWith(std::shared_ptr<DemoDataSeeder> seeder)
{
    co_await seeder->seed();
}

} // namespace

OnboardingOverlay::Dependencies OnboardingOverlay::dependenciesFrom(ServiceLocator& locator)
{
    Dependencies deps;
    if (auto flags = locator.getSharedIfRegistered<OnboardingFlags>())
        deps.flags = flags;
    deps.privacy = locator.getSharedIfRegistered<PrivacyConsentService>();
    // The pointer made here shares ownership of the sync service but points at its notifier, so
    // the service lives as long as the overlay holds the notifier.
    if (auto sync = locator.getSharedIfRegistered<SubscriptionService>())
        deps.baseLoadDone = std::shared_ptr<ValueNotifier<bool>>(sync, &sync->initialBaseLoadDone());
    deps.client = locator.getSharedIfRegistered<BackendClient>();
    if (auto office = locator.getSharedIfRegistered<OfficeService>()) {
        deps.office = office->observeOffice();
        deps.markOnboardingCompleted = [office] { return markWith(office); };
    }
    deps.therapists = MainScaffoldPage::sourcesFrom(locator).therapists;
    if (auto marker = locator.getSharedIfRegistered<DemoSeedingMarker>()) {
        deps.demoSeedingInterrupted = [marker](qint64 officeId) { return marker->pending(officeId).has_value(); };
        if (auto seeder = locator.getSharedIfRegistered<DemoDataSeeder>())
            deps.resumeDemoSeeding = [seeder] { return seedWith(seeder); };
    }
    if (auto factory = locator.getSharedIfRegistered<OnboardingScreenFactory>())
        deps.screen = factory->build;
    deps.openCalendar = [] {
        if (AppRouter* router = AppRouter::root())
            router->navigate(CalendarRoute());
    };
    return deps;
}

OnboardingOverlay::OnboardingOverlay(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies))
{
    setObjectName(u"OnboardingOverlay"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The other methods use the flags without a null check, so a null from the caller is replaced
    // before the first use.
    if (!deps_.flags)
        deps_.flags = std::make_shared<OnboardingFlags>();
    subscriptions_.push_back(deps_.flags->restartRequest->addListener([this] { onRestartRequest(); }));
    checkPrivacy();
    if (deps_.baseLoadDone) {
        // Read once by hand, since the load may already be done when the overlay is built.
        baseLoadDone_ = deps_.baseLoadDone->value();
        subscriptions_.push_back(deps_.baseLoadDone->addListener([this] {
            baseLoadDone_ = deps_.baseLoadDone->value();
            render();
            tryMarkAlreadySetUp();
        }));
    }
    subscriptions_.push_back(deps_.office.listen([this](const std::optional<Office>& office) {
        office_ = office;
        officeKnown_ = true;
        render();
        tryMarkAlreadySetUp();
    }));
    subscriptions_.push_back(deps_.therapists.listen(
        [this](const std::vector<TherapistWithDetails>& therapists) {
            therapistsLoaded_ = true;
            hasTherapists_ = !therapists.empty();
            render();
            tryMarkAlreadySetUp();
        },
        [this](std::exception_ptr) {
            // A failed therapist stream counts as loaded and leaves hasTherapists_ at its last
            // value. Before any list came that is false, so the wizard can still appear.
            therapistsLoaded_ = true;
            render();
        }));
    if (deps_.client) {
        subscriptions_.push_back(deps_.client->authStateChanges().listen([this](const AuthChange& change) {
            // A new sign-in lifts the closing set by complete, so the wizard can show again in the
            // same run.
            if (change.event == AuthChangeEvent::SignedIn)
                closed_ = false;
            render();
        }));
    }
    render();
}

OnboardingOverlay::~OnboardingOverlay()
{
    // Expired first, so a suspended privacy check or seeding, or a late onDone, finds the token
    // dead and touches no member.
    alive_.expire();
    subscriptions_.clear();
}

bool OnboardingOverlay::isAuthenticated() const
{
    return deps_.client && deps_.client->currentSession().has_value();
}

// Data that has not arrived never counts as a need. For example, a signed-in, unmarked office with
// an empty therapist list gives false while the first load runs, because the therapists may simply
// not be there yet.
bool OnboardingOverlay::setupNeeded() const
{
    return isAuthenticated() && office_ && !office_->onboardingCompletedAt && therapistsLoaded_ && baseLoadDone_
        && !hasTherapists_;
}

bool OnboardingOverlay::showWelcome() const
{
    return isAuthenticated() && !welcomeDismissed_ && setupNeeded();
}

bool OnboardingOverlay::isShown() const
{
    // Comparing the optional with true keeps an unknown privacy answer from showing the layer.
    return !closed_ && isAuthenticated() && (privacyStepDue_ == true || setupNeeded());
}

void OnboardingOverlay::checkPrivacy()
{
    if (!deps_.privacy)
        return;
    detach(askPrivacy(deps_.privacy));
}

QCoro::Task<void> OnboardingOverlay::askPrivacy(std::shared_ptr<PrivacyConsentService> privacy)
{
    // Taken before the wait, because the overlay may be destroyed while the service answers.
    const LifeGuard::Token alive = alive_.token();
    const bool due = co_await privacy->needsOnboarding();
    if (!alive)
        co_return;
    privacyStepDue_ = due;
    render();
}

bool OnboardingOverlay::demoSeedingInterrupted() const
{
    return office_ && office_->id && deps_.demoSeedingInterrupted && deps_.demoSeedingInterrupted(*office_->id);
}

QCoro::Task<void> OnboardingOverlay::resumeDemoSeeding()
{
    const LifeGuard::Token alive = alive_.token();
    try {
        co_await deps_.resumeDemoSeeding();
    } catch (...) {
        // The marker stays: the next start tries again.
    }
    if (!alive)
        co_return;
    // Marks the practice if the marker is gone by now. If it is still pending, resumeStarted_
    // blocks a second attempt and the call does nothing.
    tryMarkAlreadySetUp();
}

void OnboardingOverlay::tryMarkAlreadySetUp()
{
    // restartRequested_ is never cleared, so after a restart request this overlay no longer marks
    // the practice by itself.
    if (marked_ || restartRequested_ || deps_.flags->resetInProgress->value())
        return;
    if (!isAuthenticated() || !office_)
        return;
    // Therapists of an unfinished demo practice do not make it set up.
    if (demoSeedingInterrupted()) {
        if (baseLoadDone_ && !resumeStarted_ && deps_.resumeDemoSeeding) {
            resumeStarted_ = true;
            detach(resumeDemoSeeding());
        }
        return;
    }
    if (office_->onboardingCompletedAt || !hasTherapists_)
        return;
    // Set before the call starts, so further office or therapist values cannot start a second one.
    marked_ = true;
    if (deps_.markOnboardingCompleted)
        detach(markIgnoringFailure(deps_.markOnboardingCompleted));
}

void OnboardingOverlay::onRestartRequest()
{
    restartRequested_ = true;
    closed_ = false;
    welcomeDismissed_ = false;
    privacyStepDue_ = true;
    render();
}

void OnboardingOverlay::complete()
{
    // The streams may still report an unfinished set-up at this moment, so closed_ hides the layer
    // until a sign-in or a restart request. Completing the privacy step alone leaves closed_ as it
    // is.
    if (setupNeeded())
        closed_ = true;
    welcomeDismissed_ = true;
    privacyStepDue_ = false;
    render();
    // Asks the service again; its answer replaces the false assumed above.
    checkPrivacy();
    if (deps_.flags->demoDataSeeded->value()) {
        // Cleared before the calendar opens, so one seeding opens it once.
        deps_.flags->demoDataSeeded->setValue(false);
        if (deps_.openCalendar)
            deps_.openCalendar();
    }
}

void OnboardingOverlay::render()
{
    const bool shown = isShown() && deps_.screen;
    if (!shown) {
        delete page_.data();
        pageKey_.clear();
        hide();
        hintHold_.reset();
        return;
    }
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    // Welcome shown, no privacy step and set-up needed give "onboarding-true-false-true". An equal
    // key keeps the present page, and with it what the user has entered, through repeated renders.
    const QString key = u"onboarding-"_s + flag(showWelcome()) + u'-' + flag(privacyStepDue_ == true) + u'-'
        + flag(setupNeeded());
    if (key != pageKey_ || !page_) {
        // A change of any of the three flags starts the wizard anew.
        delete page_.data();
        pageKey_ = key;
        page_ = deps_.screen({.showWelcome = showWelcome(),
                              .privacyStepDue = privacyStepDue_ == true,
                              .setupNeeded = setupNeeded(),
                              .onDone = [this, alive = alive_.token()] {
                                  if (alive)
                                      complete();
                              }});
        if (page_)
            layout()->addWidget(page_);
    }
    // One hold lasts for the whole time the layer shows: later renders keep it, and hiding
    // releases it.
    if (!hintHold_)
        hintHold_.emplace();
    show();
}
