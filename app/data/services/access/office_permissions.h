#pragma once

// The rights of one role in one practice: the role's defaults with the practice's stored deviations
// applied. A practice stores only deviations, in its `role_permissions` column: an object keyed by role
// value ("therapist", "receptionist"; "admin" is never consulted) whose values map right keys to JSON
// booleans. A role without deviations has no entry.

#include <optional>

#include <QList>

#include "app/data/entities/user_role.h"
#include "app/data/services/access/office_permission.h"
#include "platform/values/row.h"

class OfficePermissions {
public:
    OfficePermissions(UserRole role, const QList<OfficePermission>& granted);

    // Every right, for the administrator.
    static const OfficePermissions& admin();
    // No right at all: what holds while nobody at the device is identified. Its role reads as therapist,
    // the role with the fewest rights.
    static const OfficePermissions& none();

    // The admin gets every right, whatever is stored. For the other roles a deviation decides a right only
    // when it is a JSON boolean; anything else under the right's key, and a role entry that is not an
    // object, leaves the default.
    static OfficePermissions resolve(UserRole role, const std::optional<Row>& rolePermissions);
    // The stored deviations after setting one right of one role: a value equal to the default removes the
    // key, a role left without keys disappears. `current` is not changed; null counts as empty.
    static Row withOverride(const std::optional<Row>& current, UserRole role, OfficePermission permission, bool value);

    UserRole role() const { return role_; }
    bool can(OfficePermission permission) const { return (granted_ & bit(permission)) != 0; }
    // The granted rights in declaration order.
    QList<OfficePermission> granted() const;

    // Same role and same rights.
    bool operator==(const OfficePermissions& other) const = default;

private:
    static quint16 bit(OfficePermission permission) { return quint16(1u << unsigned(permission)); }

    UserRole role_;
    quint16 granted_ = 0;
};
