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

// The number of the newest SQL file: what a database set up by this program is at.
int currentVersion();
// The numbered SQL files, in order, with the application role put in.
std::vector<std::pair<int, QString>> migrations(const QString& quotedAppRole);
// The statements for the catalogue's tables.
QString catalogueDdl(const BackendCatalogue& catalogue, const QString& quotedAppRole);
// Whether `name` is acceptable as the application role's name (lower-case letters, digits, "_").
bool isValidRoleName(const QString& name);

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
