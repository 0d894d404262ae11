// The stored format of the local database: the schema text a fresh file gets, and a file written by an
// earlier build (tests/fixtures/database/, one row in every table, encrypted with the test key) that must
// open without a migration and read back every row and every stored value unchanged. Both fixtures were
// made by the code before the table descriptions were introduced; they change only with a new schema
// version.
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/data/database/app_database.h"
#include "app/data/database/daos/accident_insurer_dao.h"
#include "app/data/database/daos/anamnesis_form_dao.h"
#include "app/data/database/daos/appointment_dao.h"
#include "app/data/database/daos/appointment_heilpraktiker_item_dao.h"
#include "app/data/database/daos/appointment_treatment_dao.h"
#include "app/data/database/daos/bank_transaction_dao.h"
#include "app/data/database/daos/calendar_day_note_dao.h"
#include "app/data/database/daos/complaint_dao.h"
#include "app/data/database/daos/email_template_dao.h"
#include "app/data/database/daos/gkv_billing_run_dao.h"
#include "app/data/database/daos/gkv_tariff_dao.h"
#include "app/data/database/daos/health_insurer_dao.h"
#include "app/data/database/daos/heilpraktiker_service_block_dao.h"
#include "app/data/database/daos/heilpraktiker_service_block_item_dao.h"
#include "app/data/database/daos/invoice_dao.h"
#include "app/data/database/daos/invoice_item_dao.h"
#include "app/data/database/daos/letter_dispatch_dao.h"
#include "app/data/database/daos/office_dao.h"
#include "app/data/database/daos/office_document_dao.h"
#include "app/data/database/daos/office_invitation_dao.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/patient_image_dao.h"
#include "app/data/database/daos/patient_referral_dao.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/database/daos/prescription_dao.h"
#include "app/data/database/daos/prescription_treatment_dao.h"
#include "app/data/database/daos/room_dao.h"
#include "app/data/database/daos/sent_email_dao.h"
#include "app/data/database/daos/sync_state_dao.h"
#include "app/data/database/daos/therapist_absence_dao.h"
#include "app/data/database/daos/therapist_dao.h"
#include "app/data/database/daos/therapist_meeting_dao.h"
#include "app/data/database/daos/therapist_shift_dao.h"
#include "app/data/database/daos/therapist_treatment_dao.h"
#include "app/data/database/daos/therapist_working_hours_dao.h"
#include "app/data/database/daos/treatment_dao.h"
#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/database/daos/waitlist_entry_dao.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/database/test_database.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

const QString kSchemaFixture = u"database/schema.sql"_s;
const QString kFileFixture = u"database/lumrik_129.db"_s;

// Every statement of sqlite_master in its order, each followed by ";\n".
QString schemaText(SqliteConnection& db)
{
    QString text;
    // Ordering by rowid makes the position of a statement part of the compared text, so swapping
    // two create statements changes the result even when the tables stay the same.
    for (const SqlRow& row : db.select(u"SELECT sql FROM sqlite_master ORDER BY rowid"_s)) {
        const SqlValue& sql = row.at(0);
        // SQLite keeps NULL as the text of an index it makes by itself for a PRIMARY KEY or UNIQUE
        // constraint. Such a row becomes "NULL;" instead of being skipped, so an automatic index
        // gained or lost still shows.
        text += (isNull(sql) ? u"NULL"_s : std::get<QString>(sql)) + u";\n"_s;
    }
    return text;
}

// storedTable calls this one name for every DAO, and overload resolution picks the variant by the
// DAO's base class template. A DAO derived from none of the three bases would not compile there.
template<class T>
std::vector<T> readEveryRow(BaseEntityDao<T>& dao)
{
    return readAll(dao);
}

template<class T>
std::vector<T> readEveryRow(BaseAssociationDao<T>& dao)
{
    return readAll(dao);
}

template<class T>
std::vector<T> readEveryRow(BaseOneToManyDao<T>& dao)
{
    // Takes the first list the live query emits. Deleted rows have to be included because
    // storedTable counts rows: a fixture marked as deleted must still be found.
    return firstValue(dao.observeAllIncludingDeleted());
}

// "column=value" as the file holds them.
QStringList storedValues(SqliteConnection& db, const QString& table)
{
    QStringList out;
    // A table name cannot be bound as a parameter, so it is spliced in between backticks, which
    // SQLite accepts as quotes; pass a name from a DAO mapping or a literal. SELECT * gives the
    // columns in the order the table declares them, so the comparison with columnValues is
    // sensitive to column order.
    for (const SqlRow& row : db.select(u"SELECT * FROM `"_s + table + u'`')) {
        for (std::size_t i = 0; i < row.size(); ++i)
            out << row.columnName(i) + u'=' + describeSqlValue(row.at(i));
    }
    return out;
}

// One table's part in both the writing and the reading test. The entity and DAO types differ per
// table, so they are hidden behind std::function and all cases fit in one vector.
struct TableCase {
    const char* fixture;
    // Stores the fixture's entity (when writing the file) or checks the stored row against it.
    std::function<void(AppDatabase&, const Row&)> store;
    std::function<void(AppDatabase&, const Row&)> check;
};

