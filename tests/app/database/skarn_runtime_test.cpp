// The object-mapping runtime: statement kinds, notifications, live queries, inserts and migrations.
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/skarn/database_factory_extension.h"
#include "app/data/database/skarn/insertion_adapter.h"
#include "app/data/database/skarn/late_initialization_error.h"
#include "app/data/database/skarn/migration.h"
#include "app/data/database/skarn/migration_adapter.h"
#include "app/data/database/skarn/query_adapter.h"
#include "app/data/database/skarn/skarn_database.h"
#include "app/data/database/skarn/sql_parse_exception.h"
#include "app/data/database/skarn/sqlite_exception.h"
#include "app/data/database/skarn/statement_classifier.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

struct Person {
    qint64 id = 0;
    QString name;
    // Compares both fields, which lets the tests below compare whole persons and optional persons
    // directly.
    friend bool operator==(const Person&, const Person&) = default;
};

// Both columns must be present with exactly these kinds: std::get throws when a value is NULL or
// of another type.
Person readPerson(const SqlRow& row)
{
    return {std::get<qint64>(row.value(u"id"_s)), std::get<QString>(row.value(u"name"_s))};
}

// Appends the values in the order id, name. That order must match the column list given to the
// InsertionAdapter, since values and columns are paired by position.
void writePerson(const Person& person, SqlArgs& values)
{
    values.emplace_back(person.id);
    // A null QString becomes SQL NULL, while an empty but non-null one is stored as text. The
    // insert tests use the null name to break the NOT NULL rule on purpose.
    if (person.name.isNull())
        values.emplace_back(std::monostate{});
    else
        values.emplace_back(person.name);
}

// An in-memory database with two small tables (rows 1 to 3 in "patient") and one adapter over it.
class SkarnFixture : public ::testing::Test {
protected:
    // Replaces the database, the listener and the adapter with new ones, so a test may call it
    // again to start over with three rows. The adapter comes last because it is built from the
    // other two.
    void SetUp() override
    {
        database = SqliteConnection::open(u":memory:"_s);
        database->execute(u"CREATE TABLE patient (id INTEGER PRIMARY KEY, name TEXT NOT NULL)"_s);
        database->execute(u"CREATE TABLE other (id INTEGER PRIMARY KEY, name TEXT NOT NULL)"_s);
        // The ids are left to SQLite, which numbers the rows 1, 2 and 3 in this order; many
        // expectations below rely on that.
        for (const auto& name : {u"Anna"_s, u"Ben"_s, u"Cem"_s})
            database->execute(u"INSERT INTO patient (name) VALUES (?1)"_s, {name});
        changes = makeChangeListener();
        adapter = std::make_unique<QueryAdapter>(database, changes);
    }

    // Asks the connection directly, past the adapter. The table name goes into the SQL as it
    // stands, so it must be a plain identifier. COUNT gives one row even for an empty table, so
    // front() is valid.
    qint64 count(const QString& table)
    {
        return std::get<qint64>(database->select(u"SELECT COUNT(*) FROM "_s + table).front().at(0));
    }

    // The adapter is declared last and so destroyed first, while the connection and the listener
    // it was given still exist.
    std::shared_ptr<SqliteConnection> database;
    std::shared_ptr<ChangeListener> changes;
    std::unique_ptr<QueryAdapter> adapter;
};

// The tests also use this text to count runs in the statement log, so the query and the count must
// share the same string.
const QString kAllPatients = u"SELECT * FROM patient ORDER BY id"_s;

} // namespace

