#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/data/entities/clearable.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/user_profile.h"
#include "app/data/entities/user_role.h"

// Who uses the device: the person signed in to the backend, a local practice user, a therapist, or nobody.
enum class ActiveAccessType { none, authenticatedUser, localUser, therapist };

// Who is at the device now and whether it is locked (immutable; the app lock publishes a new one for every
// change).
struct AppLockState {
    // The lock screen covers the application.
    bool locked = false;
    // The profile row of the signed-in backend user.
    std::optional<UserProfile> authenticatedUser;
    std::vector<Therapist> therapists;
    // Profiles of the practice without an e-mail address.
    std::vector<UserProfile> localUsers;
    ActiveAccessType activeAccessType = ActiveAccessType::none;
    std::optional<qint64> activeUserProfileId;
    std::optional<qint64> activeTherapistId;
    bool isTestPractice = false;
    // A patient questionnaire runs on the device.
    bool questionnaireActive = false;
    // The current lock opens only with the practice's questionnaire PIN.
    bool questionnaireLock = false;
    std::optional<QString> questionnairePinHash;
    std::optional<QString> questionnairePinSalt;

    // Unset keeps a field; for the nullable ones `clear` clears it.
    struct Changes {
        std::optional<bool> locked;
        Clearable<UserProfile> authenticatedUser;
        std::optional<std::vector<Therapist>> therapists;
        std::optional<std::vector<UserProfile>> localUsers;
        std::optional<ActiveAccessType> activeAccessType;
        Clearable<qint64> activeUserProfileId;
        Clearable<qint64> activeTherapistId;
        std::optional<bool> isTestPractice;
        std::optional<bool> questionnaireActive;
        std::optional<bool> questionnaireLock;
        Clearable<QString> questionnairePinHash;
        Clearable<QString> questionnairePinSalt;
    };
    AppLockState copyWith(const Changes& changes) const;

    // A person has a PIN when hash and salt of the row are both present and not empty.
    bool authenticatedUserHasPin() const;
    bool activeLocalUserHasPin() const;
    bool activeTherapistHasPin() const;
    bool hasQuestionnairePin() const;

    // The first therapist whose id is activeTherapistId; none without such an id or therapist.
    std::optional<Therapist> activeTherapist() const;
    // The first local user whose id is activeUserProfileId; none without such an id or user.
    std::optional<UserProfile> activeLocalUser() const;
    // The local user in charge when the access is a local user's with an id, else the signed-in user.
    std::optional<UserProfile> currentUserProfile() const;
    // Therapist access: therapist. Local-user access with an id: that user's role (receptionist when the
    // user is not in the list). Otherwise the signed-in user's role; a missing or unknown role text is admin.
    UserRole effectiveRole() const;
    // Whether the person in charge (therapist, local user, else the signed-in user) has a PIN.
    bool currentAccessHasPin() const;
    // Never in a test practice, nor with nobody signed in; otherwise when the person in charge has no PIN.
    bool currentAccessNeedsPinSetup() const;
    QString missingCurrentAccessPinMessage() const;
    // Whether `lock` may close this state (a questionnaire lock aside): somebody is signed in, it is open,
    // and nobody is locked out for want of a PIN. The person in charge needs one of their own; in a test
    // practice, where nobody sets one, a tile the lock screen offers (the signed-in user, a local user, an
    // active therapist) with a PIN will do, and without any there is no lock.
    bool canLock() const;
    // Signed in, and neither a therapist nor a local user with an id is in charge.
    bool canLogout() const;
    bool isAuthenticatedUserContext() const;

    bool isTherapistAccess() const { return activeAccessType == ActiveAccessType::therapist && activeTherapistId; }
    bool isLocalUserAccess() const { return activeAccessType == ActiveAccessType::localUser && activeUserProfileId; }
};

// Hash and salt both present and not empty.
bool hasPin(const std::optional<QString>& hash, const std::optional<QString>& salt);