// Dao is deduced from the getter, so a caller spells out just the entity type. The lambdas keep
// the getter and receive the database as an argument, which lets the same list fill a new file in
// one test and check an old one in another.
template<class Entity, class Dao>
TableCase storedTable(const char* fixture, Dao& (AppDatabase::*getter)())
{
    return {fixture,
            [getter](AppDatabase& db, const Row& row) { awaitTask((db.*getter)().insertOrUpdate(Entity::fromJson(row))); },
            [getter](AppDatabase& db, const Row& row) {
                const Entity expected = Entity::fromJson(row);
                const std::vector<Entity> all = readEveryRow((db.*getter)());
                // An ASSERT returns from the enclosing function, here just this lambda: all[0] is
                // not touched when the table is empty, and the caller's loop goes on with the next
                // table.
                ASSERT_EQ(all.size(), 1u);
                EXPECT_EQ(all[0].toJson().dump(2), expected.toJson().dump(2));
                // The entity comparison cannot see a difference that the DAO's reading converts
                // away, say another spelling of the same time. This one compares the raw columns
                // with what the DAO would write for the entity.
                EXPECT_EQ(storedValues(*db.database(), Dao::mapping().table), columnValues(Dao::mapping(), all[0]))
                    << "writing the row read back stores the same values";
            }};
}

// A new table needs an entry here, its JSON file under entities/, a higher count in the reading
// test and a rewritten database fixture. DISABLED_WriteFixtures inserts in this order. sync_state
// is left out, as its row comes from kSyncState.
std::vector<TableCase> everyTable()
{
    return {
        storedTable<Complaint>("complaint.json", &AppDatabase::complaintDao),
        storedTable<PatientImage>("patient_image.json", &AppDatabase::patientImageDao),
        storedTable<SentEmail>("sent_email.json", &AppDatabase::sentEmailDao),
        storedTable<EmailTemplate>("email_template.json", &AppDatabase::emailTemplateDao),
        storedTable<HeilpraktikerServiceBlock>("heilpraktiker_service_block.json",
                                         &AppDatabase::heilpraktikerServiceBlockDao),
        storedTable<HeilpraktikerServiceBlockItem>("heilpraktiker_service_block_item.json",
                                             &AppDatabase::heilpraktikerServiceBlockItemDao),
        storedTable<AppointmentHeilpraktikerItem>("appointment_heilpraktiker_item.json",
                                            &AppDatabase::appointmentHeilpraktikerItemDao),
        storedTable<BankTransaction>("bank_transaction.json", &AppDatabase::bankTransactionDao),
        storedTable<CalendarDayNote>("calendar_day_note.json", &AppDatabase::calendarDayNoteDao),
        storedTable<Invoice>("invoice.json", &AppDatabase::invoiceDao),
        storedTable<InvoiceItem>("invoice_item.json", &AppDatabase::invoiceItemDao),
        storedTable<Office>("office.json", &AppDatabase::officeDao),
        storedTable<Patient>("patient.json", &AppDatabase::patientsDao),
        storedTable<Therapist>("therapist.json", &AppDatabase::therapistDao),
        storedTable<Appointment>("appointment.json", &AppDatabase::appointmentDao),
        storedTable<Treatment>("treatment.json", &AppDatabase::treatmentDao),
        storedTable<TherapistTreatment>("therapist_treatment.json", &AppDatabase::therapistTreatmentDao),
        storedTable<TherapistAbsence>("therapist_absence.json", &AppDatabase::therapistAbsenceDao),
        storedTable<TherapistWorkingHour>("therapist_working_hour.json", &AppDatabase::therapistWorkingHoursDao),
        storedTable<TherapistMeeting>("therapist_meeting.json", &AppDatabase::therapistMeetingDao),
        storedTable<WaitlistEntry>("waitlist_entry.json", &AppDatabase::waitlistEntryDao),
        storedTable<LetterDispatch>("letter_dispatch.json", &AppDatabase::letterDispatchDao),
        storedTable<PatientReferral>("patient_referral.json", &AppDatabase::patientReferralDao),
        storedTable<TherapistShift>("therapist_shift.json", &AppDatabase::therapistShiftDao),
        storedTable<Prescription>("prescription.json", &AppDatabase::prescriptionDao),
        storedTable<PrescriptionTreatment>("prescription_treatment.json", &AppDatabase::prescriptionTreatmentDao),
        storedTable<AppointmentTreatment>("appointment_treatment.json", &AppDatabase::appointmentTreatmentDao),
        storedTable<OfficeInvitation>("office_invitation.json", &AppDatabase::officeInvitationDao),
        storedTable<UserProfile>("user_profile.json", &AppDatabase::userProfileDao),
        storedTable<OfficeDocument>("office_document.json", &AppDatabase::officeDocumentDao),
        storedTable<PatientSignature>("patient_signature.json", &AppDatabase::patientSignatureDao),
        storedTable<Room>("room.json", &AppDatabase::roomDao),
        storedTable<AccidentInsurer>("accident_insurer.json", &AppDatabase::accidentInsurerDao),
        storedTable<AnamnesisForm>("anamnesis_form.json", &AppDatabase::anamnesisFormDao),
        storedTable<HealthInsurer>("health_insurer.json", &AppDatabase::healthInsurerDao),
        storedTable<GkvTariff>("gkv_tariff.json", &AppDatabase::gkvTariffDao),
        storedTable<GkvBillingRun>("gkv_billing_run.json", &AppDatabase::gkvBillingRunDao),
    };
}