TEST(SkarnClassifier, ReadsKindAndTargetTable)
{
    struct Case {
        QString sql;
        StatementKind kind;
        // Stays empty for reads, other statements and invalid text; a null and an empty QString
        // compare equal.
        QString table;
    };
    // With a leading WITH, the statement after the common table expressions decides the kind, so
    // WITH old AS (SELECT ...) DELETE is a Delete. Quotes and a schema prefix are removed from the
    // table name: "Pa""tient" gives Pa"tient and main.[patient] gives patient. Its letter case is
    // kept. A missing FROM or INTO, an unclosed string and blank text are Invalid.
    const Case cases[] = {
        {u"SELECT * FROM patient"_s, StatementKind::Select, {}},
        {u"  /* note */ -- line\n select 1"_s, StatementKind::Select, {}},
        {u"VALUES (1), (2)"_s, StatementKind::Select, {}},
        {u"WITH x(n) AS (SELECT 1) SELECT n FROM x"_s, StatementKind::Select, {}},
        {u"INSERT INTO patient (name) VALUES ('a')"_s, StatementKind::Insert, u"patient"_s},
        {u"INSERT OR REPLACE INTO `patient` (`id`) VALUES (?1)"_s, StatementKind::Insert, u"patient"_s},
        {u"REPLACE INTO \"Pa\"\"tient\" VALUES (1)"_s, StatementKind::Insert, u"Pa\"tient"_s},
        {u"UPDATE OR IGNORE main.[patient] SET name = 'x'"_s, StatementKind::Update, u"patient"_s},
        {u"update Patient set name = 'x'"_s, StatementKind::Update, u"Patient"_s},
        {u"DELETE FROM patient WHERE id = ?1"_s, StatementKind::Delete, u"patient"_s},
        {u"WITH old AS (SELECT id FROM patient WHERE (id > 1)) DELETE FROM patient WHERE id IN old"_s,
         StatementKind::Delete, u"patient"_s},
        {u"PRAGMA foreign_keys = ON"_s, StatementKind::Other, {}},
        {u"CREATE TABLE t (a)"_s, StatementKind::Other, {}},
        {u"SELEC * FROM patient"_s, StatementKind::Invalid, {}},
        {u"DELETE patient"_s, StatementKind::Invalid, {}},
        {u"INSERT patient VALUES (1)"_s, StatementKind::Invalid, {}},
        {u"SELECT 'open"_s, StatementKind::Invalid, {}},
        {u"  "_s, StatementKind::Invalid, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        const auto result = StatementClassifier::tokenize(c.sql);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.table, c.table);
    }
}

