/*
 * Keeps one AppLockState in a subject and turns sessions, database rows, the timer and PIN entries
 * into new versions of it, which all go out through publish(). A session leads to a profile row,
 * and that row puts the signed-in user into the state; the live lists can take the person in
 * charge away again. Unlock methods check a secret first and then name the active person. PIN
 * setters check rights, write the row and patch the state afterwards. Coroutines that wait must
 * test their life token before they touch members again.
 */
#include "app/data/services/access/app_lock_service.h"

#include <algorithm>

#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/entities/office.h"
#include "app/data/services/access/pin_utils.h"
#include "app/data/services/access/unlock_pin_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/async/detach.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// Both optionals are dereferenced only after hasPin() has accepted them. A person without a PIN
// gets missingPin whatever was typed, so an empty entry cannot match a missing hash.
PinVerificationResult checkPin(const std::optional<QString>& hash, const QString& pin, const std::optional<QString>& salt)
{
    if (!hasPin(hash, salt))
        return PinVerificationResult::missingPin;
    return PinUtils::verifyPin(*hash, pin, *salt) ? PinVerificationResult::success : PinVerificationResult::invalidPin;
}

// The role's own PIN length: 6 digits for an administrator, 4 for everyone else.
int pinLengthFor(UserRole role)
{
    return role == UserRole::admin ? 6 : 4;
}

// A hash of an older form, replaced by the current one for the PIN just typed right (the PIN and its
// readable copy stay as they are). Only the rows the signed-in account may write: its own profile, and as an
// administrator the practice's local users and therapists; the others wait for an administrator's device.
QCoro::Task<void> rehashPin(std::shared_ptr<UniversalEntityService> entities, bool therapist, qint64 id, QString pin)
{
    // Hash and salt go into one write because either of them alone would no longer match the
    // other. The update time is left out, unlike in writePin(), since the PIN itself has not
    // changed.
    const QString salt = PinUtils::generateSalt();
    const Row fields{{"unlock_pin_hash", PinUtils::hashPin(pin, salt).toStdString()}, {"unlock_pin_salt", salt.toStdString()}};
    // A named task: g++ 12 mishandles temporaries built inside a co_await expression.
    QCoro::Task<bool> writing = therapist ? entities->updateFields<Therapist>(id, fields) : entities->updateFields<UserProfile>(id, fields);
    // A false result is dropped: the row then still holds the older hash, and the next correct
    // entry tries again.
    co_await writing;
}

// The role asked for is that of the signed-in account, not of the person in charge of the device,
// because the write runs under that account. An administrator who merely unlocked someone else's
// device does not qualify.
bool mayRehash(const AppLockState& state, bool ownProfile)
{
    if (!state.authenticatedUser || state.isTestPractice)
        return false;
    return ownProfile || userRoleFromValue(state.authenticatedUser->role) == UserRole::admin;
}

} // namespace

AppLockServiceImpl::AppLockServiceImpl(Dependencies dependencies, Clock& clock, Scheduler& scheduler)
    : dependencies_(std::move(dependencies)), clock_(clock), scheduler_(scheduler)
{
    if (const auto& entities = dependencies_.entities) {
        // Stream errors end in empty handlers, here and in the other subscriptions, so a failing
        // source leaves the last published state in place.
        therapists_ = entities->observe<Therapist>().listen(
            [this](const std::vector<Therapist>& therapists) { onTherapists(therapists); }, [](std::exception_ptr) {});
        userProfiles_ = entities->observe<UserProfile>().listen(
            [this](const std::vector<UserProfile>& profiles) { onUserProfiles(profiles); }, [](std::exception_ptr) {});
        offices_ = entities->observe<Office>().listen(
            [this](const std::vector<Office>& offices) { onOffices(offices); }, [](std::exception_ptr) {});
    }
    if (const auto& client = dependencies_.client) {
        authChanges_ = client->authStateChanges().listen(
            [this](const AuthChange& change) { onSession(change.session, change.event, false); },
            [](std::exception_ptr) {});
        // The only call with atStartUp set: it locks before any profile row is known. Sessions
        // arriving later through the listener leave the lock to onProfileRow().
        onSession(client->currentSession(), AuthChangeEvent::InitialSession, true);
    }
}

