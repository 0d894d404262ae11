#include "app/data/database/migrations/schema_reconciliation.h"

#include <exception>

#include <QRegularExpression>

#include "app/data/database/app_database.h"
#include "app/data/database/skarn/sqlite_connection.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace schema {

namespace {

QString quoted(const QString& name)
{
    return u'`' + name + u'`';
}

// For "`count` INTEGER" the search from position 1 skips the opening quote and finds the closing
// one at 6, so the five characters of count are returned.
QString columnNameOfPart(const QString& part)
{
    const qsizetype close = part.indexOf(u'`', 1);
    return close < 0 ? part.mid(1) : part.mid(1, close - 1);
}

QStringList fileColumnNames(const std::vector<SqlRow>& columnRows)
{
    QStringList names;
    for (const SqlRow& row : columnRows) {
        if (const auto* name = std::get_if<QString>(&row.value(u"name"_s)))
            names << *name;
    }
    return names;
}

std::vector<SqlRow> readColumns(SqliteConnection& database, const QString& table)
{
    return database.select(u"PRAGMA table_info("_s + quoted(table) + u')');
}

// An integer column of "PRAGMA table_info"; a missing value counts as 0.
qint64 intOf(const SqlRow& row, const QString& column)
{
    const auto* value = std::get_if<qint64>(&row.value(column));
    return value ? *value : 0;
}

void renameTable(SqliteConnection& database, const QString& from, const QString& to)
{
    database.execute(u"ALTER TABLE "_s + quoted(from) + u" RENAME TO "_s + quoted(to));
}

} // namespace

void executeDefensively(SqliteConnection& database, const QString& statement)
{
    try {
        database.execute(statement);
    } catch (const std::exception&) {
        // An existing column, a missing table: the step goes on either way.
    }
}

qint64 countRows(SqliteConnection& database, const QString& table)
{
    try {
        const std::vector<SqlRow> rows = database.select(u"SELECT count(*) FROM "_s + quoted(table));
        if (rows.empty() || rows.front().size() == 0)
            return 0;
        const auto* count = std::get_if<qint64>(&rows.front().at(0));
        return count ? *count : 0;
    } catch (const std::exception&) {
        return -1;
    }
}

void renameTableToLowerCase(SqliteConnection& database, const QString& from, const QString& to)
{
    if (database.select(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {from}).empty())
        return;
    const qint64 before = countRows(database, from);
    const QString temporary = to + u"_rename_tmp"_s;
    database.execute(u"DROP TABLE IF EXISTS "_s + quoted(temporary));
    try {
        // Two hops, such as Patient to patient_rename_tmp to patient, because a direct rename
        // would find the name already taken by the table itself.
        renameTable(database, from, temporary);
        renameTable(database, temporary, to);
    } catch (const std::exception&) {
        // Helps when the second rename failed. When the first one failed there is no temporary
        // table, and this fails quietly with the old name still in place.
        executeDefensively(database, u"ALTER TABLE "_s + quoted(temporary) + u" RENAME TO "_s + quoted(from));
        return;
    }
    if (countRows(database, to) != before)
        executeDefensively(database, u"DELETE FROM `sync_state`"_s);
}

QString tableNameOf(const QString& definition)
{
    static const QRegularExpression pattern(u"CREATE TABLE IF NOT EXISTS `(\\w+)`"_s);
    const QRegularExpressionMatch match = pattern.match(definition);
    if (!match.hasMatch())
        throw StateError(u"No table name in the definition: "_s + definition);
    return match.captured(1);
}

QStringList columnPartsOf(const QString& definition)
{
    // The outermost brackets bound the list, so brackets inside a part stay in it. The split looks
    // neither at nesting nor at quotes, so a column part must not contain ", " itself.
    const qsizetype open = definition.indexOf(u'(');
    const qsizetype close = definition.lastIndexOf(u')');
    if (open < 0 || close <= open)
        return {};
    return definition.mid(open + 1, close - open - 1).split(u", "_s);
}

QStringList columnNamesOf(const QString& definition)
{
    QStringList names;
    for (const QString& part : columnPartsOf(definition)) {
        if (part.startsWith(u'`'))
            names << columnNameOfPart(part);
    }
    return names;
}

// A part such as "`id` INTEGER PRIMARY KEY" also ends up in this set, as its text lacks NOT NULL;
// hasRelaxedNotNullDrift() leaves key columns out by their pk value.
QSet<QString> nullableColumnsOf(const QString& definition)
{
    QSet<QString> names;
    for (const QString& part : columnPartsOf(definition)) {
        if (part.startsWith(u'`') && !part.contains(u"NOT NULL"_s))
            names.insert(columnNameOfPart(part));
    }
    return names;
}