TEST_F(SkarnFixture, WritesThroughQueryNoReturnAnnounceTheirTableOnlyWhenRowsChanged)
{
    struct Case {
        QString sql;
        QStringList announced;
    };
    // The cases share one database and run in order, so each sees what the earlier ones left. Row
    // 2 still exists when INSERT OR IGNORE tries to add it, so nothing changes, and row 3 is still
    // there for the WITH delete. The announced name keeps the spelling of the statement, hence
    // Patient for the third case.
    const Case cases[] = {
        {u"DELETE FROM patient WHERE id = 99"_s, {}},
        {u"DELETE FROM patient WHERE id = 1"_s, {u"patient"_s}},
        {u"UPDATE Patient SET name = 'Bea' WHERE id = 2"_s, {u"Patient"_s}},
        {u"UPDATE patient SET name = 'x' WHERE id = 99"_s, {}},
        {u"INSERT INTO `patient` (name) VALUES ('Dora')"_s, {u"patient"_s}},
        {u"INSERT OR IGNORE INTO patient (id, name) VALUES (2, 'again')"_s, {}},
        {u"WITH gone AS (SELECT 3) DELETE FROM patient WHERE id IN gone"_s, {u"patient"_s}},
        {u"SELECT * FROM patient"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        // Created inside the loop and before the write, so it collects the names of this case
        // alone.
        AnnouncedTables announced(changes);
        awaitTask(adapter->queryNoReturn(c.sql));
        // Announcements arrive through the event loop, not during the write, so the names are
        // complete only after draining.
        drainEvents();
        EXPECT_EQ(announced.names, c.announced);
    }
}

TEST_F(SkarnFixture, WriteResultIsOneRowWithTheChangedCountOrTheNewRowId)
{
    // A write answers with a single row whose value sits in this column, so the same mapper serves
    // all three kinds of write.
    const RowMapper<qint64> changed = [](const SqlRow& row) {
        return std::get<qint64>(row.value(u"changed_rows_key"_s));
    };
    // Rows 2 and 3 match, giving 2. The insert below gives 40, the id of the new row and not the
    // count 1, and the delete that matches nothing gives 0 instead of an empty result.
    EXPECT_EQ(awaitTask(adapter->query(u"UPDATE patient SET name = 'x' WHERE id >= 2"_s, changed)), 2);
    EXPECT_EQ(awaitTask(adapter->query(u"INSERT INTO patient (id, name) VALUES (40, 'y')"_s, changed)), 40);
    EXPECT_EQ(awaitTask(adapter->query(u"DELETE FROM patient WHERE id = 77"_s, changed)), 0);
}

TEST_F(SkarnFixture, MisusedStatementsFailWithTheirMessageAndRunNothing)
{
    const RowMapper<Person> read = readPerson;
    struct Case {
        const char* name;
        // Holds a function instead of a started task, so that the statement is issued inside the
        // loop, after the listener for its case exists.
        std::function<QCoro::Task<void>()> call;
        QString message;
    };
    // These helpers return lambdas that are called later, so they copy the SQL text; a reference
    // to the parameter would dangle by then.
    const auto noReturn = [this](QString sql) { return [this, sql] { return adapter->queryNoReturn(sql); }; };
    const auto list = [this, read](QString sql) {
        // The result is discarded to give the calls that return values the same type as those that
        // do not, so one table can hold them.
        return [this, read, sql]() -> QCoro::Task<void> { return discard(adapter->queryList(sql, read)); };
    };
    const auto single = [this, read](QString sql) {
        return [this, read, sql]() -> QCoro::Task<void> { return discard(adapter->query(sql, read)); };
    };
    // The update of a missing table as a list fails because of its kind, not because of the table,
    // so the kind is checked first. A text with two statements is refused as a whole and the first
    // does not run either. Syntax errors carry the statement text, while a missing table or a
    // broken constraint gives SQLite's own message.
    const Case cases[] = {
        {"pragma", noReturn(u"PRAGMA foreign_keys = ON"_s), u"Unknown statement type: PRAGMA foreign_keys = ON"_s},
        {"create", noReturn(u"CREATE TABLE extra (a)"_s), u"Unknown statement type: CREATE TABLE extra (a)"_s},
        {"delete as list", list(u"DELETE FROM patient"_s),
         u"Unsupported query \"DELETE FROM patient\" for List return type. It should be SELECT, since DELETE, UPDATE, "
         "INSERT returns `int` type."_s},
        {"update of an unknown table as list", list(u"UPDATE missing SET a = 1"_s),
         u"Unsupported query \"UPDATE missing SET a = 1\" for List return type. It should be SELECT, since DELETE, "
         "UPDATE, INSERT returns `int` type."_s},
        {"two rows", single(u"SELECT * FROM patient WHERE id < 3"_s),
         u"Query returned more than one row for 'SELECT * FROM patient WHERE id < 3'"_s},
        {"garbled", noReturn(u"SELEC * FROM patient"_s), u"Failed to parse \"SELEC * FROM patient\""_s},
        {"incomplete delete", noReturn(u"DELETE FROM patient WHERE"_s),
         u"Failed to parse \"DELETE FROM patient WHERE\""_s},
        {"two statements", noReturn(u"DELETE FROM other; DELETE FROM patient"_s),
         u"Failed to parse \"DELETE FROM other; DELETE FROM patient\""_s},
        {"garbled single", single(u"DELETE FROM patient WHERE id = = 1"_s),
         u"Failed to parse \"DELETE FROM patient WHERE id = = 1\""_s},
        {"unknown table", noReturn(u"DELETE FROM missing"_s), u"no such table: missing"_s},
        {"constraint", noReturn(u"INSERT INTO patient (id, name) VALUES (9, NULL)"_s),
         u"NOT NULL constraint failed: patient.name"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnouncedTables announced(changes);
        // An empty message would mean success, so this comparison also proves that the call
        // failed.
        EXPECT_EQ(failureOf(c.call()), c.message);
        drainEvents();
        EXPECT_EQ(count(u"patient"_s), 3) << "nothing ran";
        EXPECT_TRUE(announced.names.isEmpty());
    }
    // Preparing a pragma can already apply it; the one refused above must not have been.
    EXPECT_EQ(std::get<qint64>(database->select(u"PRAGMA foreign_keys"_s).front().at(0)), 0);
    EXPECT_EQ(failureOf(adapter->queryNoReturn(u"PRAGMA user_version = 5"_s)),
              u"Unknown statement type: PRAGMA user_version = 5"_s);
    EXPECT_EQ(database->userVersion(), 0);
}

// Callers can tell three failures apart by type: text that does not parse, a statement of the
// wrong kind for the method, and an error SQLite reports while running it.
TEST_F(SkarnFixture, ErrorsKeepTheirTypes)
{
    const RowMapper<Person> read = readPerson;
    EXPECT_THROW(awaitTask(adapter->queryNoReturn(u"SELEC 1"_s)), SqlParseException);
    EXPECT_THROW(awaitTask(adapter->queryNoReturn(u"PRAGMA user_version"_s)), StateError);
    EXPECT_THROW(awaitTask(adapter->queryList(u"UPDATE patient SET name = 'x'"_s, read)), StateError);
    // Row 1 already exists, so a plain INSERT breaks the primary key.
    EXPECT_THROW(awaitTask(adapter->queryNoReturn(u"INSERT INTO patient (id, name) VALUES (1, 'dup')"_s)),
                 SqliteException);
}

TEST_F(SkarnFixture, OneShotQueriesMapTheirRows)
{
    const RowMapper<Person> read = readPerson;
    EXPECT_EQ(awaitTask(adapter->query(u"SELECT * FROM patient WHERE id = ?1"_s, read, {qint64(2)})),
              std::optional<Person>(Person{2, u"Ben"_s}));
    // No matching row is a normal result and gives an empty optional; more than one row is the
    // error, as the misuse test shows.
    EXPECT_EQ(awaitTask(adapter->query(u"SELECT * FROM patient WHERE id = ?1"_s, read, {qint64(9)})), std::nullopt);
    const std::vector<Person> all = awaitTask(adapter->queryList(kAllPatients, read));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], (Person{3, u"Cem"_s}));
}