AppLockServiceImpl::~AppLockServiceImpl()
{
    // Coroutines still waiting for a write or a sign-in hold tokens of this guard; once it has
    // expired they return without using the destroyed service.
    alive_.expire();
}

void AppLockServiceImpl::publish(AppLockState next)
{
    if (subject_.isClosed())
        return;
    // Overwrites whatever the caller's copy holds, so the flag is read anew for each published
    // state. A change of the flag alone reaches listeners with the next publish.
    next.isTestPractice = isTestPractice();
    subject_.add(std::move(next));
}

bool AppLockServiceImpl::isTestPractice() const
{
    return dependencies_.isTestPractice && dependencies_.isTestPractice();
}

// --- Who is at the device ---

void AppLockServiceImpl::onSession(const std::optional<AuthSession>& session, AuthChangeEvent event, bool atStartUp)
{
    // A refreshed token is no new arrival. Going on would reset justSignedIn_, and a refresh
    // between a sign-in and its profile row would then lock a person who has just signed in.
    if (event == AuthChangeEvent::TokenRefreshed)
        return;
    // Cancelled before the session is examined, so the previous person's row cannot report into a
    // signed-out state or that of a successor.
    profileRow_.cancel();
    if (!session) {
        justSignedIn_ = false;
        stopInactivityTimer();
        // Signing out opens the lock, whereas a missing profile row in onProfileRow() keeps it.
        // The timer is stopped first so that it does not fire for a person who has left.
        update({.locked = false, .authenticatedUser = clear, .activeAccessType = ActiveAccessType::none,
                .activeUserProfileId = clear, .activeTherapistId = clear});
        return;
    }
    // Kept until the first profile row arrives, where it lets a fresh sign-in start open despite a
    // PIN.
    justSignedIn_ = event == AuthChangeEvent::SignedIn;
    if (atStartUp) {
        // Locked until the profile row tells whether this person has a PIN.
        stopInactivityTimer();
        // With the access type at none, onProfileRow() treats the first row as a new person and
        // decides the lock again.
        update({.locked = true, .activeAccessType = ActiveAccessType::none, .activeUserProfileId = clear,
                .activeTherapistId = clear});
    }
    if (dependencies_.userProfiles) {
        // The session's user id is the row's uuid; the numeric id used in the state comes from the
        // row itself.
        profileRow_ = dependencies_.userProfiles->observeByUuid(session->user.id)
                          .listen([this](const std::optional<UserProfile>& profile) { onProfileRow(profile); },
                                  [](std::exception_ptr) {});
    }
}

