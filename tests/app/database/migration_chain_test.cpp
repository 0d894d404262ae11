// The migration chain from version 39 to 129 on files written with the older statements.
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/data/database/app_database.h"
#include "app/data/database/daos/appointment_dao.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/therapist_dao.h"
#include "app/data/database/migrations/app_migrations.h"
#include "app/data/database/migrations/schema_reconciliation.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/database/test_database.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// The tables of a version-39 file as the release of that version created them: the oldest tables
// with capitalised names, every column the later steps add still missing.
const char* const kVersion39Schema[] = {
    "CREATE TABLE IF NOT EXISTS `Patient` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `title` TEXT, `gender` TEXT, "
    "`location` TEXT, `firstName` TEXT NOT NULL, `lastName` TEXT NOT NULL, `street` TEXT, `houseNumber` TEXT, "
    "`zip` TEXT, `city` TEXT, `phoneNumber` TEXT, `email` TEXT, `notes` TEXT, `insuranceType` TEXT, "
    "`availability` TEXT, `therapistId` INTEGER, `birthDate` INTEGER, `officeId` INTEGER NOT NULL, "
    "`doctor` TEXT, `insuranceCompany` TEXT, `insuranceNumber` TEXT, `deleted` INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS `prescription` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
    "`created_at` INTEGER NOT NULL, `date` INTEGER, `patient_id` INTEGER, `office_id` INTEGER, "
    "`number_of_appointments` INTEGER, `insured_type` TEXT, `insurance_company` TEXT, `first_name` TEXT, "
    "`last_name` TEXT, `birth_date` INTEGER, `diagnosis` TEXT, `doctor` TEXT, `deleted` INTEGER NOT NULL, "
    "`manually_billable` INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS `Office` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `slotLength` INTEGER, "
    "`name` TEXT, `street` TEXT, `houseNumber` TEXT, `zip` TEXT, `city` TEXT, `phoneNumber` TEXT, `email` TEXT, "
    "`showWeekends` INTEGER)",
    "CREATE TABLE IF NOT EXISTS `Therapist` (`id` INTEGER, `firstName` TEXT NOT NULL, `lastName` TEXT NOT NULL, "
    "`color` INTEGER NOT NULL, `imageUrl` TEXT, `officeId` INTEGER NOT NULL, `deleted` INTEGER NOT NULL, "
    "PRIMARY KEY (`id`))",
    "CREATE TABLE IF NOT EXISTS `Appointment` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
    "`patientId` INTEGER NOT NULL, `therapistId` INTEGER NOT NULL, `prescriptionId` INTEGER, "
    "`officeId` INTEGER NOT NULL, `start` INTEGER NOT NULL, `end` INTEGER NOT NULL, `status` TEXT NOT NULL, "
    "`statusReason` TEXT, `note` TEXT, `homeVisit` INTEGER NOT NULL, `blocker` INTEGER NOT NULL, "
    "`deleted` INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS `Treatment` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT NOT NULL, "
    "`shortName` TEXT, `duration` INTEGER NOT NULL, `officeId` INTEGER NOT NULL, "
    "`withoutTherapist` INTEGER NOT NULL, `priceCents` INTEGER NOT NULL, `deleted` INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS `prescription_treatment` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
    "`created_at` INTEGER NOT NULL, `office_id` INTEGER NOT NULL, `prescription_id` INTEGER NOT NULL, "
    "`treatment_id` INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS `therapist_working_hours` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
    "`created_at` INTEGER NOT NULL, `therapist_id` INTEGER NOT NULL, `weekday` INTEGER NOT NULL, "
    "`start_time` TEXT NOT NULL, `end_time` TEXT NOT NULL, `office_id` INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS `user_profile` (`id` INTEGER NOT NULL, `uuid` TEXT NOT NULL, "
    "`officeId` INTEGER NOT NULL, `email` TEXT NOT NULL, `role` TEXT NOT NULL, `createdAt` INTEGER NOT NULL, "
    "PRIMARY KEY (`id`))",
    "CREATE TABLE IF NOT EXISTS `sync_state` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
    "`table_name` TEXT NOT NULL, `last_sync_at` TEXT NOT NULL)",
};

