/*
 * Stands in for the app lock in tests: typed PINs and passwords are compared with values the test
 * sets, and a match publishes a new unlocked state through one subject. The helpers below build
 * the locked device that goes with it, with people whose ids fit the keys kLena and kTina. A test
 * sets a state first, then the PINs or the password, and then calls an unlock method or hands the
 * lock to a view model. Failures leave the state untouched; counting them and making people wait
 * is left to the caller.
 */
#pragma once

// An app lock whose right PINs a test sets, and the people of a locked practice device: the administrator
// signed in, a local user and two therapists (one inactive).

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/data/entities/appointment_with_details.h"

#include "app/data/services/access/app_lock_service.h"
#include "app/ui/office/screens/lock/lock_attempt_info.h"
#include "platform/reactive/subjects.h"

namespace lock_test {

using namespace Qt::StringLiterals;

// An app lock whose right PINs are set per attempt-map key; a right PIN unlocks for that person.
class ScriptedLock final : public AppLockService {
public:
    // A key without an entry means that the person has no PIN (missingPin), which differs from a
    // wrong one (invalidPin). Tests may change the map between calls.
    std::map<QString, QString> pins;
    // The signed-in account's password; none: the check cannot run.
    std::optional<QString> password;
    // Counts each PIN or password check whatever its result, so a test can tell a refused entry
    // from one that never reached the lock. The questionnaire PIN is not counted.
    int unlockCalls = 0;
    int activity = 0;

    // Every state change in this class goes through here, so state() and observers of the stream
    // see the same value.
    void setState(AppLockState state) { subject_.add(std::move(state)); }

    AppLockState state() const override { return subject_.value(); }
    Stream<AppLockState> observeState() const override { return subject_; }
    void registerActivity() override { ++activity; }
    // Only the flag changes; who was active last stays in the state.
    void lock() override
    {
        AppLockState next = state();
        next.locked = true;
        setState(next);
    }
    // A right PIN needs a signed-in user in the state, because the callback reads that user's id.
    PinVerificationResult unlockAuthenticatedUserWithPin(const QString& pin) override
    {
        return check(kAuthenticatedUserEntityKey, pin, [](AppLockState& s) {
            s.activeAccessType = ActiveAccessType::authenticatedUser;
            s.activeUserProfileId = s.authenticatedUser->id;
            s.activeTherapistId.reset();
        });
    }
    PinVerificationResult unlockLocalUserWithPin(const UserProfile& user, const QString& pin) override
    {
        return check(userProfileEntityKey(user.id), pin, [id = user.id](AppLockState& s) {
            s.activeAccessType = ActiveAccessType::localUser;
            s.activeUserProfileId = id;
            s.activeTherapistId.reset();
        });
    }
    PinVerificationResult unlockTherapistWithPin(const Therapist& therapist, const QString& pin) override
    {
        // The callback clears the profile id and sets the therapist id, so only one of the two is
        // set after an unlock.
        return check(therapistEntityKey(therapist.id), pin, [id = therapist.id](AppLockState& s) {
            s.activeAccessType = ActiveAccessType::therapist;
            s.activeUserProfileId.reset();
            s.activeTherapistId = id;
        });
    }
    PinVerificationResult unlockQuestionnaireWithPin(const QString&) override { return PinVerificationResult::invalidPin; }
    // The typed text is taken by value, so it lives in the coroutine's frame and does not depend
    // on the caller's string.
    QCoro::Task<PinVerificationResult> unlockAuthenticatedUserWithPassword(QString typed) override
    {
        ++unlockCalls;
        // Tested before the comparison, which dereferences the optional.
        if (!password)
            co_return PinVerificationResult::unavailable;
        if (typed != *password)
            co_return PinVerificationResult::invalidPin;
        AppLockState next = state();
        next.locked = false;
        next.activeAccessType = ActiveAccessType::authenticatedUser;
        next.activeUserProfileId = next.authenticatedUser->id;
        next.activeTherapistId.reset();
        setState(next);
        co_return PinVerificationResult::success;
    }
    // The setters answer false and store nothing; a test changes a PIN through `pins`.
    QCoro::Task<bool> setOwnPin(QString) override { co_return false; }
    QCoro::Task<bool> setUserProfilePin(UserProfile, QString) override { co_return false; }
    QCoro::Task<bool> setTherapistPin(qint64, QString) override { co_return false; }
    QCoro::Task<bool> setQuestionnairePin(QString) override { co_return false; }
    bool canRegenerateTherapistPin(qint64) const override { return false; }
    int pinLengthForUserProfile(const UserProfile&) const override { return 4; }
    void setQuestionnaireActive(bool) override {}

private:
    // Shared by the three PIN unlocks, which differ only in the key and in `as`, the callback that
    // enters the person as active. The order decides the answer: no entry, then a wrong PIN, then
    // success.
    PinVerificationResult check(const QString& key, const QString& pin, const std::function<void(AppLockState&)>& as)
    {
        ++unlockCalls;
        const auto right = pins.find(key);
        if (right == pins.end())
            return PinVerificationResult::missingPin;
        if (right->second != pin)
            return PinVerificationResult::invalidPin;
        AppLockState next = state();
        next.locked = false;
        // Applied to the copy before it is published, so observers get the unlocked flag and the
        // new active person in one change.
        as(next);
        setState(next);
        return PinVerificationResult::success;
    }

