/*
 * Keeps one AppLockState in a reactive subject and lets a test shape it. Setters and the overrides
 * that change state copy the current value, alter their own fields and publish the copy, so
 * settings made one after another add up and observers see each change. PINs are kept in plain
 * form beside the state, while the state itself only gets placeholder hash and salt. Unlocking is
 * not simulated: each attempt answers unavailable.
 */
#pragma once

// An app lock for the questionnaire's pages: it counts the questionnaire mode as the real one does, counts
// locks, and stores a questionnaire PIN as the test says.

#include <algorithm>

#include "app/data/services/access/app_lock_service.h"
#include "platform/reactive/subjects.h"

// Once lock() has run, locked stays true for the object's life, as no member sets it back. Tests
// that need an unlocked state should build a new object.
class QuestionnaireLock final : public AppLockService {
public:
    int lockCalls = 0;
    // Number of open holders, never below 0; questionnaireActive is true exactly while it is above
    // 0.
    int depth = 0;
    // Decides both setOwnPin and setQuestionnairePin. When false, they answer false and leave
    // state and stored PINs untouched.
    bool pinStoreSucceeds = true;
    std::optional<QString> storedPin;
    std::optional<QString> storedOwnPin;

    // The signed-in user, with a PIN or without.
    void setSignedInUser(bool withPin)
    {
        // Starting from the current state keeps an earlier setTestPractice or questionnaire PIN,
        // but the user is rebuilt from scratch, so withPin = false also drops an earlier PIN.
        AppLockState next = state();
        UserProfile user;
        user.id = 1;
        user.role = QStringLiteral("admin");
        if (withPin) {
            user.unlockPinHash = QStringLiteral("hash");
            user.unlockPinSalt = QStringLiteral("salt");
        }
        next.authenticatedUser = user;
        next.activeAccessType = ActiveAccessType::authenticatedUser;
        next.activeUserProfileId = user.id;
        subject_.add(next);
    }
    void setTestPractice(bool test)
    {
        AppLockState next = state();
        next.isTestPractice = test;
        subject_.add(next);
    }

    void setHasQuestionnairePin(bool has)
    {
        AppLockState next = state();
        // Hash and salt are set and cleared together, so no state has one without the other.
        next.questionnairePinHash = has ? std::optional<QString>(QStringLiteral("hash")) : std::nullopt;
        next.questionnairePinSalt = has ? std::optional<QString>(QStringLiteral("salt")) : std::nullopt;
        subject_.add(next);
    }

    AppLockState state() const override { return subject_.value(); }
    Stream<AppLockState> observeState() const override { return subject_; }
    void registerActivity() override {}
    void lock() override
    {
        ++lockCalls;
        AppLockState next = state();
        next.locked = true;
        subject_.add(next);
    }
    PinVerificationResult unlockAuthenticatedUserWithPin(const QString&) override { return PinVerificationResult::unavailable; }
    PinVerificationResult unlockLocalUserWithPin(const UserProfile&, const QString&) override
    {
        return PinVerificationResult::unavailable;
    }
    PinVerificationResult unlockTherapistWithPin(const Therapist&, const QString&) override
    {
        return PinVerificationResult::unavailable;
    }
    PinVerificationResult unlockQuestionnaireWithPin(const QString&) override { return PinVerificationResult::unavailable; }
    QCoro::Task<bool> setOwnPin(QString pin) override
    {
        if (!pinStoreSucceeds)
            co_return false;
        storedOwnPin = pin;
        // Publishes the user as having a PIN, so a later look at the state agrees with
        // storedOwnPin.
        setSignedInUser(true);
        co_return true;
    }
    QCoro::Task<bool> setUserProfilePin(UserProfile, QString) override { co_return false; }
    QCoro::Task<bool> setTherapistPin(qint64, QString) override { co_return false; }
    QCoro::Task<bool> setQuestionnairePin(QString pin) override
    {
        if (pinStoreSucceeds) {
            storedPin = pin;
            setHasQuestionnairePin(true);
        }
        co_return pinStoreSucceeds;
    }
    bool canRegenerateTherapistPin(qint64) const override { return false; }
    int pinLengthForUserProfile(const UserProfile&) const override { return 4; }
    void setQuestionnaireActive(bool active) override
    {
        // An unmatched release at depth 0 gives max(0, -1) = 0, so the next holder brings it to 1
        // and not back to 0.
        depth = std::max(0, depth + (active ? 1 : -1));
        AppLockState next = state();
        next.questionnaireActive = depth > 0;
        subject_.add(next);
    }

private:
    BehaviorSubject<AppLockState> subject_{AppLockState{}};
};
