#include "app/data/services/access/app_lock_state.h"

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

UserRole AppLockState::effectiveRole() const
{
    if (activeAccessType == ActiveAccessType::therapist)
        return UserRole::therapist;
    if (activeAccessType == ActiveAccessType::localUser && activeUserProfileId) {
        const std::optional<UserProfile> user = activeLocalUser();
        return user ? userRoleFromValue(user->role) : UserRole::receptionist;
    }
    return userRoleFromValue(authenticatedUser ? std::optional<QString>(authenticatedUser->role) : std::nullopt);
}
