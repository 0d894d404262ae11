#pragma once

// Who may do what in a practice, judged where the data lives. The screens hide what a role may not do, but
// a device can send any request; so both backends refuse ("42501") the writes below unless the signed-in
// account's role in the row's practice holds the right, with the practice's stored deviations
// (`role_permissions`) applied over the defaults.
//
// Decided: a profile without a role, or with a role text this program does not know, counts as an
// administrator (as the application reads it). An account with several live profiles in one practice holds
// what any of them holds. The backend itself (the service) is never judged. Navigation rights, the tablet
// variant and what a role may do with its "own" therapist stay the application's: the backend knows neither
// the device nor an account's therapist.
//
// This table of defaults is the only one: the application's `defaultFor` reads it, and the practice server's
// SQL function is generated from it.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/values/row.h"

namespace role_rights {

enum class Role { admin, therapist, receptionist };

// "therapist" and "receptionist" (any case, blanks around ignored) name those roles; anything else,
// null included, is the administrator.
Role roleOf(const Row& roleValue);
QString roleText(Role role);

// The twelve right keys in the order the rights are listed.
const QStringList& rightKeys();
// Whether `role` holds `right` when the practice stores no deviation: the administrator every right; a
// therapist the appointment-time rights and the therapist image; a receptionist all but creating
// therapists, the finance statistics and the practice settings. An unknown key: only the administrator.
bool defaultFor(const QString& right, Role role);
// With the practice's stored deviations: the administrator always; for the others a JSON boolean under
// role → right decides, anything else leaves the default.
bool holds(Role role, const Row& rolePermissions, const QString& right);

// The marker of what only administrators may do, among the required rights.
inline const QString adminOnly = QStringLiteral("admin");
// The marker of what no member may do by a table write: only the backend's own functions do it.
inline const QString nobody = QStringLiteral("nobody");

// One guarded kind of write, as data: the practice server's triggers are generated from this list.
enum class Guard {
    Insert,             // a new row
    Delete,             // a row removed
    AnyWrite,           // a new row, a changed one or a removed one
    ColumnChange,       // an update that sets one of `columns` to another value
    SetDeleted,         // `deleted` becomes true
    StatusNotRequested, // a new or changed row whose status (before or after) is not "requested"
};
struct GuardedWrite {
    QString table;
    Guard guard;
    QStringList columns; // ColumnChange only
    QString right;       // a right key, adminOnly or nobody
    // When set, the write needs no right on a row of the caller's own account: the stored row's column
    // (the new row's for an insert) names the caller. With `releasedColumn` set too, a row whose
    // `releasedColumn` is not null (its account let it go) may be taken over by a write that names the
    // caller in `ownerColumn`.
    QString ownerColumn;
    QString releasedColumn;
};
const std::vector<GuardedWrite>& guardedWrites();

// The practice-row columns only holders of "office_settings" change: the practice settings, the automatic
// reminders, the questionnaire PIN and the messaging settings (not master data, counters or status).
const QStringList& officeSettingsColumns();

enum class Operation { Insert, Update, Delete };
// The rights one row write needs (keys, adminOnly or nobody; each once, in list order); empty when every
// member may do it. `before` is the stored row (update, delete), `after` the row as written (insert,
// update); `account` the caller's account id (empty: none).
QStringList requiredRights(const QString& table, Operation operation, const Row* before, const Row* after,
                           const QString& account = {});
// The right reading a table needs: "view_history" for `audit_log`; none for the others.
std::optional<QString> readRight(const QString& table);

// Whether a member with these profile roles holds every one of `rights` in a practice storing
// `rolePermissions`; adminOnly needs an administrator's profile, nobody is never held.
bool allowed(const std::vector<Role>& roles, const Row& rolePermissions, const QStringList& rights);

} // namespace role_rights
