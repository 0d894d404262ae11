#pragma once

#include <optional>
#include <vector>

#include "app/data/entities/therapist.h"
#include "app/data/entities/user_profile.h"
#include "app/data/entities/user_role.h"

// Who uses the device: the person signed in to the backend, a local practice user, a therapist, or nobody.
enum class ActiveAccessType { none, authenticatedUser, localUser, therapist };

// Who is at the device now (immutable; the app lock publishes a new one for every change). Holds what the
// rights and the audit actor read; the lock itself adds its own fields.
struct AppLockState {
    // The profile row of the signed-in backend user.
    std::optional<UserProfile> authenticatedUser;
    std::vector<Therapist> therapists;
    // Profiles of the practice without an e-mail address.
    std::vector<UserProfile> localUsers;
    ActiveAccessType activeAccessType = ActiveAccessType::none;
    std::optional<qint64> activeUserProfileId;
    std::optional<qint64> activeTherapistId;

    // The first therapist whose id is activeTherapistId; none without such an id or therapist.
    std::optional<Therapist> activeTherapist() const;
    // The first local user whose id is activeUserProfileId; none without such an id or user.
    std::optional<UserProfile> activeLocalUser() const;
    // Therapist access: therapist. Local-user access with an id: that user's role (receptionist when the
    // user is not in the list). Otherwise the signed-in user's role; a missing or unknown role text is admin.
    UserRole effectiveRole() const;
};