// A one-column read sees that column's values, of their own kinds, in the statement's row order, and
// nothing of the others; the first of two equal names wins, and a missing name gives rows without values.
TEST_F(SkarnFixture, OneColumnReadsHoldOnlyThatColumn)
{
    struct Case {
        QString sql;
        QString column;
        QStringList want; // per row: its column names, then the value's description
    };
    // In the third case both columns are called id, and the first one, with the value 2, is taken.
    // In the fourth the row has no id column: it still counts as a row but holds no columns, so
    // the name part is empty and the value reads as NULL.
    const Case cases[] = {
        {u"SELECT * FROM patient ORDER BY id DESC"_s, u"id"_s, {u"id=3"_s, u"id=2"_s, u"id=1"_s}},
        {u"SELECT * FROM patient ORDER BY id"_s, u"name"_s, {u"name='Anna'"_s, u"name='Ben'"_s, u"name='Cem'"_s}},
        {u"SELECT id, name AS id FROM patient WHERE id = 2"_s, u"id"_s, {u"id=2"_s}},
        {u"SELECT name FROM patient WHERE id = 1"_s, u"id"_s, {u"=NULL"_s}},
        {u"SELECT * FROM patient WHERE id > 5"_s, u"id"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        // Joins the names of all columns in the row, so a second column that slipped through would
        // show as idname=3 instead of id=3.
        const RowMapper<QString> describe = [&](const SqlRow& row) {
            QString names;
            for (std::size_t i = 0; i < row.size(); ++i)
                names += row.columnName(i);
            return names + u'=' + describeSqlValue(row.value(c.column));
        };
        const std::vector<QString> got = adapter->queryColumnListSync(c.sql, c.column, describe);
        EXPECT_EQ(QStringList(got.begin(), got.end()), c.want);
    }
    // The whole row is still there for a plain read of the same statement afterwards.
    const std::vector<SqlRow> rows = database->select(u"SELECT * FROM patient ORDER BY id"_s);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), 2u);
    // The mapper is empty and could not be called; the StateError shows that the kind is checked
    // before a row is mapped, and the count below that nothing was deleted.
    EXPECT_THROW(adapter->queryColumnListSync(u"DELETE FROM patient"_s, u"id"_s, RowMapper<QString>()), StateError);
    EXPECT_EQ(count(u"patient"_s), 3);
}

// Listeners of one stream share its query: each run is delivered to both, so the number of runs
// does not grow with the number of listeners.
TEST_F(SkarnFixture, LiveQueriesRunOnceForSimultaneousListenersAndStopAfterTheLastCancel)
{
    StatementLog log(*database);
    const Stream<std::vector<Person>> live = adapter->queryListStream<Person>(kAllPatients, readPerson, u"patient"_s);
    Emissions first(live);
    Emissions second(live);
    drainEvents();
    // Both listeners joined before the event loop turned, so one run serves them.
    EXPECT_EQ(log.count(kAllPatients), 1);
    ASSERT_EQ(first.values.size(), 1u);
    ASSERT_EQ(second.values.size(), 1u);
    EXPECT_EQ(first.values[0].size(), 3u);

    // The delete announces patient, and draining brings the second run, which both listeners
    // receive with the two remaining rows.
    awaitTask(adapter->queryNoReturn(u"DELETE FROM patient WHERE id = 1"_s));
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 2);
    ASSERT_EQ(first.values.size(), 2u);
    EXPECT_EQ(first.values[1].size(), 2u);
    EXPECT_EQ(second.values.size(), 2u);

    first.cancel();
    second.cancel();
    // This write does change a row, so the unchanged total of 2 shows that the missing listeners,
    // not a missing change, kept the query from running.
    awaitTask(adapter->queryNoReturn(u"DELETE FROM patient WHERE id = 2"_s));
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 2) << "nobody listens: nothing runs";
}

