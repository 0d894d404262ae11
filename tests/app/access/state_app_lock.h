/*
 * Keeps one AppLockState in a subject that setState() feeds and that both state() and
 * observeState() read, so a direct read and the stream agree. PIN checks answer unavailable and
 * PIN changes answer false, whatever is passed in.
 */
#pragma once

// An app lock whose state the test sets, for services that only follow the state (the rights, the audit
// actor). Its operations do nothing; lock() is counted.

#include "app/data/services/access/app_lock_service.h"

class StateAppLock final : public AppLockService {
public:
    int lockCalls = 0;
    // The answer of canRegenerateTherapistPin() for every therapist id; a test sets it to false to
    // take the permission away.
    bool therapistPinsAllowed = true;

    void setState(AppLockState state) { subject_.add(std::move(state)); }

    AppLockState state() const override { return subject_.value(); }
    // Hands out the subject itself, so a listener that joins late first gets the current state.
    Stream<AppLockState> observeState() const override { return subject_; }
    void registerActivity() override {}
    void lock() override { ++lockCalls; }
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
    // The PIN setters are coroutines that finish without suspending, so awaiting one needs no
    // scheduler step.
    QCoro::Task<bool> setOwnPin(QString) override { co_return false; }
    QCoro::Task<bool> setUserProfilePin(UserProfile, QString) override { co_return false; }
    QCoro::Task<bool> setTherapistPin(qint64, QString) override { co_return false; }
    QCoro::Task<bool> setQuestionnairePin(QString) override { co_return false; }
    bool canRegenerateTherapistPin(qint64) const override { return therapistPinsAllowed; }
    int pinLengthForUserProfile(const UserProfile&) const override { return 4; }
    void setQuestionnaireActive(bool) override {}

private:
    // Starts with a default state, so state() has a value before the first setState().
    BehaviorSubject<AppLockState> subject_{AppLockState{}};
};
