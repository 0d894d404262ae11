#pragma once

// The role rights of role_rights.h on the practice server: SQL functions over the same table of defaults
// (generated from it), and per guarded table a trigger that refuses ("42501") a write the signed-in
// account's role in the row's practice may not make. What runs with the owner's rights (the service, the
// functions that need more than the caller's rights) is not judged, as on the embedded backend.

#include <QString>

#include "backend/backend_catalogue.h"

namespace pg_role_rights {

// The functions: lumrik_api.role_of, role_right_default, role_right_holds (pure), session_holds (the
// session's account in a practice) and read_right (for row policies: false outside the caller's
// practices, "42501" inside one where the role lacks the right); granted to the application role.
QString functionsDdl(const QString& quotedAppRole);
// The trigger of one table; empty when no write of it is guarded.
QString triggerDdl(const TableDef& table);
// The extra condition of a table's read policy; empty when reading it needs no right.
QString readCondition(const TableDef& table);

} // namespace pg_role_rights