// These rows are picked so that the later data fixes leave a visible mark. Patient 2 is
// soft-deleted, treatments 31 and 32 differ from 30 in being expected as initial consultations,
// and nine sync states are stored of which two survive. The therapist colour 4280391411 is above
// 2147483647, so it also shows that the value passes through without being cut to a signed 32-bit
// integer. Changing a row here means changing the matching expectation in the version-39 test.
const char* const kVersion39Rows[] = {
    "INSERT INTO `Patient` (`id`, `firstName`, `lastName`, `city`, `officeId`, `deleted`) "
    "VALUES (1, 'Anna', 'Schmidt', 'Köln', 7, 0), (2, 'Jörg', 'Weber', NULL, 7, 1)",
    "INSERT INTO `prescription` (`id`, `created_at`, `patient_id`, `office_id`, `diagnosis`, `deleted`, "
    "`manually_billable`) VALUES (10, 1700000000000, 1, 7, 'M54.5', 0, 0), (11, 1700000001000, 2, 7, NULL, 0, 1)",
    "INSERT INTO `Office` (`id`, `name`, `slotLength`) VALUES (7, 'Praxis am Dom', 20)",
    "INSERT INTO `Therapist` (`id`, `firstName`, `lastName`, `color`, `officeId`, `deleted`) "
    "VALUES (3, 'Lena', 'Koch', 4280391411, 7, 0)",
    "INSERT INTO `Appointment` (`id`, `patientId`, `therapistId`, `officeId`, `start`, `end`, `status`, "
    "`homeVisit`, `blocker`, `deleted`) VALUES (20, 1, 3, 7, 1700000000000, 1700001200000, 'planned', 0, 0, 0)",
    "INSERT INTO `Treatment` (`id`, `name`, `shortName`, `duration`, `officeId`, `withoutTherapist`, "
    "`priceCents`, `deleted`) VALUES (30, 'Krankengymnastik', 'KG', 20, 7, 0, 2500, 0), "
    "(31, 'Physiotherapeutischer Erstbefund', NULL, 30, 7, 0, 4000, 0), "
    "(32, 'Erstgespräch', 'erst', 30, 7, 0, 0, 0)",
    "INSERT INTO `prescription_treatment` (`id`, `created_at`, `office_id`, `prescription_id`, `treatment_id`) "
    "VALUES (40, 1700000000000, 7, 10, 30)",
    "INSERT INTO `therapist_working_hours` (`id`, `created_at`, `therapist_id`, `weekday`, `start_time`, "
    "`end_time`, `office_id`) VALUES (50, 1700000000000, 3, 0, '08:00', '12:00', 7)",
    "INSERT INTO `user_profile` (`id`, `uuid`, `officeId`, `email`, `role`, `createdAt`) "
    "VALUES (60, 'u-1', 7, 'anna@example.org', 'admin', 1700000000000)",
    "INSERT INTO `sync_state` (`table_name`, `last_sync_at`) VALUES ('treatment', '2024-01-01T00:00:00.000Z'), "
    "('invoice', '2024-01-01T00:00:00.000Z'), ('patient', '2024-01-01T00:00:00.000Z'), "
    "('user_profile', '2024-01-01T00:00:00.000Z'), ('therapist_meetings', '2024-01-01T00:00:00.000Z'), "
    "('office_document', '2024-01-01T00:00:00.000Z'), ('patient_signature', '2024-01-01T00:00:00.000Z'), "
    "('room', '2024-01-01T00:00:00.000Z'), ('appointment', '2024-01-01T00:00:00.000Z')",
};

// Opens a file directly, without the database builder, so no migration runs. That lets the tests
// write an old file or look at one exactly as it lies on disk.
std::shared_ptr<SqliteConnection> openRaw(const QString& path)
{
    auto raw = SqliteConnection::open(path);
    // The key has to be set before any statement that touches the file's content, so this comes
    // straight after opening.
    raw->execute(DatabaseKeyService::pragmaKeyStatement(kTestDatabaseKey));
    return raw;
}

// Tables come first, then rows, then the version number. The connection is local to this function
// and its pointer is dropped on return, before the caller opens the same path through the builder.
void writeVersion39File(const QString& path)
{
    const auto raw = openRaw(path);
    for (const char* statement : kVersion39Schema)
        raw->execute(QString::fromUtf8(statement));
    for (const char* statement : kVersion39Rows)
        raw->execute(QString::fromUtf8(statement));
    // A new SQLite file reports user version 0, and the chain has no step that starts there.
    // Setting 39 is what makes the first step, 39 to 40, apply.
    raw->setUserVersion(39);
}

