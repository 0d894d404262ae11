#pragma once

// The rights of whoever uses the device right now: the role the app lock names (the signed-in user, a
// local practice user or a therapist who took over the device) resolved against the practice's stored
// deviations. Follows both, and publishes a new matrix only when the rights really change.
//
// Decided: rights fail closed. Until a lock state identifies a person, and whenever it identifies nobody,
// the matrix holds no right at all; screens wait for the state instead of showing everything for a moment.
// A stored role text that is missing or unknown still reads as administrator, as the profile column's
// default does and as stored rows rely on.

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/office_permissions.h"
#include "app/data/services/office/office_service.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subjects.h"
#include "platform/reactive/subscription.h"

class PermissionService {
public:
    // Follows `appLock` and the practice row of `office` when they are given. `isMobileDevice` tells a
    // tablet or phone; none: the desktop, where the mobile right never restricts anything.
    PermissionService(std::shared_ptr<AppLockService> appLock, std::shared_ptr<OfficeService> office,
                      std::function<bool()> isMobileDevice = {});
    ~PermissionService();
    PermissionService(const PermissionService&) = delete;
    PermissionService& operator=(const PermissionService&) = delete;

    bool can(OfficePermission permission) const;
    OfficePermissions current() const { return subject_.value(); }
    // The current matrix at once, then every change.
    Stream<OfficePermissions> observe() const { return subject_; }
    // Why `action` (a short German description of what the user tries) is not allowed; none when it is.
    std::optional<QString> appointmentTimeChangeBlock(const QString& action) const;
    // Ends both subscriptions and the stream.
    void dispose();

private:
    void recompute();

    std::function<bool()> isMobileDevice_;
    BehaviorSubject<OfficePermissions> subject_{OfficePermissions::none()};
    Subscription appLockSubscription_;
    Subscription officeSubscription_;
    std::optional<AppLockState> lastState_;
    std::optional<Row> rolePermissions_;
};