    // Starts with a default state, so state() has a value to return before a test sets one.
    BehaviorSubject<AppLockState> subject_{AppLockState{}};
};

// These have to equal the keys built from the ids, user_profile_ plus lena()'s 7 and therapist_
// plus Tina's 3; otherwise check() finds no PIN for them.
inline const QString kLena = u"user_profile_7"_s;
inline const QString kTina = u"therapist_3"_s;

// With a PIN on the row (which PIN unlocks, `pins` says), or without one.
inline UserProfile admin(bool withPin = true)
{
    UserProfile user;
    user.id = 1;
    // No first or last name is set, and the prompt's title shows this address.
    user.email = u"anna@praxis.de"_s;
    user.role = u"admin"_s;
    if (withPin) {
        user.unlockPinHash = u"hash"_s;
        user.unlockPinSalt = u"salt"_s;
    }
    return user;
}

// Her row has no hash or salt; the scripted lock looks only in `pins`, so she can still unlock.
inline UserProfile lena()
{
    UserProfile user;
    user.id = 7;
    user.firstName = u"Lena"_s;
    user.lastName = u"Lokal"_s;
    user.role = u"receptionist"_s;
    return user;
}

inline Therapist therapist(qint64 id, const QString& first, bool active = true)
{
    Therapist t;
    t.id = id;
    t.firstName = first;
    t.lastName = u"Thera"_s;
    t.color = id;
    t.active = active;
    return t;
}

inline AppLockState lockedState()
{
    AppLockState state;
    state.locked = true;
    state.authenticatedUser = admin();
    state.localUsers = {lena()};
    state.therapists = {therapist(3, u"Tina"_s), therapist(4, u"Paul"_s, false)};
    // The administrator stays entered as the active person while the device is locked.
    state.activeAccessType = ActiveAccessType::authenticatedUser;
    state.activeUserProfileId = 1;
    return state;
}

// An appointment of that therapist from now + `from` to now + `to`.
inline AppointmentWithDetails appointmentOf(const DateTime& now, qint64 id, qint64 therapistId, std::chrono::minutes from,
                                            std::chrono::minutes to)
{
    AppointmentWithDetails row;
    row.appointment.id = id;
    row.appointment.therapistId = therapistId;
    // A negative `from` gives an appointment that has already begun.
    row.appointment.start = now.add(from);
    row.appointment.end = now.add(to);
    return row;
}

// Therapist 3's appointments later (1), starting within 30 minutes (2) and running now (4), and therapist 4's
// running one (3): therapist 3's unlock opens 4.
inline std::vector<AppointmentWithDetails> appointmentsAround(const DateTime& now)
{
    using namespace std::chrono_literals;
    // Row 2 also fits therapist 3 and stands before 4, so code that took the first match instead
    // of the earliest start would open the wrong one.
    return {appointmentOf(now, 1, 3, 40min, 70min), appointmentOf(now, 2, 3, 20min, 50min),
            appointmentOf(now, 3, 4, -10min, 20min), appointmentOf(now, 4, 3, -10min, 20min)};
}

} // namespace lock_test