// The name filter leaves out SQLite's own tables, such as sqlite_sequence, which exists as soon as
// a table uses AUTOINCREMENT. The comparison with currentTableNames() is by position, so the ORDER
// BY here and the sort there must agree.
QStringList userTables(SqliteConnection& db)
{
    QStringList names;
    for (const SqlRow& row :
         db.select(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"_s))
        names << std::get<QString>(row.at(0));
    return names;
}

QStringList columnsOf(SqliteConnection& db, const QString& table)
{
    QStringList names;
    for (const SqlRow& row : db.select(u"PRAGMA table_info(`"_s + table + u"`)"_s))
        names << std::get<QString>(row.value(u"name"_s));
    return names;
}

// The rows of a query as text, one line per row, values joined by "|".
QStringList rowsOf(SqliteConnection& db, const QString& sql)
{
    QStringList lines;
    for (const SqlRow& row : db.select(sql)) {
        QStringList values;
        // describeSqlValue() puts text in quotes and writes a null as NULL, so patient 2 becomes
        // 2|'Jörg'|'Weber'|NULL|7|1. The quotes keep the text '7' apart from the number 7 in the
        // expected lines.
        for (std::size_t i = 0; i < row.size(); ++i)
            values << describeSqlValue(row.at(i));
        lines << values.join(u'|');
    }
    return lines;
}

// The names are taken from the app's own create statements, so a table added there is expected
// here without editing a list. The sort matches the order userTables() asks SQLite for.
QStringList currentTableNames()
{
    QStringList names;
    for (const QString& definition : AppDatabase::createTableStatements())
        names << schema::tableNameOf(definition);
    names.sort();
    return names;
}

// Every column of every current definition is in the file (in whatever order).
void expectEveryCurrentColumn(SqliteConnection& db)
{
    for (const QString& definition : AppDatabase::createTableStatements()) {
        const QString table = schema::tableNameOf(definition);
        const QStringList present = columnsOf(db, table);
        // EXPECT rather than ASSERT lets the loop go on, so one run names all missing columns as
        // table.column. Columns that are in the file but not in the definition are not reported.
        for (const QString& column : schema::columnNamesOf(definition))
            EXPECT_TRUE(present.contains(column)) << qPrintable(table) << "." << qPrintable(column);
    }
}

const QString kAppointmentIndex = u"index_appointment_therapistId_start"_s;

// "name|table" of every index in the file.
QStringList indexesOf(SqliteConnection& db)
{
    // There is no filter on names here, unlike in userTables(). An index that SQLite creates by
    // itself, for example for a UNIQUE constraint, would also be listed and would break the exact
    // comparisons in the tests.
    QStringList lines;
    for (const SqlRow& row : db.select(u"SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY name"_s))
        lines << std::get<QString>(row.at(0)) + u'|' + std::get<QString>(row.at(1));
    return lines;
}

// Whether SQLite answers a therapist's appointments in a time range through the index.
bool therapistRangeUsesTheIndex(SqliteConnection& db)
{
    // EXPLAIN QUERY PLAN describes the chosen access path without running the query, so the result
    // does not depend on which appointments are stored. A plan may have several rows, which is why
    // they are joined before the search.
    const QString plan =
        rowsOf(db, u"EXPLAIN QUERY PLAN SELECT * FROM appointment WHERE therapistId = 3 AND start >= 0 AND start < 10 "
                   "AND status IN ('planned', 'requested') AND deleted = 0 ORDER BY start ASC"_s)
            .join(u'\n');
    return plan.contains(u"USING INDEX "_s + kAppointmentIndex);
}

// Returns the create statement of one table, matched by its exact name including case, or an empty
// string when no definition has that name.
QString currentDefinitionOf(const QString& table)
{
    for (const QString& definition : AppDatabase::createTableStatements()) {
        if (schema::tableNameOf(definition) == table)
            return definition;
    }
    return {};
}

} // namespace

// Guards the chain against gaps, overlaps and steps in the wrong order. A new migration must
// extend it by one version, and the count and end version used in these tests move with it.
TEST(MigrationChain, HasOneStepPerVersionFrom39To129)
{
    const std::vector<Migration>& steps = appMigrations();
    // 129 - 39 = 90 steps.
    ASSERT_EQ(steps.size(), 90u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Index 0 must be 39 to 40 and index 89 must be 128 to 129, so each step begins where the
        // one before it ended.
        EXPECT_EQ(steps[i].startVersion(), 39 + int(i));
        EXPECT_EQ(steps[i].endVersion(), 40 + int(i));
    }
}

// Runs the whole chain over a real old file and checks three things in turn: the resulting schema,
// the old rows read through the new columns, and the data changes that individual steps make.
TEST(MigrationChain, Version39FileReaches129WithEveryCurrentColumnAndItsRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"v39.db"_s);
    writeVersion39File(path);

    const auto db = openDatabase(path, appMigrations());
    SqliteConnection& handle = *db->database();
    EXPECT_EQ(handle.userVersion(), 129);
    // Both lists must be equal, so a leftover table fails the test just as a missing one does.
    // SQLite keeps the case of a name as it was written, so a table still called Patient would not
    // match patient.
    EXPECT_EQ(userTables(handle), currentTableNames())
        << "capitalised tables renamed, the sport-therapy tables gone, no temporary table left";
    expectEveryCurrentColumn(handle);
    // The old file declares no index, so this one has to come from the upgrade.
    EXPECT_EQ(indexesOf(handle), QStringList{kAppointmentIndex + u"|appointment"_s});

    // The rows of the old file, read through the current columns.
    EXPECT_EQ(rowsOf(handle, u"SELECT id, firstName, lastName, city, officeId, deleted FROM patient ORDER BY id"_s),
              (QStringList{u"1|'Anna'|'Schmidt'|'Köln'|7|0"_s, u"2|'Jörg'|'Weber'|NULL|7|1"_s}));
    EXPECT_EQ(rowsOf(handle, u"SELECT id, patient_id, diagnosis, manually_billable FROM prescription ORDER BY id"_s),
              (QStringList{u"10|1|'M54.5'|0"_s, u"11|2|NULL|1"_s}));
    EXPECT_EQ(rowsOf(handle, u"SELECT id, firstName, color, officeId FROM therapist"_s),
              QStringList{u"3|'Lena'|4280391411|7"_s});
    // The old table has no type, nonBillable or roomId column. The values expected for them are
    // what the upgrade gives an existing appointment, and the same holds for count, week_index and
    // confirm_active_prescription below.
    EXPECT_EQ(rowsOf(handle, u"SELECT id, status, type, nonBillable, roomId FROM appointment"_s),
              QStringList{u"20|'planned'|'physiotherapie'|0|NULL"_s});
    EXPECT_EQ(rowsOf(handle, u"SELECT treatment_id, count FROM prescription_treatment"_s), QStringList{u"30|1"_s});
    EXPECT_EQ(rowsOf(handle, u"SELECT id, week_index FROM therapist_working_hours"_s), QStringList{u"50|0"_s});
    EXPECT_EQ(rowsOf(handle, u"SELECT id, email, confirm_active_prescription FROM user_profile"_s),
              QStringList{u"60|'anna@example.org'|NULL"_s});
    // The mirrored rows are usable through the data-access objects.
    const std::vector<Patient> patients = awaitTask(db->patientsDao().getAll());
    // This has to be an ASSERT, because front() on an empty vector in the next line is undefined
    // behaviour.
    ASSERT_EQ(patients.size(), 1u) << "the soft-deleted patient stays out";
    EXPECT_EQ(patients.front().firstName, u"Anna"_s);
    EXPECT_EQ(awaitTask(db->therapistDao().getAll()).size(), 1u);

    // The data fixes of the steps.
    EXPECT_EQ(rowsOf(handle, u"SELECT onboarding_completed_at IS NOT NULL FROM office"_s), QStringList{u"1"_s})
        << "practices that existed before count as onboarded";
    // Treatment 31 has 'Erstbefund' in its name and no short name, while 32 has the short name
    // 'erst'. Both are expected to be marked as initial consultations, and the ordinary treatment
    // 30 must stay at 0.
    EXPECT_EQ(rowsOf(handle, u"SELECT id, initial_consultation, therapy_type FROM treatment ORDER BY id"_s),
              (QStringList{u"30|0|'physiotherapie'"_s, u"31|1|'physiotherapie'"_s, u"32|1|'physiotherapie'"_s}));
    EXPECT_EQ(rowsOf(handle, u"SELECT imported FROM prescription ORDER BY id"_s), (QStringList{u"1"_s, u"1"_s}))
        << "every prescription that existed before counts as imported";
    // The imported column is left out on purpose, so the stored value is the column's default. The
    // 0 expected for row 12, next to the 1 for rows 10 and 11, shows that the old rows were marked
    // by an update and not by a default that would also catch new rows.
    handle.execute(u"INSERT INTO prescription (id, created_at, deleted, manually_billable, dismissed_patient_diff_keys, "
                   "is_follow_up, urgent) VALUES (12, 1, 0, 0, '[]', 0, 0)"_s);
    EXPECT_EQ(rowsOf(handle, u"SELECT imported FROM prescription WHERE id = 12"_s), QStringList{u"0"_s})
        << "a prescription written afterwards is not marked";
    // Nine sync states went in. Those of treatment, invoice, patient, user_profile,
    // therapist_meetings, office_document and patient_signature must be gone, and the two left
    // show that the reset is limited to certain tables.
    EXPECT_EQ(rowsOf(handle, u"SELECT table_name FROM sync_state ORDER BY table_name"_s),
              (QStringList{u"'appointment'"_s, u"'room'"_s}))
        << "the tables whose sync state the steps reset load in full at the next start";
}