TEST_F(SkarnFixture, EachWriteReRunsEveryLiveQueryOfItsTableOnce)
{
    StatementLog log(*database);
    const QString byId = u"SELECT * FROM patient WHERE id = ?1"_s;
    const QString others = u"SELECT * FROM other"_s;
    Emissions list(adapter->queryListStream<Person>(kAllPatients, readPerson, u"patient"_s));
    // The table name is matched without regard to case: PATIENT here, patient above and Patient in
    // the update below mean the same table. The bound id 2 is kept and used again for the refresh.
    Emissions single(adapter->queryStream<Person>(byId, readPerson, u"PATIENT"_s, {qint64(2)}));
    Emissions unrelated(adapter->queryListStream<Person>(others, readPerson, u"other"_s));
    drainEvents();
    // Drops the first run of each query, so the counts below cover refreshes alone.
    log.clear();

    awaitTask(adapter->queryNoReturn(u"UPDATE Patient SET name = 'Bea' WHERE id = 2"_s));
    // No row has id 42, so this write announces nothing and adds no refresh.
    awaitTask(adapter->queryNoReturn(u"DELETE FROM patient WHERE id = 42"_s));
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 1);
    EXPECT_EQ(log.count(byId), 1);
    EXPECT_EQ(log.count(others), 0);
    ASSERT_EQ(single.values.size(), 2u);
    EXPECT_EQ(single.values[1], std::optional<Person>(Person{2, u"Bea"_s}));
    // The one value is from the first run; the other table was not touched.
    EXPECT_EQ(unrelated.values.size(), 1u);

    // A burst in one turn of the event loop gives one refresh, which sees the table after the last write.
    log.clear();
    awaitTask(adapter->queryNoReturn(u"DELETE FROM patient WHERE id = 1"_s));
    awaitTask(adapter->queryNoReturn(u"DELETE FROM patient WHERE id = 3"_s));
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 1);
    // Three values: the first run, the one after the update and the one after the burst. Two
    // deletes gave a single value, and its list has 3 - 2 = 1 row.
    ASSERT_EQ(list.values.size(), 3u);
    EXPECT_EQ(list.values[2].size(), 1u);
}

TEST_F(SkarnFixture, ThousandAnnouncementsInOneTurnRunALiveQueryOnce)
{
    StatementLog log(*database);
    Emissions live(adapter->queryListStream<Person>(kAllPatients, readPerson, u"patient"_s));
    drainEvents();
    ASSERT_EQ(live.values.size(), 1u);
    log.clear();

    // Announces the table a thousand times without writing, and the delete below adds one more in
    // the same turn. They collapse into one run, which already sees the delete: 3 - 1 = 2 rows.
    for (int i = 0; i < 1000; ++i)
        changes->add(u"patient"_s);
    awaitTask(adapter->queryNoReturn(u"DELETE FROM patient WHERE id = 2"_s));
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 1);
    ASSERT_EQ(live.values.size(), 2u);
    EXPECT_EQ(live.values[1].size(), 2u);

    // Announcements spread over turns: one run per turn that had any.
    log.clear();
    // Draining inside the loop ends the turn, so thirty announcements in three groups of ten give
    // three runs. Repeated names are merged within a turn, not across turns.
    for (int turn = 0; turn < 3; ++turn) {
        for (int i = 0; i < 10; ++i)
            changes->add(u"patient"_s);
        drainEvents();
    }
    EXPECT_EQ(log.count(kAllPatients), 3);
}

TEST_F(SkarnFixture, ALiveQueryWhoseListenerLeftIsNotRunAndDeliversNothing)
{
    StatementLog log(*database);
    const Stream<std::vector<Person>> live = adapter->queryListStream<Person>(kAllPatients, readPerson, u"patient"_s);
    {
        // Listened to and left within one turn: the query never runs.
        Emissions brief(live);
        // Listening only schedules the first run. Leaving before the event loop turns takes it
        // back.
        brief.cancel();
        drainEvents();
        EXPECT_EQ(log.count(kAllPatients), 0);
        EXPECT_TRUE(brief.values.empty());
    }
    // The same stream can be listened to again after its first listener left, and then starts with
    // a run as usual.
    Emissions screen(live);
    drainEvents();
    ASSERT_EQ(screen.values.size(), 1u);
    log.clear();

    // A change announced, and the screen closed before the refresh ran.
    awaitTask(adapter->queryNoReturn(u"DELETE FROM patient WHERE id = 1"_s));
    // The delete has already announced the table, but the refresh is still waiting. Whether
    // someone listens must therefore be checked when the refresh is due, not when the change is
    // announced.
    screen.cancel();
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 0);
    // The single value is the one from before the change.
    EXPECT_EQ(screen.values.size(), 1u);
}