bool hasRelaxedNotNullDrift(const QString& definition, const std::vector<SqlRow>& columnRows)
{
    const QSet<QString> nullable = nullableColumnsOf(definition);
    for (const SqlRow& row : columnRows) {
        const auto* name = std::get_if<QString>(&row.value(u"name"_s));
        // pk is 0 outside the primary key and counts from 1 inside it. Only a stricter file
        // matters here: a column that allows NULL where the definition forbids it is not reported.
        if (intOf(row, u"notnull"_s) == 1 && intOf(row, u"pk"_s) <= 0 && name && nullable.contains(*name))
            return true;
    }
    return false;
}

void rebuildTableFromDdl(SqliteConnection& database, const QString& table, const QString& definition,
                         const std::vector<SqlRow>& columnRows)
{
    const QString temporary = table + u"_rebuild_tmp"_s;
    const QString head = u"CREATE TABLE IF NOT EXISTS "_s + quoted(table);
    QString temporaryDefinition = definition;
    if (const qsizetype at = temporaryDefinition.indexOf(head); at >= 0)
        temporaryDefinition.replace(at, head.size(), u"CREATE TABLE IF NOT EXISTS "_s + quoted(temporary));

    const QStringList defined = columnNamesOf(definition);
    // Columns known only to the file are not copied, so their data goes with the old table;
    // columns known only to the definition get their default or NULL.
    QStringList common;
    for (const QString& name : fileColumnNames(columnRows)) {
        if (defined.contains(name))
            common << quoted(name);
    }
    const QString columns = common.join(u", "_s);

    database.transaction([&] {
        database.execute(u"DROP TABLE IF EXISTS "_s + quoted(temporary));
        database.execute(temporaryDefinition);
        if (!common.isEmpty())
            database.execute(u"INSERT INTO "_s + quoted(temporary) + u" ("_s + columns + u") SELECT "_s + columns +
                             u" FROM "_s + quoted(table));
        // Comes after the copy, which still reads this table, and before the rename, which needs
        // the name free.
        database.execute(u"DROP TABLE "_s + quoted(table));
        renameTable(database, temporary, table);
    });
}

void reconcileTableWithDdl(SqliteConnection& database, const QString& definition)
{
    database.execute(definition);
    const QString table = tableNameOf(definition);

    const QStringList existing = fileColumnNames(readColumns(database, table));
    for (const QString& part : columnPartsOf(definition)) {
        if (!part.startsWith(u'`'))
            continue;
        // SQLite cannot add a PRIMARY KEY column to an existing table.
        if (existing.contains(columnNameOfPart(part)) || part.contains(u"PRIMARY KEY"_s))
            continue;
        QString column = part;
        // SQLite cannot add a NOT NULL column without a default.
        if (part.contains(u"NOT NULL"_s) && !part.contains(u"DEFAULT"_s))
            column += part.contains(u" TEXT"_s) ? u" DEFAULT ''"_s : u" DEFAULT 0"_s;
        database.execute(u"ALTER TABLE "_s + quoted(table) + u" ADD COLUMN "_s + column);
    }

    // Read again because the loop may have added columns. With the older list a rebuild would
    // leave them out of the copy, and one that is NOT NULL without a default would make copying
    // existing rows fail.
    const std::vector<SqlRow> columnRows = readColumns(database, table);
    if (hasRelaxedNotNullDrift(definition, columnRows)) {
        try {
            rebuildTableFromDdl(database, table, definition, columnRows);
        } catch (const std::exception&) {
            // The table keeps its stricter constraints; rows with NULL there fail later, as before.
        }
    }
}

void reconcileAllTables(SqliteConnection& database)
{
    for (const QString& definition : AppDatabase::createTableStatements())
        reconcileTableWithDdl(database, definition);
    // A rebuilt table lost its indexes.
    for (const QString& statement : AppDatabase::createIndexStatements())
        database.execute(statement);
}

} // namespace schema

// Runs the same pass outside the migration chain, without opening a transaction around the whole.
// A failure midway reaches the awaiting caller, and tables handled before it keep their changes
// unless a surrounding transaction is rolled back.
QCoro::Task<void> AppDatabase::repairSchema()
{
    schema::reconcileAllTables(*database());
    co_return;
}