void AppLockServiceImpl::onProfileRow(const std::optional<UserProfile>& profile)
{
    const AppLockState current = state();
    // Left empty when nobody was identified, which compares unequal to any profile id below.
    const std::optional<qint64> previousId =
        current.authenticatedUser ? std::optional<qint64>(current.authenticatedUser->id) : std::nullopt;
    if (!profile) {
        // Nobody is identified; a locked device stays locked.
        stopInactivityTimer();
        // The type none also means that the next row counts as a new person, even if it carries
        // the same id as before.
        update({.authenticatedUser = clear, .activeAccessType = ActiveAccessType::none, .activeUserProfileId = clear,
                .activeTherapistId = clear});
        return;
    }
    const bool profileHasPin = hasPin(profile->unlockPinHash, profile->unlockPinSalt);
    // Taken for the first row after a sign-in, a restore or a missing row. With a PIN, a fresh
    // sign-in gives open and a restored session gives locked; without a PIN both give open.
    if (profile->id != previousId || current.activeAccessType == ActiveAccessType::none) {
        // A new person at this device: a fresh sign-in starts open, a restored session locks behind a PIN.
        const bool locked = !justSignedIn_ && profileHasPin;
        // Used up by one row: if the row vanishes and comes back, a person with a PIN is locked
        // out until it is typed.
        justSignedIn_ = false;
        update({.locked = locked, .authenticatedUser = *profile, .activeAccessType = ActiveAccessType::authenticatedUser,
                .activeUserProfileId = profile->id, .activeTherapistId = clear});
        if (locked)
            stopInactivityTimer();
        else
            restartInactivityTimer();
        return;
    }
    // The same person with an edited row. The active person is carried over, so a therapist
    // working at the device is not displaced by a change to the signed-in user's profile.
    AppLockState next = current.copyWith({.authenticatedUser = *profile});
    if (current.activeAccessType == ActiveAccessType::authenticatedUser && current.activeUserProfileId) {
        next.activeUserProfileId = profile->id;
        // This can open the lock but not close it. Locked with the PIN removed gives true &&
        // false, so open; open with a PIN newly set gives false && true, so it stays open.
        next.locked = current.locked && profileHasPin;
    }
    // Read before the move below, after which the contents of next can no longer be relied on.
    const bool unlocked = !next.locked;
    publish(std::move(next));
    if (unlocked)
        restartInactivityTimer();
}

AppLockState::Changes AppLockServiceImpl::fallbackToSignedInUser() const
{
    const AppLockState current = state();
    // Locks even if the signed-in user has no PIN. Nothing is published here: the callers merge
    // these changes into their new list and stop the timer.
    AppLockState::Changes changes{.locked = true, .activeTherapistId = clear};
    if (current.authenticatedUser) {
        changes.activeAccessType = ActiveAccessType::authenticatedUser;
        changes.activeUserProfileId = current.authenticatedUser->id;
    } else {
        changes.activeAccessType = ActiveAccessType::none;
        changes.activeUserProfileId = clear;
    }
    return changes;
}

void AppLockServiceImpl::onTherapists(const std::vector<Therapist>& therapists)
{
    const AppLockState current = state();
    AppLockState next = current.copyWith({.therapists = therapists});
    // Asked only while a therapist is in charge. With therapist 7 active, a list of 3 and 5 counts
    // as gone, and so does an empty list; a therapist without an id matches nobody.
    const bool gone = current.activeTherapistId && current.activeAccessType == ActiveAccessType::therapist
                      && std::none_of(therapists.begin(), therapists.end(), [&](const Therapist& therapist) {
                             return therapist.id == current.activeTherapistId;
                         });
    if (gone) {
        // Applied to next rather than current, so the new list and the lock go out in one state
        // and listeners never see one without the other.
        next = next.copyWith(fallbackToSignedInUser());
        stopInactivityTimer();
    }
    publish(std::move(next));
}

void AppLockServiceImpl::onUserProfiles(const std::vector<UserProfile>& profiles)
{
    std::vector<UserProfile> localUsers;
    for (const UserProfile& profile : profiles) {
        // An address of spaces only counts as none. A local user who is given an address drops out
        // of this list, and the device locks if that person was in charge.
        if (profile.email.trimmed().isEmpty())
            localUsers.push_back(profile);
    }
    const AppLockState current = state();
    const bool gone = current.isLocalUserAccess()
                      && std::none_of(localUsers.begin(), localUsers.end(), [&](const UserProfile& user) {
                             return user.id == *current.activeUserProfileId;
                         });
    // The list is moved away here, so gone has to be worked out beforehand.
    AppLockState next = current.copyWith({.localUsers = std::move(localUsers)});
    if (gone) {
        next = next.copyWith(fallbackToSignedInUser());
        stopInactivityTimer();
    }
    publish(std::move(next));
}

