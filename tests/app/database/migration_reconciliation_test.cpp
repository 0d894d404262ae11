// Bringing single tables in line with their current definitions, and renaming wrongly cased tables.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "app/data/database/migrations/schema_reconciliation.h"
#include "app/data/database/skarn/sqlite_connection.h"
#include "platform/errors/errors.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// An unencrypted in-memory database is enough here: reconciliation does not care about the key.
std::shared_ptr<SqliteConnection> memoryDatabase()
{
    // Each open of :memory: gives a new, empty SQLite database that lives as long as its
    // connection, so cases that call this again share no tables.
    return SqliteConnection::open(u":memory:"_s);
}

// "name TYPE [NOT NULL] [= default]" per column.
QStringList describeColumns(SqliteConnection& db, const QString& table)
{
    QStringList out;
    for (const SqlRow& row : db.select(u"PRAGMA table_info(`"_s + table + u"`)"_s)) {
        QString text = std::get<QString>(row.value(u"name"_s)) + u' ' + std::get<QString>(row.value(u"type"_s));
        if (std::get<qint64>(row.value(u"notnull"_s)) == 1)
            text += u" NOT NULL"_s;
        // dflt_value is NULL for a column without a default, and get_if then skips the suffix.
        // Otherwise it holds the default as SQL text, so a text default keeps its quotes: kind
        // TEXT NOT NULL = 'x'.
        if (const auto* value = std::get_if<QString>(&row.value(u"dflt_value"_s)))
            text += u" = "_s + *value;
        out << text;
    }
    return out;
}

// Turns a result into one comparable line per row, with the values joined by a bar. Text appears
// in quotes and SQL NULL as NULL, so 1|''|0|'x'|NULL|0 tells an empty text from a missing value.
QStringList rowsOf(SqliteConnection& db, const QString& sql)
{
    QStringList lines;
    for (const SqlRow& row : db.select(sql)) {
        QStringList values;
        for (std::size_t i = 0; i < row.size(); ++i)
            values << describeSqlValue(row.at(i));
        lines << values.join(u'|');
    }
    return lines;
}

// Reads the CREATE text SQLite keeps for the table, which shows whether it was rebuilt. The name
// is compared case-sensitively here, and an absent table gives a null string.
QString tableSql(SqliteConnection& db, const QString& table)
{
    const auto rows = db.select(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1"_s, {table});
    return rows.empty() ? QString() : std::get<QString>(rows.front().at(0));
}

// The columns between id and deleted cover the cases for an added column: NOT NULL text and NOT
// NULL integer without a default, NOT NULL with its own default, and nullable.
const QString kSampleDefinition =
    u"CREATE TABLE IF NOT EXISTS `sample` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `title` TEXT NOT NULL, "
    "`count` INTEGER NOT NULL, `kind` TEXT NOT NULL DEFAULT 'x', `note` TEXT, `deleted` INTEGER NOT NULL)"_s;

} // namespace

// SQLite refuses to add a NOT NULL column without a non-null default. The reconciliation therefore
// has to supply one where the definition has none, or old tables could not be extended.
TEST(SchemaReconciliation, AddsMissingColumnsWithTheDefaultsSqliteNeeds)
{
    const auto db = memoryDatabase();
    db->execute(u"CREATE TABLE `sample` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `deleted` INTEGER NOT NULL)"_s);
    db->execute(u"INSERT INTO `sample` (`id`, `deleted`) VALUES (1, 0), (2, 1)"_s);

    // Started after the set-up statements, so the log holds what the reconciliation itself runs.
    StatementLog log(*db);
    schema::reconcileTableWithDdl(*db, kSampleDefinition);

    QStringList alters;
    for (const QString& sql : log.texts) {
        if (sql.startsWith(u"ALTER"_s))
            alters << sql;
    }
    // title gets '' and count gets 0 because the definition names no default for them; kind keeps
    // its own 'x', and note, being nullable, needs none.
    EXPECT_EQ(alters, (QStringList{
                          u"ALTER TABLE `sample` ADD COLUMN `title` TEXT NOT NULL DEFAULT ''"_s,
                          u"ALTER TABLE `sample` ADD COLUMN `count` INTEGER NOT NULL DEFAULT 0"_s,
                          u"ALTER TABLE `sample` ADD COLUMN `kind` TEXT NOT NULL DEFAULT 'x'"_s,
                          u"ALTER TABLE `sample` ADD COLUMN `note` TEXT"_s,
                      }));
    // ADD COLUMN appends at the end, so deleted stays second although the definition lists it
    // last. Column order therefore may differ from the definition, and code should read these
    // columns by name.
    EXPECT_EQ(describeColumns(*db, u"sample"_s),
              (QStringList{u"id INTEGER"_s, u"deleted INTEGER NOT NULL"_s, u"title TEXT NOT NULL = ''"_s,
                           u"count INTEGER NOT NULL = 0"_s, u"kind TEXT NOT NULL = 'x'"_s, u"note TEXT"_s}));
    EXPECT_EQ(rowsOf(*db, u"SELECT id, title, count, kind, note, deleted FROM sample ORDER BY id"_s),
              (QStringList{u"1|''|0|'x'|NULL|0"_s, u"2|''|0|'x'|NULL|1"_s}));

    // The second pass meets defaults on title and count that the definition lacks. That difference
    // must not count as drift, or the table would be altered again on each pass.
    log.clear();
    schema::reconcileTableWithDdl(*db, kSampleDefinition);
    EXPECT_FALSE(log.texts.join(u'\n').contains(u"ALTER"_s)) << "a reconciled table needs nothing more";
}

