#pragma once

// "Rollen und Rechte": the rights matrix of the practice. One row per right in declared order, with its
// label and explanation; the administrator's column shows only locks, the receptionist's and therapist's
// a check box each with the resolved right. Only an administrator can tick, and only an administrator
// sees "Standard wiederherstellen", and only while some role deviates from the defaults.

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include <QWidget>

#include "app/data/entities/user_role.h"
#include "app/data/services/access/office_permission.h"
#include "platform/values/row.h"

class CheckboxDefault;

struct RolePermissionsValues {
    // The practice's stored deviations (`role_permissions`).
    std::optional<Row> rolePermissions;
    bool canManageUserRoles = false;
};

struct RolePermissionsCallbacks {
    std::function<void(UserRole, OfficePermission, bool)> onChanged;
    std::function<void()> onReset;
};

class RolePermissionsSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRoleColumnWidth = 96;

    explicit RolePermissionsSection(RolePermissionsCallbacks callbacks, QWidget* parent = nullptr);

    void setValues(const RolePermissionsValues& values);

    // The check box of a receptionist's or therapist's right; null for the administrator.
    CheckboxDefault* checkbox(UserRole role, OfficePermission permission) const;
    // The administrator's lock of a right.
    QWidget* lock(OfficePermission permission) const;
    QWidget* resetButton() const { return reset_; }

    // Whether some role object of the stored map is a non-empty object.
    static bool hasDeviations(const std::optional<Row>& rolePermissions);

private:
    RolePermissionsCallbacks callbacks_;
    std::map<std::pair<UserRole, OfficePermission>, CheckboxDefault*> boxes_;
    std::map<OfficePermission, QWidget*> locks_;
    QWidget* reset_ = nullptr;
};