void AppLockServiceImpl::onOffices(const std::vector<Office>& offices)
{
    // An empty list is no news: the last known questionnaire PIN stays in force instead of being
    // cleared.
    if (offices.empty())
        return;
    const Office& office = offices.front();
    AppLockState::Changes changes;
    // A row without a hash has to clear the field expressly; a field left out of the changes would
    // keep the old PIN valid.
    changes.questionnairePinHash = office.questionnairePinHash ? Clearable<QString>(*office.questionnairePinHash)
                                                               : Clearable<QString>(clear);
    changes.questionnairePinSalt = office.questionnairePinSalt ? Clearable<QString>(*office.questionnairePinSalt)
                                                               : Clearable<QString>(clear);
    update(changes);
}

// --- Locking ---

void AppLockServiceImpl::restartInactivityTimer()
{
    // Called on unlocking, on activity and when a profile row leaves the device open. lock() looks
    // at the state afresh when the time is up, so an expiry with nothing to lock has no effect.
    inactivityTimer_ = scheduler_.singleShot(kInactivityTimeout, [this] { lock(); });
}

void AppLockServiceImpl::registerActivity()
{
    const AppLockState current = state();
    if (!current.locked && current.authenticatedUser)
        restartInactivityTimer();
}

void AppLockServiceImpl::lock()
{
    const AppLockState current = state();
    // A running questionnaire with a PIN locks without asking canLock(). If the practice has no
    // such PIN, the ordinary rule applies and questionnaireLock is written as false, so staff
    // unlock with their own PIN.
    const bool questionnaireLock = current.questionnaireActive && current.hasQuestionnairePin();
    if (!questionnaireLock && !current.canLock())
        return;
    stopInactivityTimer();
    update({.locked = true, .questionnaireLock = questionnaireLock});
}

// --- Unlocking ---

PinVerificationResult AppLockServiceImpl::unlockAuthenticatedUserWithPin(const QString& pin)
{
    const AppLockState current = state();
    if (!current.authenticatedUser)
        return PinVerificationResult::unavailable;
    // Refers into the local copy, not the subject, so it stays valid while update() publishes a
    // new state.
    const UserProfile& user = *current.authenticatedUser;
    const PinVerificationResult result = checkPin(user.unlockPinHash, pin, user.unlockPinSalt);
    if (result != PinVerificationResult::success)
        return result;
    // The hash is set here, since checkPin() succeeded. Detached so that unlocking does not wait
    // for the write; rehashPin() owns its arguments and uses nothing of this object.
    if (PinUtils::needsRehash(*user.unlockPinHash) && dependencies_.entities && mayRehash(current, true))
        detach(rehashPin(dependencies_.entities, false, user.id, pin));
    update({.locked = false, .activeAccessType = ActiveAccessType::authenticatedUser, .activeUserProfileId = user.id,
            .activeTherapistId = clear});
    restartInactivityTimer();
    return result;
}

PinVerificationResult AppLockServiceImpl::unlockLocalUserWithPin(const UserProfile& user, const QString& pin)
{
    // Checked against the hash in the profile passed in, not looked up in localUsers, so the
    // answer is as current as the caller's copy.
    const PinVerificationResult result = checkPin(user.unlockPinHash, pin, user.unlockPinSalt);
    if (result != PinVerificationResult::success)
        return result;
    // Someone else's row, hence false: under an account that is no administrator's the older hash
    // stays, and the unlock succeeds regardless.
    if (PinUtils::needsRehash(*user.unlockPinHash) && dependencies_.entities && mayRehash(state(), false))
        detach(rehashPin(dependencies_.entities, false, user.id, pin));
    update({.locked = false, .activeAccessType = ActiveAccessType::localUser, .activeUserProfileId = user.id,
            .activeTherapistId = clear});
    restartInactivityTimer();
    return result;
}