// While a table is being loaded its changes are remembered but not announced. The end of the load
// announces them together, which spares a refresh for each stored page.
TEST_F(SkarnFixture, ATableUnderLoadRunsItsLiveQueriesOnceWhenTheLoadEnds)
{
    StatementLog log(*database);
    AnnouncedTables announced(changes);
    Emissions list(adapter->queryListStream<Person>(kAllPatients, readPerson, u"patient"_s));
    Emissions unrelated(adapter->queryListStream<Person>(u"SELECT * FROM other"_s, readPerson, u"other"_s));
    drainEvents();
    log.clear();

    // Begun as Patient and asked for as patient: load marks ignore case, as table names in SQLite
    // do.
    changes->beginLoad(u"Patient"_s);
    EXPECT_TRUE(changes->isLoading(u"patient"_s));
    // Pages stored one turn after another, and a write to another table meanwhile.
    for (int page = 0; page < 5; ++page) {
        // Each insert is drained in its own turn, so without the load mark these five pages would
        // cause five refreshes.
        awaitTask(adapter->queryNoReturn(u"INSERT INTO patient (name) VALUES ('Page')"_s));
        drainEvents();
    }
    awaitTask(adapter->queryNoReturn(u"INSERT INTO other (name) VALUES ('Elsewhere')"_s));
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 0);
    EXPECT_EQ(list.values.size(), 1u);
    EXPECT_EQ(unrelated.values.size(), 2u) << "other tables follow their changes as before";

    // Overlapping loads of one table: held back until the last one ends.
    changes->beginLoad(u"patient"_s);
    // Loads are counted, not merely switched on and off: two begins and one end leave one load
    // open, so nothing may run yet.
    changes->endLoad(u"patient"_s);
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 0);

    changes->endLoad(u"patient"_s);
    EXPECT_FALSE(changes->isLoading(u"patient"_s));
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 1);
    ASSERT_EQ(list.values.size(), 2u);
    // The three starting rows plus five pages give 8.
    EXPECT_EQ(list.values[1].size(), 8u);
    // The other table was announced during the load and patient once after it, which also fixes
    // the order.
    EXPECT_EQ(announced.names, (QStringList{u"other"_s, u"patient"_s}));

    // A load that changed nothing announces nothing.
    log.clear();
    // A load with no write in between has nothing to catch up on, so its end must not cause a
    // refresh.
    changes->beginLoad(u"patient"_s);
    changes->endLoad(u"patient"_s);
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 0);
}

// The announcement is still undelivered when the load begins. It must be held back like changes
// made during the load, yet not lost, since no further write follows that would bring the deleted
// row to the listener's attention.
TEST_F(SkarnFixture, AChangeAnnouncedJustBeforeALoadWaitsForItsEnd)
{
    StatementLog log(*database);
    Emissions list(adapter->queryListStream<Person>(kAllPatients, readPerson, u"patient"_s));
    drainEvents();
    log.clear();

    awaitTask(adapter->queryNoReturn(u"DELETE FROM patient WHERE id = 1"_s));
    changes->beginLoad(u"patient"_s);
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 0);
    changes->endLoad(u"patient"_s);
    drainEvents();
    EXPECT_EQ(log.count(kAllPatients), 1);
    // The first run and one refresh after the end of the load; the list then holds 3 - 1 = 2 rows.
    ASSERT_EQ(list.values.size(), 2u);
    EXPECT_EQ(list.values[1].size(), 2u);
}

TEST_F(SkarnFixture, LiveQueryFollowsChangesAgainWhenListenedToAfterItsListenersLeft)
{
    const Stream<std::vector<Person>> live = adapter->queryListStream<Person>(kAllPatients, readPerson, u"patient"_s);
    {
        // The end of this block removes the only listener, so the stream stops following the table
        // until the next one joins.
        Emissions once(live);
        drainEvents();
    }
    // Listening again has to restart both the first run and the link to table changes. The second
    // value below exists only if that link was renewed.
    Emissions again(live);
    drainEvents();
    awaitTask(adapter->queryNoReturn(u"DELETE FROM patient WHERE id = 1"_s));
    drainEvents();
    ASSERT_EQ(again.values.size(), 2u);
    EXPECT_EQ(again.values[1].size(), 2u) << "a stale list would stay on screen";
}

