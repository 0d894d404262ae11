/*
 * Works out who is in charge of the device, which role that person has and whether the device may
 * lock, all from the fields of one state value. No method changes the state; copyWith builds the
 * next one. The access type and its id pick the person from the therapists, the local users or the
 * signed-in user's row, and the PIN questions are then asked of that person. The lookups return
 * copies, so a result does not follow later states.
 */
#include "app/data/services/access/app_lock_state.h"

#include <algorithm>

using namespace Qt::StringLiterals;

bool hasPin(const std::optional<QString>& hash, const std::optional<QString>& salt)
{
    return hash && !hash->isEmpty() && salt && !salt->isEmpty();
}

// Starts from a full copy, so a field without a line here silently keeps its old value. A new
// field needs a member in Changes and a line in this method.
AppLockState AppLockState::copyWith(const Changes& changes) const
{
    AppLockState next = *this;
    next.locked = changes.locked.value_or(locked);
    next.authenticatedUser = changes.authenticatedUser.applyTo(authenticatedUser);
    // A given list replaces the old one as a whole and is not merged; a given empty list empties
    // it.
    if (changes.therapists)
        next.therapists = *changes.therapists;
    if (changes.localUsers)
        next.localUsers = *changes.localUsers;
    next.activeAccessType = changes.activeAccessType.value_or(activeAccessType);
    next.activeUserProfileId = changes.activeUserProfileId.applyTo(activeUserProfileId);
    next.activeTherapistId = changes.activeTherapistId.applyTo(activeTherapistId);
    next.isTestPractice = changes.isTestPractice.value_or(isTestPractice);
    next.questionnaireActive = changes.questionnaireActive.value_or(questionnaireActive);
    next.questionnaireLock = changes.questionnaireLock.value_or(questionnaireLock);
    next.questionnairePinHash = changes.questionnairePinHash.applyTo(questionnairePinHash);
    next.questionnairePinSalt = changes.questionnairePinSalt.applyTo(questionnairePinSalt);
    return next;
}

bool AppLockState::authenticatedUserHasPin() const
{
    return authenticatedUser && hasPin(authenticatedUser->unlockPinHash, authenticatedUser->unlockPinSalt);
}

bool AppLockState::activeLocalUserHasPin() const
{
    const std::optional<UserProfile> user = activeLocalUser();
    return user && hasPin(user->unlockPinHash, user->unlockPinSalt);
}

bool AppLockState::activeTherapistHasPin() const
{
    const std::optional<Therapist> therapist = activeTherapist();
    return therapist && hasPin(therapist->unlockPinHash, therapist->unlockPinSalt);
}

bool AppLockState::hasQuestionnairePin() const
{
    return hasPin(questionnairePinHash, questionnairePinSalt);
}

std::optional<Therapist> AppLockState::activeTherapist() const
{
    if (!activeTherapistId)
        return std::nullopt;
    for (const Therapist& therapist : therapists) {
        if (therapist.id == activeTherapistId)
            return therapist;
    }
    return std::nullopt;
}

std::optional<UserProfile> AppLockState::activeLocalUser() const
{
    if (!activeUserProfileId)
        return std::nullopt;
    for (const UserProfile& user : localUsers) {
        if (user.id == *activeUserProfileId)
            return user;
    }
    return std::nullopt;
}

std::optional<UserProfile> AppLockState::currentUserProfile() const
{
    // A local user's id that is not in the list gives none here, not the signed-in user.
    return isLocalUserAccess() ? activeLocalUser() : authenticatedUser;
}

UserRole AppLockState::effectiveRole() const
{
    // Only the access type counts here, so the role is therapist even without a therapist id,
    // whereas isTherapistAccess() also asks for the id.
    if (activeAccessType == ActiveAccessType::therapist)
        return UserRole::therapist;
    if (isLocalUserAccess()) {
        const std::optional<UserProfile> user = activeLocalUser();
        // An id without a row must not fall through to the signed-in user's role, which could hold
        // more rights.
        return user ? userRoleFromValue(user->role) : UserRole::receptionist;
    }
    // With nobody signed in there is no role text, and that reads as admin. PermissionService
    // therefore checks that a person is identified before it uses this role.
    return userRoleFromValue(authenticatedUser ? std::optional<QString>(authenticatedUser->role) : std::nullopt);
}

bool AppLockState::currentAccessHasPin() const
{
    if (isTherapistAccess())
        return activeTherapistHasPin();
    if (isLocalUserAccess())
        return activeLocalUserHasPin();
    return authenticatedUserHasPin();
}

bool AppLockState::currentAccessNeedsPinSetup() const
{
    if (isTestPractice || !authenticatedUser)
        return false;
    return !currentAccessHasPin();
}

// Example: a therapist without a PIN is in charge and the signed-in user has one. In a test
// practice the state can lock, because the signed-in user's PIN is enough; elsewhere the
// isTestPractice check ends with false.
bool AppLockState::canLock() const
{
    if (!authenticatedUser || locked)
        return false;
    if (currentAccessHasPin())
        return true;
    if (!isTestPractice)
        return false;
    if (authenticatedUserHasPin())
        return true;
    const bool localUserHasPin = std::any_of(localUsers.begin(), localUsers.end(), [](const UserProfile& user) {
        return hasPin(user.unlockPinHash, user.unlockPinSalt);
    });
    // Therapists count only while active; for local users the PIN alone decides.
    return localUserHasPin || std::any_of(therapists.begin(), therapists.end(), [](const Therapist& therapist) {
               return therapist.active && hasPin(therapist.unlockPinHash, therapist.unlockPinSalt);
           });
}

QString AppLockState::missingCurrentAccessPinMessage() const
{
    if (isTherapistAccess())
        return u"Bitte einen PIN für diesen Therapeuten vergeben."_s;
    if (isLocalUserAccess())
        return u"Bitte einen PIN für diesen Benutzer vergeben."_s;
    return u"Bitte einen PIN vergeben."_s;
}

bool AppLockState::canLogout() const
{
    return authenticatedUser && !isTherapistAccess() && !isLocalUserAccess();
}

// activeUserProfileId serves both signed-in and local-user access, so the type has to be compared
// as well. The authenticatedUser row itself is not looked at.
bool AppLockState::isAuthenticatedUserContext() const
{
    return activeAccessType == ActiveAccessType::authenticatedUser && activeUserProfileId;
}