PinVerificationResult AppLockServiceImpl::unlockTherapistWithPin(const Therapist& therapist, const QString& pin)
{
    // Without an id the state could not name this therapist as the active one, so the PIN is not
    // even checked.
    if (!therapist.id)
        return PinVerificationResult::unavailable;
    const PinVerificationResult result = checkPin(therapist.unlockPinHash, pin, therapist.unlockPinSalt);
    if (result != PinVerificationResult::success)
        return result;
    if (PinUtils::needsRehash(*therapist.unlockPinHash) && dependencies_.entities && mayRehash(state(), false))
        detach(rehashPin(dependencies_.entities, true, *therapist.id, pin));
    // The user id is cleared as the therapist's is set, the reverse of the two unlocks above;
    // otherwise the state would name two people at once.
    update({.locked = false, .activeAccessType = ActiveAccessType::therapist, .activeUserProfileId = clear,
            .activeTherapistId = *therapist.id});
    restartInactivityTimer();
    return result;
}

PinVerificationResult AppLockServiceImpl::unlockQuestionnaireWithPin(const QString& pin)
{
    const AppLockState current = state();
    // At an ordinary lock even the right questionnaire PIN is refused, so it cannot stand in for a
    // personal one.
    if (!current.questionnaireLock)
        return PinVerificationResult::unavailable;
    const PinVerificationResult result = checkPin(current.questionnairePinHash, pin, current.questionnairePinSalt);
    if (result != PinVerificationResult::success)
        return result;
    // Back from the patient to the ordinary lock screen, where staff unlock with their own PIN.
    questionnaireDepth_ = 0;
    // The depth is reset first: if 2 were left over from nested screens, the next screen to end
    // would make it 1 and switch the mode on again. From 0, late ends stay at 0.
    update({.questionnaireActive = false, .questionnaireLock = false});
    return result;
}

QCoro::Task<PinVerificationResult> AppLockService::unlockAuthenticatedUserWithPassword(QString)
{
    co_return PinVerificationResult::unavailable;
}

QCoro::Task<PinVerificationResult> AppLockServiceImpl::unlockAuthenticatedUserWithPassword(QString password)
{
    const AppLockState current = state();
    // Held in the coroutine's own frame, so the client outlives the wait even if the service does
    // not.
    const std::shared_ptr<BackendClient> client = dependencies_.client;
    const std::optional<AuthSession> session = client ? client->currentSession() : std::nullopt;
    // Only for a user without a PIN: whoever has one unlocks with it.
    if (!current.authenticatedUser || current.authenticatedUserHasPin() || current.questionnaireLock || !session
        || session->user.email.isEmpty())
        co_return PinVerificationResult::unavailable;
    // Remembered to notice a change of person while the backend is answering.
    const qint64 userId = current.authenticatedUser->id;
    const LifeGuard::Token alive = alive_.token();
    PinVerificationResult result = PinVerificationResult::success;
    try {
        // The backend's own sign-in is the only check of a password; it renews this user's session.
        QCoro::Task<AuthSession> signingIn = client->signInWithPassword(session->user.email, password);
        const AuthSession renewed = co_await signingIn;
        // A session for a different account does not open this person's lock.
        if (renewed.user.id != session->user.id)
            result = PinVerificationResult::unavailable;
    } catch (const BackendError& error) {
        // Only the backend's explicit refusal counts as a wrong password. Any other failure, such
        // as a lost connection, answers unavailable, so a correct password is not reported as
        // wrong.
        result = error.code == u"invalid_credentials"_s ? PinVerificationResult::invalidPin
                                                        : PinVerificationResult::unavailable;
    } catch (...) {
        result = PinVerificationResult::unavailable;
    }
    // If the service has gone meanwhile, the caller still gets the outcome of the sign-in, but no
    // state is touched.
    if (!alive || result != PinVerificationResult::success)
        co_return result;
    // Read again because current dates from before the wait; someone else may have signed in, or
    // everybody out.
    const AppLockState now = state();
    if (!now.authenticatedUser || now.authenticatedUser->id != userId)
        co_return PinVerificationResult::unavailable;
    update({.locked = false, .activeAccessType = ActiveAccessType::authenticatedUser, .activeUserProfileId = userId,
            .activeTherapistId = clear});
    restartInactivityTimer();
    co_return result;
}

// --- Setting PINs ---

