/*
 * Keeps the current rights of the person at the device and tells observers about changes. The lock
 * state and the practice row arrive on separate streams in any order; each callback stores its
 * part and calls recompute, which combines the latest of both. Without an app lock no person is
 * ever identified, so the matrix stays empty.
 */
#include "app/data/services/access/permission_service.h"

using namespace Qt::StringLiterals;

PermissionService::PermissionService(std::shared_ptr<AppLockService> appLock, std::shared_ptr<OfficeService> office,
                                     std::function<bool()> isMobileDevice)
    : isMobileDevice_(std::move(isMobileDevice))
{
    // Errors on either stream leave the last good matrix.
    if (appLock) {
        appLockSubscription_ = appLock->observeState().listen(
            [this](const AppLockState& state) {
                lastState_ = state;
                recompute();
            },
            [](std::exception_ptr) {});
    }
    if (office) {
        officeSubscription_ = office->observeOffice().listen(
            [this](const std::optional<Office>& row) {
                // A missing practice row drops the earlier deviations, so the role's defaults
                // apply again.
                rolePermissions_ = row ? row->rolePermissions : std::nullopt;
                recompute();
            },
            [](std::exception_ptr) {});
    }
}

PermissionService::~PermissionService() = default;

bool PermissionService::can(OfficePermission permission) const
{
    return subject_.value().can(permission);
}

std::optional<QString> PermissionService::appointmentTimeChangeBlock(const QString& action) const
{
    if (!can(OfficePermission::changeAppointmentTimes))
        return action + u" — dafür fehlt dieser Rolle das Recht."_s;
    // The mobile right only narrows the general one checked above and cannot replace it. The first
    // test keeps an empty std::function from being called, which would throw.
    if (isMobileDevice_ && isMobileDevice_() && !can(OfficePermission::changeAppointmentTimesOnMobile))
        return action + u" — für diese Rolle nur am Rechner, nicht auf Tablet oder Handy."_s;
    return std::nullopt;
}

void PermissionService::dispose()
{
    appLockSubscription_.cancel();
    officeSubscription_.cancel();
    subject_.close();
}

void PermissionService::recompute()
{
    // effectiveRole() reads as admin when nobody is signed in, so this test has to come first. A
    // local user with an id counts even without a signed-in user; a therapist access does not.
    const bool identified = lastState_
                            && (lastState_->authenticatedUser
                                || (lastState_->activeAccessType == ActiveAccessType::localUser
                                    && lastState_->activeUserProfileId));
    const OfficePermissions next = identified ? OfficePermissions::resolve(lastState_->effectiveRole(), rolePermissions_)
                                              : OfficePermissions::none();
    // Equality includes the role, so a change of role is published even when the rights are the
    // same.
    if (subject_.isClosed() || next == subject_.value())
        return;
    subject_.add(next);
}