TEST(MigrationChain, RunningTheStepsOverACurrentFileChangesNothing)
{
    // Every single step meets columns and tables that are there already (a file an interrupted release
    // left at an old version number): the additions pass, nothing is rebuilt, the rows stay.
    TestDatabase t;
    SqliteConnection& handle = t.handle();
    handle.execute(u"INSERT INTO patient (id, firstName, lastName, officeId, co_payment_exempt, beihilfe, "
                   "birthday_greetings_enabled, appointment_reminders_enabled, review_requests_enabled, "
                   "recall_emails_enabled, newsletter_enabled, postal_dispatch, deleted) "
                   "VALUES (1, 'Anna', 'Schmidt', 7, 0, 0, 1, 1, 1, 1, 1, 0, 0)"_s);
    // Takes the stored SQL text of each schema object, not just the names. SQLite rewrites that
    // text when a column is added, so a duplicate or changed column would show up in the later
    // comparisons.
    const QStringList schemaBefore = rowsOf(handle, u"SELECT name, sql FROM sqlite_master ORDER BY name"_s);
    // Lowers nothing but the version number, so the tables stay current while all 90 steps from 39
    // on apply again.
    handle.setUserVersion(39);
    const QString path = t.path;
    // The first database is let go before the same file is opened a second time. From here on the
    // old `handle` must not be used; `reopened` takes its place.
    t.db.reset();

    const auto db = openDatabase(path, appMigrations());
    SqliteConnection& reopened = *db->database();
    EXPECT_EQ(reopened.userVersion(), 129);
    EXPECT_EQ(rowsOf(reopened, u"SELECT name, sql FROM sqlite_master ORDER BY name"_s), schemaBefore);
    EXPECT_EQ(rowsOf(reopened, u"SELECT id, firstName FROM patient"_s), QStringList{u"1|'Anna'"_s});

    // The repair is a separate path from the migrations, so it is run on its own and compared with
    // the same snapshot.
    awaitTask(db->repairSchema());
    EXPECT_EQ(rowsOf(reopened, u"SELECT name, sql FROM sqlite_master ORDER BY name"_s), schemaBefore)
        << "repairing an up-to-date schema changes nothing";
}