bool AppLockServiceImpl::canRegenerateTherapistPin(qint64 therapistId) const
{
    // Comes before the role, so a test practice refuses administrators too, and setTherapistPin()
    // with them.
    if (isTestPractice())
        return false;
    const AppLockState current = state();
    if (current.effectiveRole() == UserRole::admin)
        return true;
    // Her own PIN, on a device she unlocked: the backend lets only an administrator's account write a
    // therapist's PIN, so only on a device signed in as one.
    return current.activeAccessType == ActiveAccessType::therapist && current.activeTherapistId == therapistId
           && current.authenticatedUser && userRoleFromValue(current.authenticatedUser->role) == UserRole::admin;
}

int AppLockServiceImpl::pinLengthForUserProfile(const UserProfile& userProfile) const
{
    return pinLengthFor(userRoleFromValue(userProfile.role));
}

QCoro::Task<bool> AppLockServiceImpl::setTherapistPin(qint64 therapistId, QString pin)
{
    // A therapist's PIN has 4 digits whoever sets it, so an administrator entering 6 here is
    // refused.
    if (!canRegenerateTherapistPin(therapistId) || !PinUtils::isValidPin(pin, 4))
        co_return false;
    co_return co_await writePin(PinOwner::therapist, therapistId, std::move(pin));
}

QCoro::Task<bool> AppLockServiceImpl::setUserProfilePin(UserProfile userProfile, QString pin)
{
    // The length follows the profile being changed, not the person changing it: an administrator
    // gives a colleague with the same role 6 digits and anyone else 4.
    if (isTestPractice() || state().effectiveRole() != UserRole::admin
        || !PinUtils::isValidPin(pin, pinLengthForUserProfile(userProfile)))
        co_return false;
    co_return co_await writePin(PinOwner::userProfile, userProfile.id, std::move(pin));
}

QCoro::Task<bool> AppLockServiceImpl::setOwnPin(QString pin)
{
    // "Own" refers to the person in charge of the device, not to the signed-in account. Therapist
    // and local user are therefore tried first, and the signed-in user's row is written only when
    // that user is in charge.
    const AppLockState current = state();
    if (isTestPractice() || !PinUtils::isValidPin(pin, pinLengthFor(current.effectiveRole())))
        co_return false;
    if (current.isTherapistAccess()) {
        // Being in charge is not enough for a therapist; without a suitable account the PIN is
        // refused before anything is written.
        if (!canRegenerateTherapistPin(*current.activeTherapistId))
            co_return false;
        co_return co_await writePin(PinOwner::therapist, *current.activeTherapistId, std::move(pin));
    }
    if (current.isLocalUserAccess())
        co_return co_await writePin(PinOwner::userProfile, *current.activeUserProfileId, std::move(pin));
    if (current.isAuthenticatedUserContext() && current.authenticatedUser)
        co_return co_await writePin(PinOwner::userProfile, current.authenticatedUser->id, std::move(pin));
    co_return false;
}

QCoro::Task<bool> AppLockServiceImpl::setQuestionnairePin(QString pin)
{
    const AppLockState current = state();
    if (current.effectiveRole() != UserRole::admin || !PinUtils::isValidPin(pin))
        co_return false;
    // 0 stands for no practice, which covers both a missing user and a profile without an office;
    // nothing is written then.
    const qint64 officeId = current.authenticatedUser ? current.authenticatedUser->officeId : 0;
    if (officeId == 0 || !dependencies_.entities)
        co_return false;
    const QString salt = PinUtils::generateSalt();
    const QString hash = PinUtils::hashPin(pin, salt);
    const LifeGuard::Token alive = alive_.token();
    const std::shared_ptr<UniversalEntityService> entities = dependencies_.entities;
    Row fields{{"questionnaire_pin_hash", hash.toStdString()}, {"questionnaire_pin_salt", salt.toStdString()}};
    // A named task: g++ 12 mishandles temporaries built inside a co_await expression.
    QCoro::Task<bool> writing = entities->updateFields<Office>(officeId, std::move(fields));
    const bool written = co_await writing;
    // A finished write is reported as true even if the service has gone, because the row does hold
    // the new PIN.
    if (!written || !alive)
        co_return written;
    // Done at once rather than when the practice row comes round again, so the next lock() already
    // counts on this PIN.
    update({.questionnairePinHash = hash, .questionnairePinSalt = salt});
    co_return true;
}

