#pragma once

// Bringing a table of an older or damaged file in line with its current CREATE TABLE definition, and
// the small helpers the migration steps share.
//
// Everything here runs directly on the connection (no live query is told) and synchronously: the
// migrations run inside the opening's transaction, before any data-access object exists.
//
// The definitions are read as text: "CREATE TABLE IF NOT EXISTS `name` (" + column parts joined by ", "
// + ")", each column part starting with the back-quoted column name. Every definition of the schema keeps
// that form.

#include <vector>

#include <QSet>
#include <QString>
#include <QStringList>

#include "app/data/database/skarn/sql_value.h"

class SqliteConnection;

namespace schema {

// Runs the statement and ignores any failure.
void executeDefensively(SqliteConnection& database, const QString& statement);

// The table's row count; 0 when there is no count, -1 when counting fails.
qint64 countRows(SqliteConnection& database, const QString& table);

// Renames `from` to `to`, names that differ only in letter case, over a temporary name (SQLite compares
// table names without regard to case). Does nothing when no table is named exactly `from`. A failed
// rename goes back to `from` where it can and stops. When the row count changed on the way, all sync
// state is forgotten so that every table is reloaded.
void renameTableToLowerCase(SqliteConnection& database, const QString& from, const QString& to);

// Creates the table when missing, adds every column the file lacks (a NOT NULL column without a default
// gets " DEFAULT ''" for TEXT, " DEFAULT 0" otherwise), and rebuilds the table when the file forbids NULL
// in a non-key column the definition allows to be NULL; a failed rebuild leaves the table as it was.
// Other failures are thrown (StateError for a definition without a table name).
void reconcileTableWithDdl(SqliteConnection& database, const QString& definition);

// The table name of a definition; StateError when it does not match the CREATE pattern.
QString tableNameOf(const QString& definition);
// The column parts of a definition, in order (table constraints included).
QStringList columnPartsOf(const QString& definition);
// The column names of a definition, in order.
QStringList columnNamesOf(const QString& definition);
// The columns whose part does not say "NOT NULL".
QSet<QString> nullableColumnsOf(const QString& definition);
// Whether the file (rows of "PRAGMA table_info") forbids NULL in a non-key column that the definition
// allows to be NULL.
bool hasRelaxedNotNullDrift(const QString& definition, const std::vector<SqlRow>& columnRows);

// Recreates the table from its definition and copies the rows over the columns both share, in one
// transaction (a savepoint inside an open one); a failure rolls it back and is thrown.
void rebuildTableFromDdl(SqliteConnection& database, const QString& table, const QString& definition,
                         const std::vector<SqlRow>& columnRows);

// Reconciles all 38 tables, in the order of the current definitions, then creates the missing indexes.
void reconcileAllTables(SqliteConnection& database);

} // namespace schema