// The decisive difference is therapist_id, which the file forbids to be NULL and the definition
// allows. Adding columns cannot cure that, so the table is replaced and its rows are copied.
TEST(SchemaReconciliation, RebuildsATableThatForbidsNullWhereTheDefinitionAllowsIt)
{
    const QString current =
        u"CREATE TABLE IF NOT EXISTS `therapist_meetings` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
        "`created_at` INTEGER NOT NULL, `therapist_id` INTEGER, `office_id` INTEGER NOT NULL, "
        "`title` TEXT NOT NULL, `weekday` INTEGER NOT NULL, `start_time` TEXT NOT NULL, "
        "`end_time` TEXT NOT NULL, `deleted` INTEGER NOT NULL)"_s;
    struct Case {
        const char* name;
        QString fileTable;
        bool brokenView; // a view that makes every rename of the file fail
        bool rebuilt;
    };
    // The first two cases use the same table and differ in the view alone, so the failure comes
    // from the rename. In the third, NOT NULL on the key and the extra legacy_flag column must not
    // trigger a rebuild.
    const Case cases[] = {
        {"older table: therapist_id NOT NULL, an extra column",
         u"CREATE TABLE `therapist_meetings` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `created_at` INTEGER NOT NULL, "
         "`therapist_id` INTEGER NOT NULL, `office_id` INTEGER NOT NULL, `title` TEXT NOT NULL, "
         "`weekday` INTEGER NOT NULL, `start_time` TEXT NOT NULL, `end_time` TEXT NOT NULL, "
         "`legacy_flag` INTEGER NOT NULL DEFAULT 0, `deleted` INTEGER NOT NULL)"_s,
         false, true},
        {"the rebuild fails: the table stays as it was",
         u"CREATE TABLE `therapist_meetings` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `created_at` INTEGER NOT NULL, "
         "`therapist_id` INTEGER NOT NULL, `office_id` INTEGER NOT NULL, `title` TEXT NOT NULL, "
         "`weekday` INTEGER NOT NULL, `start_time` TEXT NOT NULL, `end_time` TEXT NOT NULL, "
         "`legacy_flag` INTEGER NOT NULL DEFAULT 0, `deleted` INTEGER NOT NULL)"_s,
         true, false},
        {"only the key column is NOT NULL: no drift",
         u"CREATE TABLE `therapist_meetings` (`id` INTEGER NOT NULL PRIMARY KEY, `created_at` INTEGER NOT NULL, "
         "`therapist_id` INTEGER, `office_id` INTEGER NOT NULL, `title` TEXT NOT NULL, "
         "`weekday` INTEGER NOT NULL, `start_time` TEXT NOT NULL, `end_time` TEXT NOT NULL, "
         "`legacy_flag` INTEGER NOT NULL DEFAULT 0, `deleted` INTEGER NOT NULL)"_s,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto db = memoryDatabase();
        db->execute(c.fileTable);
        // The ids start at 5, so a copy that let SQLite number the rows afresh would show up as 1
        // and 2.
        db->execute(u"INSERT INTO therapist_meetings (id, created_at, therapist_id, office_id, title, weekday, "
                    "start_time, end_time, legacy_flag, deleted) VALUES (5, 100, 3, 7, 'Teamsitzung', 2, '08:00', "
                    "'09:00', 1, 0), (6, 200, 4, 7, 'Fortbildung', 4, '13:00', '17:00', 0, 1)"_s);
        // SQLite accepts a view over a missing table when it is created and complains when a
        // rename checks the schema.
        if (c.brokenView)
            db->execute(u"CREATE VIEW broken AS SELECT * FROM gone"_s);

        // In the broken view case this call must still return normally: a failed rebuild does not
        // reach the caller as an exception.
        schema::reconcileTableWithDdl(*db, current);

        const QString sql = tableSql(*db, u"therapist_meetings"_s);
        // Both quotings count as rebuilt: SQLite writes a renamed table's name in double quotes,
        // while a table created under its final name keeps the backticks. The column list is cut
        // from the first bracket because the stored text drops IF NOT EXISTS.
        EXPECT_EQ(sql == u"CREATE TABLE \"therapist_meetings\" "_s + current.mid(current.indexOf(u'(')) ||
                      sql == u"CREATE TABLE `therapist_meetings` "_s + current.mid(current.indexOf(u'(')),
                  c.rebuilt)
            << qPrintable(sql);
        EXPECT_EQ(sql == c.fileTable, !c.rebuilt) << "untouched unless rebuilt";
        // legacy_flag is left out of the query because a rebuilt table no longer has it.
        EXPECT_EQ(rowsOf(*db, u"SELECT id, created_at, therapist_id, office_id, title, weekday, start_time, end_time, "
                              "deleted FROM therapist_meetings ORDER BY id"_s),
                  (QStringList{u"5|100|3|7|'Teamsitzung'|2|'08:00'|'09:00'|0"_s,
                               u"6|200|4|7|'Fortbildung'|4|'13:00'|'17:00'|1"_s}))
            << "the rows survive in the columns both versions share";
        // A helper table must not remain, neither after a finished rebuild nor after one that
        // failed halfway.
        EXPECT_EQ(rowsOf(*db, u"SELECT count(*) FROM sqlite_master WHERE name LIKE '%_tmp'"_s), QStringList{u"0"_s});
        if (c.rebuilt) {
            // The old table would refuse this NULL therapist_id, so the insert proves that the
            // looser rule is in force.
            db->execute(u"INSERT INTO therapist_meetings (created_at, therapist_id, office_id, title, weekday, "
                        "start_time, end_time, deleted) VALUES (300, NULL, 7, 'Praxisrunde', 1, '07:30', '08:00', 0)"_s);
            // The highest copied id is 6, so the next AUTOINCREMENT value is 7.
            EXPECT_EQ(rowsOf(*db, u"SELECT max(id) FROM therapist_meetings"_s), QStringList{u"7"_s})
                << "new ids continue above the copied ones";
        }
    }
}

TEST(SchemaReconciliation, ADefinitionWithoutTableNameFails)
{
    const auto db = memoryDatabase();
    // The table name stands here without backticks, and the definition is refused with a
    // StateError instead of being applied to a guessed table.
    EXPECT_THROW(schema::reconcileTableWithDdl(*db, u"CREATE TABLE IF NOT EXISTS sample (`id` INTEGER)"_s), StateError);
}

TEST(SchemaReconciliation, RenamesAWronglyCasedTableWithItsRows)
{
    struct Case {
        const char* name;
        bool brokenView;
        QStringList tablesAfter;
    };
    // A failed rename is not an error for the caller: the table keeps its old name and stays
    // usable.
    const Case cases[] = {
        {"rename works", false, {u"patient"_s, u"sync_state"_s}},
        {"rename fails: the old name stays", true, {u"Patient"_s, u"sync_state"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto db = memoryDatabase();
        db->execute(u"CREATE TABLE `Patient` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `firstName` TEXT NOT NULL)"_s);
        db->execute(u"INSERT INTO `Patient` (`firstName`) VALUES ('Anna'), ('Jörg')"_s);
        db->execute(u"CREATE TABLE `sync_state` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `table_name` TEXT NOT NULL, "
                    "`last_sync_at` TEXT NOT NULL)"_s);
        // This row refers to the table by its lower-case name and must outlive the rename, whether
        // that works or fails.
        db->execute(u"INSERT INTO `sync_state` (`table_name`, `last_sync_at`) VALUES ('patient', 'x')"_s);
        if (c.brokenView)
            db->execute(u"CREATE VIEW broken AS SELECT * FROM gone"_s);

        schema::renameTableToLowerCase(*db, u"Patient"_s, u"patient"_s);

        // The AUTOINCREMENT columns make SQLite create its own sqlite_sequence table, which the
        // filter hides. The quotes that rowsOf puts around text are stripped before the
        // comparison.
        EXPECT_EQ(rowsOf(*db, u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                              "ORDER BY name"_s)
                      .replaceInStrings(u"'"_s, QString()),
                  c.tablesAfter);
        // This query works in both cases because SQLite finds tables without regard to case, even
        // when the name is still Patient.
        EXPECT_EQ(rowsOf(*db, u"SELECT id, firstName FROM patient ORDER BY id"_s),
                  (QStringList{u"1|'Anna'"_s, u"2|'Jörg'"_s}));
        EXPECT_EQ(rowsOf(*db, u"SELECT count(*) FROM sync_state"_s), QStringList{u"1"_s})
            << "the same rows: the sync state stays";
    }

    const auto db = memoryDatabase();
    db->execute(u"CREATE TABLE `patient` (`id` INTEGER)"_s);
    StatementLog log(*db);
    schema::renameTableToLowerCase(*db, u"Patient"_s, u"patient"_s);
    // The lookup compares the name case-sensitively, so patient does not match Patient and the
    // call ends after this single read.
    EXPECT_EQ(log.texts, QStringList{u"SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"_s})
        << "no table of exactly that name: nothing to do";
}

// A negative result keeps a failed count apart from an empty table, which has 0 rows; the failure
// does not reach the caller as an exception.
TEST(SchemaReconciliation, CountRowsGivesMinusOneWhenCountingFails)
{
    const auto db = memoryDatabase();
    db->execute(u"CREATE TABLE t (a)"_s);
    db->execute(u"INSERT INTO t VALUES (1), (2), (3)"_s);
    EXPECT_EQ(schema::countRows(*db, u"t"_s), 3);
    EXPECT_EQ(schema::countRows(*db, u"missing"_s), -1);
}