TEST_F(SkarnFixture, FailedRefreshEmitsNothingReportsTheErrorAndKeepsFollowing)
{
    std::vector<QString> reported;
    // Collects errors that no caller can catch, since a refresh runs from the event loop. The
    // handler refers to the local list, so the previous one is put back before the test ends.
    const auto previous =
        setUncaughtErrorHandler([&](std::exception_ptr error) { reported.push_back(describeError(error)); });
    // Names starting with "!" do not map.
    const RowMapper<Person> picky = [](const SqlRow& row) {
        Person person = readPerson(row);
        if (person.name.startsWith(u'!'))
            throw FormatError(u"bad row"_s);
        return person;
    };
    Emissions live(adapter->queryListStream<Person>(kAllPatients, picky, u"patient"_s));
    drainEvents();
    // The write itself succeeds; the mapper fails during the refresh that follows. The listener
    // keeps its old value and the error goes to the handler.
    awaitTask(adapter->queryNoReturn(u"UPDATE patient SET name = '!x' WHERE id = 1"_s));
    drainEvents();
    awaitTask(adapter->queryNoReturn(u"UPDATE patient SET name = 'Alma' WHERE id = 1"_s));
    drainEvents();
    setUncaughtErrorHandler(previous);

    EXPECT_EQ(reported, std::vector<QString>{u"bad row"_s});
    // The first run and the refresh after the second update. The failed one in between left no
    // value and did not end the stream.
    ASSERT_EQ(live.values.size(), 2u);
    EXPECT_EQ(live.values[1][0].name, u"Alma"_s);
}