// Checks neither rights nor the form of the PIN; each caller has to do both first. The state is
// touched only after the row is written, so a failed write leaves the old PIN working.
QCoro::Task<bool> AppLockServiceImpl::writePin(PinOwner owner, qint64 id, QString pin)
{
    if (!dependencies_.entities)
        co_return false;
    const QString salt = PinUtils::generateSalt();
    const QString hash = PinUtils::hashPin(pin, salt);
    const DateTime now = DateTime::now(clock_).toUtc();
    const Row fields{{"unlock_pin_hash", hash.toStdString()},
                     {"unlock_pin_salt", salt.toStdString()},
                     {"unlock_pin_updated_at", now.toIso8601String().toStdString()}};
    const LifeGuard::Token alive = alive_.token();
    // A second owner for the time of the write, as dependencies_ may be destroyed while it runs.
    const std::shared_ptr<UniversalEntityService> entities = dependencies_.entities;
    QCoro::Task<bool> writing = owner == PinOwner::therapist ? entities->updateFields<Therapist>(id, fields)
                                                               : entities->updateFields<UserProfile>(id, fields);
    const bool written = co_await writing;
    if (!written || !alive)
        co_return written;

    if (dependencies_.unlockPins) {
        // The copy is detached and its outcome ignored, since the hash already counts. The owner
        // kind goes along because an id alone does not tell a therapist from a user.
        if (const std::shared_ptr<UnlockPinService> copies = dependencies_.unlockPins())
            detach(copies->storeCopy(id, owner == PinOwner::therapist ? UnlockPinOwner::therapist : UnlockPinOwner::user,
                                     pin));
    }

    // The state current now, not the one before the write: a list that arrived meanwhile stays.
    AppLockState next = state();
    // Patched by hand so that the new PIN unlocks at once, before the live lists deliver the row.
    // An id missing from the list changes nothing.
    if (owner == PinOwner::therapist) {
        for (Therapist& therapist : next.therapists) {
            if (therapist.id == id)
                therapist = therapist.copyWith({.unlockPinHash = hash, .unlockPinSalt = salt, .unlockPinUpdatedAt = now});
        }
    } else {
        for (UserProfile& user : next.localUsers) {
            if (user.id == id)
                user = user.copyWith({.unlockPinHash = hash, .unlockPinSalt = salt, .unlockPinUpdatedAt = now});
        }
        // The signed-in user's PIN is checked against this separate copy, not against localUsers;
        // left alone, it would accept the old PIN until the profile row arrives.
        if (next.authenticatedUser && next.authenticatedUser->id == id)
            next.authenticatedUser =
                next.authenticatedUser->copyWith({.unlockPinHash = hash, .unlockPinSalt = salt, .unlockPinUpdatedAt = now});
    }
    publish(std::move(next));
    co_return true;
}

void AppLockServiceImpl::setQuestionnaireActive(bool active)
{
    // Counts nested screens: two starts give 1 and 2, two ends give 1 and 0. One end too many is
    // held at 0 instead of -1, so the next start still reaches 1 and turns the mode on.
    questionnaireDepth_ = active ? questionnaireDepth_ + 1 : std::clamp(questionnaireDepth_ - 1, 0, 99);
    const bool mode = questionnaireDepth_ > 0;
    // Inner screens publish nothing, as the mode changes only at the first start and the last end.
    // A questionnaire lock is not among the changes, so ending the screen does not lift it.
    if (mode != state().questionnaireActive)
        update({.questionnaireActive = mode});
}