// Written by the writer and expected by the reader, so a change here needs a rewritten database
// fixture. The row is looked up again by its table name, "patient".
const SyncState kSyncState{7, u"patient"_s, u"2024-03-01T10:00:00.000Z"_s};

} // namespace

TEST(StoredDatabaseFile, AFreshFileHasTheStoredSchemaText)
{
    TestDatabase t;
    const QString golden = QString::fromUtf8(readFixtureBytes(kSchemaFixture));
    EXPECT_EQ(schemaText(t.handle()), golden);
    // SQLite keeps a statement without its "IF NOT EXISTS"; the repair and the migrations run the texts
    // themselves, so they must match too.
    for (QString statement : AppDatabase::createTableStatements()) {
        SCOPED_TRACE(statement.left(60).toStdString());
        EXPECT_TRUE(statement.startsWith(u"CREATE TABLE IF NOT EXISTS "_s));
        // The newline put before the golden text lets its first statement match like the others: a
        // match has to start at a line and end with a semicolon and a newline, so the mere
        // beginning of a longer statement does not pass. remove() changes the string in place,
        // hence the loop's own copy.
        EXPECT_TRUE((u'\n' + golden).contains(u'\n' + statement.remove(u"IF NOT EXISTS "_s) + u";\n"_s));
    }
}

TEST(StoredDatabaseFile, AFileOfTheCurrentVersionOpensWithoutMigrationAndReadsBackEveryRow)
{
    // Declared before the database, so it is destroyed after it and the key configuration holds
    // for as long as the database is open.
    const KeyConfigGuard config(kTestMasterKey);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"lumrik.db"_s);
    {
        // The test works on a copy, since opening a database can write to its file. The block
        // closes the QFile, and so flushes it, before SQLite opens the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(readFixtureBytes(kFileFixture));
    }
    {
        const auto raw = SqliteConnection::open(path);
        raw->execute(DatabaseKeyService::pragmaKeyStatement(kTestDatabaseKey));
        ASSERT_EQ(raw->userVersion(), AppDatabase::kSchemaVersion) << "the file needs no migration";
        EXPECT_EQ(schemaText(*raw), QString::fromUtf8(readFixtureBytes(kSchemaFixture)));
    }
    // No migrations given: a file that needed one would fail to open.
    const std::shared_ptr<AppDatabase> db = openDatabase(path);
    const std::vector<TableCase> tables = everyTable();
    // Guards the list itself: an entry dropped from everyTable() would otherwise just mean one
    // check less and a passing test.
    ASSERT_EQ(tables.size(), 37u);
    for (const TableCase& c : tables) {
        SCOPED_TRACE(c.fixture);
        // The expected values come from the JSON files, so changing a value there without
        // rewriting the database fixture fails here.
        c.check(*db, readFixtureRow(u"entities/"_s + QLatin1String(c.fixture)));
    }
    const std::optional<SyncState> state = awaitTask(db->syncStateDao().getByTableName(kSyncState.tableName));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->toJson().dump(), kSyncState.toJson().dump());
    EXPECT_EQ(storedValues(*db->database(), u"sync_state"_s), columnValues(SyncStateDao::mapping(), *state));
}

// Writes both fixtures again into the source tree. Run it only when the stored format changes on purpose
// (a new schema version): `app_tests --gtest_also_run_disabled_tests --gtest_filter=*WriteFixtures`.
TEST(StoredDatabaseFile, DISABLED_WriteFixtures)
{
    const KeyConfigGuard config(kTestMasterKey);
    const QString path = QStringLiteral(LUMRIK_FIXTURES_DIR "/") + kFileFixture;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An old file left in place would be opened instead of created, keeping its schema and rows;
    // with an older schema version it would also need a migration, and none is given.
    QFile::remove(path);
    {
        // The block ends the life of the database before the test looks at its file. Both fixtures
        // come from this one database, so they cannot drift apart.
        const std::shared_ptr<AppDatabase> db = openDatabase(path);
        for (const TableCase& c : everyTable())
            c.store(*db, readFixtureRow(u"entities/"_s + QLatin1String(c.fixture)));
        awaitTask(db->syncStateDao().insertOrUpdate(kSyncState));
        QFile schema(QStringLiteral(LUMRIK_FIXTURES_DIR "/") + kSchemaFixture);
        ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
        schema.write(schemaText(*db->database()).toUtf8());
    }
    EXPECT_TRUE(QFile::exists(path));
}
