#pragma once

// The onboarding layer: the set-up wizard over the whole application while a signed-in practice still has
// to be set up (no therapist yet, not marked as set up, once the first load is done) or the privacy step
// is due, and again after a restart request. A practice that already has therapists but was never marked
// is marked as set up once, without showing anything — unless its demo practice was left unfinished: then
// the layer has the seeder finish it first (once the first load is done, so the local copy holds what the
// interrupted run wrote), and marks the practice only after the seeder's completion marker. The wizard page itself comes from the registered
// OnboardingScreenFactory; without one the layer decides, marks and restarts but shows nothing.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/data/entities/office.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/services/onboarding/onboarding_flags.h"
#include "app/ui/office/screens/onboarding/onboarding_screen_factory.h"
#include "app/ui/shared/main/one_time_hint_gate.h"
#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/operators.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"

class PrivacyConsentService;
class ServiceLocator;

class OnboardingOverlay final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<OnboardingFlags> flags = std::make_shared<OnboardingFlags>();
        // None: the privacy step is never due.
        std::shared_ptr<PrivacyConsentService> privacy;
        // None: the first load never ends (nobody loads).
        std::shared_ptr<ValueNotifier<bool>> baseLoadDone;
        std::shared_ptr<BackendClient> client;
        Stream<std::optional<Office>> office = reactive_detail::endedStream<std::optional<Office>>();
        Stream<std::vector<TherapistWithDetails>> therapists = reactive_detail::endedStream<std::vector<TherapistWithDetails>>();
        std::function<QCoro::Task<bool>()> markOnboardingCompleted;
        // Null: no wizard page to show.
        std::function<QWidget*(OnboardingScreenArgs)> screen;
        // After a completion that follows seeding the demo practice.
        std::function<void()> openCalendar;
        // Whether a demo seeding of the practice was interrupted; null: never.
        std::function<bool(qint64 officeId)> demoSeedingInterrupted;
        // Finishes the interrupted demo seeding.
        std::function<QCoro::Task<void>()> resumeDemoSeeding;
    };

    explicit OnboardingOverlay(Dependencies dependencies, QWidget* parent = nullptr);
    ~OnboardingOverlay() override;

    // The overlay of the registered services.
    static Dependencies dependenciesFrom(ServiceLocator& locator);

    bool isAuthenticated() const;
    bool setupNeeded() const;
    bool showWelcome() const;
    bool isShown() const;
    std::optional<bool> privacyStepDue() const { return privacyStepDue_; }
    bool markedAsSetUp() const { return marked_; }
    // The wizard page shown now, if any.
    QWidget* page() const { return page_; }
    // The completion the wizard calls.
    void complete();

private:
    void checkPrivacy();
    QCoro::Task<void> askPrivacy(std::shared_ptr<PrivacyConsentService> privacy);
    void tryMarkAlreadySetUp();
    bool demoSeedingInterrupted() const;
    QCoro::Task<void> resumeDemoSeeding();
    void onRestartRequest();
    void render();

    Dependencies deps_;
    std::optional<bool> privacyStepDue_;
    bool welcomeDismissed_ = false;
    std::optional<Office> office_;
    bool officeKnown_ = false;
    bool therapistsLoaded_ = false;
    bool baseLoadDone_ = false;
    bool hasTherapists_ = false;
    bool marked_ = false;
    bool restartRequested_ = false;
    // Once per program run: a resumed seeding that fails again is left to the next start.
    bool resumeStarted_ = false;
    bool closed_ = false;
    std::vector<Subscription> subscriptions_;
    QPointer<QWidget> page_;
    QString pageKey_;
    // One-time hints wait while the wizard or the consent page shows: their shade would lie over it.
    std::optional<OneTimeHintGate::Hold> hintHold_;
    LifeGuard alive_;
};