TEST_F(SkarnFixture, InsertListIsOneBatchWithOneAnnouncement)
{
    struct Case {
        const char* name;
        std::vector<Person> rows;
        qint64 countAfter;
        QStringList announced;
        bool fails;
    };
    // The replaced row keeps the count at 3, yet it is a change and is announced. In the last case
    // Kai is valid, but the null name after him breaks the NOT NULL rule, and the batch is undone
    // as a whole: the count stays 3 and nothing is announced.
    const Case cases[] = {
        {"empty", {}, 3, {}, false},
        {"two", {{10, u"Ida"_s}, {11, u"Jan"_s}}, 5, {u"patient"_s}, false},
        {"replaces", {{1, u"Anke"_s}}, 3, {u"patient"_s}, false},
        {"second row breaks", {{12, u"Kai"_s}, {13, QString()}}, 3, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own three rows. It must come before the adapter below, which takes
        // the database and listener that are current at that moment.
        SetUp();
        InsertionAdapter<Person> adapterForCase(database, u"patient"_s, {u"id"_s, u"name"_s}, writePerson, changes);
        AnnouncedTables announced(changes);
        StatementLog log(*database);
        // An empty failure text means success, so this checks both that good batches pass and that
        // the bad one reports its error.
        EXPECT_EQ(!failureOf(adapterForCase.insertList(c.rows)).isEmpty(), c.fails);
        if (c.rows.empty()) {
            // The log is checked before count() runs, because that also sends a statement through
            // the connection.
            EXPECT_TRUE(log.texts.isEmpty()) << "touches nothing";
        }
        drainEvents();
        EXPECT_EQ(count(u"patient"_s), c.countAfter);
        EXPECT_EQ(announced.names, c.announced);
    }
}

TEST_F(SkarnFixture, InsertReplacesAnExistingRowAndAnnouncesIt)
{
    InsertionAdapter<Person> people(database, u"patient"_s, {u"id"_s, u"name"_s}, writePerson, changes);
    AnnouncedTables announced(changes);
    StatementLog log(*database);
    awaitTask(people.insert({2, u"Berta"_s}));
    drainEvents();
    // Identifiers are quoted and the values are bound by number, one per column in the given
    // order. OR REPLACE lets the same call add a new row or overwrite the one with the same id.
    EXPECT_EQ(log.texts, QStringList{u"INSERT OR REPLACE INTO `patient` (`id`, `name`) VALUES (?1, ?2)"_s});
    EXPECT_EQ(count(u"patient"_s), 3);
    const RowMapper<Person> read = readPerson;
    EXPECT_EQ(awaitTask(adapter->query(u"SELECT * FROM patient WHERE id = 2"_s, read)),
              std::optional<Person>(Person{2, u"Berta"_s}));
    EXPECT_EQ(announced.names, QStringList{u"patient"_s});
}

namespace {

// Notes that a step ran, by its start version. Its parameters are copied into the coroutine, so
// the task does not depend on the lambda that created it; the list it points to must outlive the
// task.
QCoro::Task<void> recordStep(std::vector<int>* ran, int version)
{
    ran->push_back(version);
    co_return;
}

// Builds one step per version in the range from (included) to to (excluded): 39 and 126 give 39 to
// 40 up to 125 to 126, which is 87 steps. If from is not below to, the result is empty.
std::vector<Migration> chain(int from, int to, std::vector<int>* ran)
{
    std::vector<Migration> steps;
    for (int v = from; v < to; ++v)
        steps.emplace_back(v, v + 1, [ran, v](SqliteConnection&) { return recordStep(ran, v); });
    return steps;
}

} // namespace

TEST(SkarnMigrations, RunInAscendingOrderOrFailBeforeRunningAny)
{
    const auto database = SqliteConnection::open(u":memory:"_s);
    const QString missing =
        u"There is no migration supplied to update the database to the current version. Aborting the migration."_s;
    struct Case {
        const char* name;
        int start;
        int dropLast; // steps removed from the end of 39 -> 126
        QString failure;
        int runs;
    };
    // Counts follow from the versions: 126 - 39 = 87 and 126 - 100 = 26, with the steps below 100
    // skipped. Without the last step the chain ends at 125, and the 86 steps that exist must not
    // run either. A start of 127 lies beyond the target and finds no step.
    const Case cases[] = {
        {"full chain", 39, 0, {}, 87},
        {"from a later version", 100, 0, {}, 26},
        {"last step missing", 39, 1, missing, 0},
        {"nothing at or above the start", 127, 0, missing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> ran;
        std::vector<Migration> steps = chain(39, 126 - c.dropLast, &ran);
        // Shuffled so that the ascending order must come from runMigrations. The fixed seed makes
        // a failing order repeatable.
        std::shuffle(steps.begin(), steps.end(), std::mt19937(7));
        EXPECT_EQ(failureOf(MigrationAdapter::runMigrations(database, c.start, 126, steps)), c.failure);
        ASSERT_EQ(int(ran.size()), c.runs);
        // Together with the count and the first version, the ascending order shows that the run
        // starts at the right step and goes upwards.
        EXPECT_TRUE(std::is_sorted(ran.begin(), ran.end()));
        if (!ran.empty()) {
            EXPECT_EQ(ran.front(), c.start);
        }
    }
}

// Equality depends on the identity of the function, not on what it does: the lookalike has the
// same versions and the same code but its own function, and is unequal.
TEST(SkarnMigrations, EqualityFollowsTheVersionsAndTheSameFunction)
{
    std::vector<int> ran;
    const Migration step = chain(39, 40, &ran).front();
    const Migration copy = step;
    const Migration lookalike = chain(39, 40, &ran).front();
    EXPECT_EQ(step, copy);
    // Equal migrations must hash alike, or they could not be found again in a hashed container.
    EXPECT_EQ(qHash(step), qHash(copy));
    EXPECT_FALSE(step == lookalike);
    EXPECT_EQ(step.toString(),
              u"Migration{startVersion: 39, endVersion: 40, migrate: (SqliteConnection) => Task<void>}"_s);
}

namespace {
// Adds nothing, so the test below sees the behaviour of the base class alone.
class BareDatabase : public SkarnDatabase {};
} // namespace

TEST(SkarnDatabase, DatabaseIsAssignedExactlyOnce)
{
    BareDatabase db;
    // The change listener exists from construction on, so it can be used before a database is
    // assigned.
    EXPECT_NE(db.changeListener(), nullptr);
    // Caught by hand because the message is checked as well as the type; a call that does not
    // throw is reported as a failure.
    try {
        (void)db.database();
        ADD_FAILURE() << "read before assignment";
    } catch (const LateInitializationError& e) {
        EXPECT_EQ(e.message(), u"Field 'database' has not been initialized."_s);
    }
    db.setDatabase(SqliteConnection::open(u":memory:"_s));
    try {
        // Even a new, valid connection is refused once one is set, so the database cannot be
        // swapped under code that already uses it.
        db.setDatabase(SqliteConnection::open(u":memory:"_s));
        ADD_FAILURE() << "second assignment";
    } catch (const LateInitializationError& e) {
        EXPECT_EQ(e.message(), u"Field 'database' has already been initialized."_s);
    }
}

TEST(SkarnDatabase, DatabasePathKeepsAnAbsoluteNameAndJoinsARelativeOne)
{
    // An absolute name is returned unchanged and the directory is ignored; the relative one below
    // is put under the directory with a single slash.
    EXPECT_EQ(DatabaseFactoryExtension::getDatabasePath(u"/data/dbs"_s, u"/var/lib/lumrik/app.db"_s),
              u"/var/lib/lumrik/app.db"_s);
    EXPECT_EQ(DatabaseFactoryExtension::getDatabasePath(u"/data/dbs"_s, u"app.db"_s), u"/data/dbs/app.db"_s);
}