// Covers two ways for a file to get the index back: through the migration steps and through
// repairSchema(). Both cases start without the index and end with the same checks on index, query
// plan, rows and DAO result.
TEST(MigrationChain, TheAppointmentIndexReachesUpgradedAndRepairedFilesAndTheRowsStay)
{
    struct Case {
        const char* name;
        int fileVersion;
        bool stricterTable; // the file forbids NULL in prescriptionId: the repair rebuilds the table
    };
    // A file at 126 still has the steps up to 129 ahead of it. A file already at kSchemaVersion
    // has none, so there the repair is called as well.
    const Case cases[] = {
        {"a file of the version before, upgraded", 126, false},
        {"a current file whose table the repair rebuilds", AppDatabase::kSchemaVersion, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase t;
        SqliteConnection& handle = t.handle();
        handle.execute(u"DROP INDEX `"_s + kAppointmentIndex + u'`');
        if (c.stricterTable) {
            // SQLite cannot add NOT NULL to an existing column with a simple ALTER, so the table
            // is dropped and created again from the current definition with that one column
            // changed. This must happen before the rows are inserted, as dropping the table would
            // delete them.
            handle.execute(u"DROP TABLE `appointment`"_s);
            QString stricter = currentDefinitionOf(u"appointment"_s);
            // The search text has to match the definition character for character, because
            // replace() leaves the string unchanged when it finds nothing.
            stricter.replace(u"`prescriptionId` INTEGER,"_s, u"`prescriptionId` INTEGER NOT NULL,"_s);
            handle.execute(stricter);
        }
        // Proves the starting point: without it, an index that was there all along would let the
        // later check pass.
        ASSERT_TRUE(indexesOf(handle).isEmpty());
        // Rows 1 and 2 are the therapist's open appointments, stored with the later start first so
        // that sorting matters. Row 3 belongs to therapist 4 and row 4 is cancelled, so neither
        // may appear in the range result. All four carry a prescriptionId, which the stricter
        // table demands.
        handle.execute(u"INSERT INTO appointment (id, patientId, therapistId, prescriptionId, officeId, start, end, "
                       "status, type, nonBillable, homeVisit, blocker, deleted) VALUES "
                       "(1, 10, 3, 9, 7, 2000, 2600, 'planned', 'physiotherapie', 0, 0, 0, 0), "
                       "(2, 11, 3, 9, 7, 1000, 1600, 'requested', 'physiotherapie', 0, 0, 0, 0), "
                       "(3, 12, 4, 9, 7, 1500, 2100, 'planned', 'physiotherapie', 0, 0, 0, 0), "
                       "(4, 13, 3, 9, 7, 1200, 1800, 'cancelled', 'physiotherapie', 0, 0, 0, 0)"_s);
        handle.setUserVersion(c.fileVersion);
        const QString path = t.path;
        t.db.reset();

        const auto db = openDatabase(path, appMigrations());
        if (c.stricterTable)
            awaitTask(db->repairSchema());
        SqliteConnection& reopened = *db->database();
        EXPECT_EQ(reopened.userVersion(), AppDatabase::kSchemaVersion);
        EXPECT_EQ(indexesOf(reopened), QStringList{kAppointmentIndex + u"|appointment"_s});
        // Having the index listed is not enough; this checks that SQLite also picks it for the
        // therapist and time range query.
        EXPECT_TRUE(therapistRangeUsesTheIndex(reopened));
        EXPECT_EQ(rowsOf(reopened, u"SELECT id, therapistId, start FROM appointment ORDER BY id"_s),
                  (QStringList{u"1|3|2000"_s, u"2|3|1000"_s, u"3|4|1500"_s, u"4|3|1200"_s}));
        // Of the four rows, the range 1000 to 2001 leaves row 2 (start 1000) and row 1 (start
        // 2000), in that order. The upper bound lies one millisecond past 2000, so row 1 is inside
        // even when the end is exclusive. A missing id would turn into 0, which matches no stored
        // row.
        std::vector<qint64> ids;
        for (const Appointment& appointment : awaitTask(db->appointmentDao().getAppointmentsForTherapistWithinRange(
                 3, DateTime::fromMillisecondsSinceEpoch(1000), DateTime::fromMillisecondsSinceEpoch(2001))))
            ids.push_back(appointment.id.value_or(0));
        EXPECT_EQ(ids, (std::vector<qint64>{2, 1})) << "the therapist's open appointments in start order";
    }
}

// The chain counts as one unit here: when a later step fails, the effects of the steps before it
// must not remain in the file either.
TEST(MigrationChain, AFailingStepStopsTheChainAndLeavesTheFileAsItWas)
{
    // Step 80->81 updates the practice table without catching errors; a file without it cannot get past it.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"broken.db"_s);
    {
        // The inner scope ends this connection's use before the builder opens the same file.
        const auto raw = openRaw(path);
        // Element 0 is the Patient table, so the file has no practice table at all. Reordering the
        // schema array would change what this test sets up.
        raw->execute(QString::fromUtf8(kVersion39Schema[0]));
        // Starting at 79 puts step 79 to 80 before the failing one. If only the failing step were
        // undone, the file would end at 80, so the 79 expected below tells the two apart.
        raw->setUserVersion(79);
    }
    // discard() drops the built database from the task's result, and failureOf() runs the task to
    // its end and returns the exception text. An empty string would mean that the build went
    // through, and the next check would fail on it.
    const QString failure = failureOf(discard(
        SkarnAppDatabase::databaseBuilder(path).addMigrations(appMigrations()).addCallback(keyedCallback()).build()));
    EXPECT_TRUE(failure.contains(u"no such table"_s)) << qPrintable(failure);
    // The file is opened raw again, since going through the builder would start the migrations
    // once more and hide the state they left behind.
    const auto raw = openRaw(path);
    EXPECT_EQ(raw->userVersion(), 79);
    EXPECT_EQ(userTables(*raw), QStringList{u"Patient"_s});
}
