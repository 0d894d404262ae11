#pragma once

// Who uses the shared practice device and whether it is locked. The signed-in user's profile row, the
// practice's therapists and local users (profiles without an e-mail address) and the practice row are
// followed live; a person takes over the device with their own PIN, the device locks after five minutes
// without activity, when the person in charge is removed and on demand, and while a patient fills in a
// questionnaire it locks to the practice's questionnaire PIN.
//
// Decided: a device is never opened for nobody. A signed-in user whose profile row is missing identifies
// nobody: the device stays as locked as it was (a restored session stays locked until the row arrives), and
// the rights, which follow this state, grant nothing. PINs have no built-in values: a test practice's
// people get ordinary salted hashes when the practice is set up, and are checked like everyone else.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/access/app_lock_state.h"
#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subjects.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

struct Office;
class UniversalEntityService;
class UnlockPinService;
class UserProfileDao;

enum class PinVerificationResult {
    success,
    missingPin,  // the person has no PIN
    invalidPin,  // wrong PIN
    unavailable, // nothing to unlock against
    forbidden,   // the lock screen's own refusal; the service never answers it
};

class AppLockService {
public:
    virtual ~AppLockService() = default;

    // The current state, readable at any time.
    virtual AppLockState state() const = 0;
    // Every state; a new listener first gets the current one.
    virtual Stream<AppLockState> observeState() const = 0;

    // A pointer or key event of the user: restarts the inactivity timer while unlocked and signed in.
    virtual void registerActivity() = 0;
    virtual void lock() = 0;

    // The access fields change only on success; otherwise the state stays as it is.
    virtual PinVerificationResult unlockAuthenticatedUserWithPin(const QString& pin) = 0;
    virtual PinVerificationResult unlockLocalUserWithPin(const UserProfile& user, const QString& pin) = 0;
    virtual PinVerificationResult unlockTherapistWithPin(const Therapist& therapist, const QString& pin) = 0;
    // Hands the device back from the patient: the questionnaire lock ends, the device stays locked.
    virtual PinVerificationResult unlockQuestionnaireWithPin(const QString& pin) = 0;
    // The signed-in user without a PIN opens the device with the account's password, which only the
    // backend's sign-in checks: invalidPin for a wrong password, unavailable when nobody without a PIN is
    // signed in or the check cannot run. None of this by default.
    virtual QCoro::Task<PinVerificationResult> unlockAuthenticatedUserWithPassword(QString password);

    // Each false for a refusal or a write that failed, true once the row holds the new hash.
    virtual QCoro::Task<bool> setOwnPin(QString pin) = 0;
    virtual QCoro::Task<bool> setUserProfilePin(UserProfile userProfile, QString pin) = 0;
    virtual QCoro::Task<bool> setTherapistPin(qint64 therapistId, QString pin) = 0;
    virtual QCoro::Task<bool> setQuestionnairePin(QString pin) = 0;
    virtual bool canRegenerateTherapistPin(qint64 therapistId) const = 0;
    // 6 digits for an administrator's profile, 4 otherwise.
    virtual int pinLengthForUserProfile(const UserProfile& userProfile) const = 0;

    // A questionnaire screen starts (true) or ends (false); nested screens keep the mode until the last ends.
    virtual void setQuestionnaireActive(bool active) = 0;
};

class AppLockServiceImpl final : public AppLockService {
public:
    static constexpr std::chrono::minutes kInactivityTimeout{5};

    struct Dependencies {
        // The session and its changes.
        std::shared_ptr<BackendClient> client;
        // The live lists of therapists, user profiles and the practice row, and the PIN writes.
        std::shared_ptr<UniversalEntityService> entities;
        // The signed-in user's own row.
        std::shared_ptr<UserProfileDao> userProfiles;
        // The public configuration's test-practice flag; none: not a test practice.
        std::function<bool()> isTestPractice;
        // Where readable PIN copies go, looked up when a PIN is set; none or null: no copies.
        std::function<std::shared_ptr<UnlockPinService>()> unlockPins;
    };

    // Follows what `dependencies` gives; without collaborators it only holds the initial state. A session
    // the client already holds is handled as restored at start.
    explicit AppLockServiceImpl(Dependencies dependencies = {}, Clock& clock = Clock::system(),
                                Scheduler& scheduler = Scheduler::system());
    ~AppLockServiceImpl() override;
    AppLockServiceImpl(const AppLockServiceImpl&) = delete;
    AppLockServiceImpl& operator=(const AppLockServiceImpl&) = delete;

    AppLockState state() const override { return subject_.value(); }
    Stream<AppLockState> observeState() const override { return subject_; }

    void registerActivity() override;
    void lock() override;

    PinVerificationResult unlockAuthenticatedUserWithPin(const QString& pin) override;
    PinVerificationResult unlockLocalUserWithPin(const UserProfile& user, const QString& pin) override;
    PinVerificationResult unlockTherapistWithPin(const Therapist& therapist, const QString& pin) override;
    PinVerificationResult unlockQuestionnaireWithPin(const QString& pin) override;
    QCoro::Task<PinVerificationResult> unlockAuthenticatedUserWithPassword(QString password) override;

    QCoro::Task<bool> setOwnPin(QString pin) override;
    QCoro::Task<bool> setUserProfilePin(UserProfile userProfile, QString pin) override;
    QCoro::Task<bool> setTherapistPin(qint64 therapistId, QString pin) override;
    QCoro::Task<bool> setQuestionnairePin(QString pin) override;
    bool canRegenerateTherapistPin(qint64 therapistId) const override;
    int pinLengthForUserProfile(const UserProfile& userProfile) const override;

    void setQuestionnaireActive(bool active) override;

private:
    enum class PinOwner { therapist, userProfile };

    void publish(AppLockState next);
    void update(const AppLockState::Changes& changes) { publish(state().copyWith(changes)); }
    bool isTestPractice() const;

    void onSession(const std::optional<AuthSession>& session, AuthChangeEvent event, bool atStartUp);
    void onProfileRow(const std::optional<UserProfile>& profile);
    void onTherapists(const std::vector<Therapist>& therapists);
    void onUserProfiles(const std::vector<UserProfile>& profiles);
    void onOffices(const std::vector<Office>& offices);
    // After the person in charge disappeared: the signed-in user, or nobody, behind a closed lock.
    AppLockState::Changes fallbackToSignedInUser() const;

    void restartInactivityTimer();
    void stopInactivityTimer() { inactivityTimer_.cancel(); }

    // The hash and salt of a new PIN on the row, a readable copy, and the state at once.
    QCoro::Task<bool> writePin(PinOwner owner, qint64 id, QString pin);

    Dependencies dependencies_;
    Clock& clock_;
    Scheduler& scheduler_;
    BehaviorSubject<AppLockState> subject_{AppLockState{}};
    Subscription therapists_;
    Subscription userProfiles_;
    Subscription offices_;
    Subscription authChanges_;
    Subscription profileRow_;
    Subscription inactivityTimer_;
    bool justSignedIn_ = false;
    int questionnaireDepth_ = 0;
    LifeGuard alive_;
};
