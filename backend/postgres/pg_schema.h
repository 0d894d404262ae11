#pragma once

// The schema of the practice server. Two parts:
// - numbered SQL files (backend/postgres/sql/NNNN_*.sql): the server's own tables and functions, applied in
//   order, each once; the database records the number of the last one applied;
// - the catalogue's tables, generated from the backend catalogue (the same one the embedded backend uses):
//   columns, keys, row policies and triggers. Applied on every set-up; it creates what is missing, adds
//   missing columns and replaces policies, triggers and their functions.
// Both run in one transaction as the schema owner, so a failed set-up leaves the database as it was.
//
// The application role gets only the rights the policies need: it cannot read the private schema (password
// hashes, token digests), own or alter a table, or bypass row-level security.

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "backend/backend_catalogue.h"
#include "backend/postgres/pg_pool.h"

namespace pg_schema {

// The largest text or JSON value a column of the catalogue's tables holds, in bytes, and the largest storage
// object; a larger write is refused ("23514").
inline constexpr int maxTextBytes = 2 * 1024 * 1024;
inline constexpr int maxObjectBytes = 25 * 1024 * 1024;

// The number of the newest SQL file: what a database set up by this program is at.
int currentVersion();
// The numbered SQL files, in order, with the application role put in.
std::vector<std::pair<int, QString>> migrations(const QString& quotedAppRole);
// The statements for the catalogue's tables.
QString catalogueDdl(const BackendCatalogue& catalogue, const QString& quotedAppRole);
// Whether `name` is acceptable as the application role's name (lower-case letters, digits, "_").
bool isValidRoleName(const QString& name);
// The role without login that deletes rows for the application role named `appRole` (lumrik_api.delete_rows):
// the application role itself holds no table-wide right to delete.
QString deleterRole(const QString& appRole);
// The connection limit of the application role on a server of `maxConnections` with
// `reservedConnections` kept for superusers: room is left for the owner's own connections.
int appConnectionLimit(int maxConnections, int reservedConnections);

} // namespace pg_schema

struct PostgresSetupOptions {
    // A role that owns (or may create) the schema in the database: the database owner or a superuser.
    PgServerAddress admin;
    QString appRole = QStringLiteral("lumrik_app");
    // Set as the application role's password when given (stored by the server as a SCRAM verifier only).
    std::optional<QString> appPassword;
    std::shared_ptr<const BackendCatalogue> catalogue = BackendCatalogue::standard();
};

// Creates the application role when missing, upgrades the schema to currentVersion() and applies the
// catalogue; idempotent. Answers the version the database was at before. BackendError on failure.
QCoro::Task<int> setUpPracticeServer(PostgresSetupOptions options);
