// The data-access objects: exact statement texts, soft-delete filters, ranges, the sync-state replacement
// and how column values read back.
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "app/data/database/app_database.h"
#include "app/data/database/daos/appointment_dao.h"
#include "app/data/database/daos/appointment_treatment_dao.h"
#include "app/data/database/daos/bank_transaction_dao.h"
#include "app/data/database/daos/calendar_day_note_dao.h"
#include "app/data/database/daos/complaint_dao.h"
#include "app/data/database/daos/email_template_dao.h"
#include "app/data/database/daos/heilpraktiker_service_block_item_dao.h"
#include "app/data/database/daos/invoice_item_dao.h"
#include "app/data/database/daos/office_dao.h"
#include "app/data/database/daos/office_invitation_dao.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/patient_image_dao.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/database/daos/prescription_dao.h"
#include "app/data/database/daos/prescription_treatment_dao.h"
#include "app/data/database/daos/room_dao.h"
#include "app/data/database/daos/sync_state_dao.h"
#include "app/data/database/daos/therapist_absence_dao.h"
#include "app/data/database/daos/therapist_shift_dao.h"
#include "app/data/database/daos/therapist_treatment_dao.h"
#include "app/data/database/daos/therapist_working_hours_dao.h"
#include "app/data/database/daos/treatment_dao.h"
#include "app/data/database/daos/user_profile_dao.h"
#include "platform/errors/errors.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/database/test_database.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// Runs single DAO methods against a test database and checks them from two sides: the statement
// text and arguments caught by a log, and the rows that come back. The first test compares texts,
// the others store rows and look at filters, range limits, deletes, the replacement of sync states
// and the reading of unusual column values. Streams are read through their first value and tasks
// are awaited, so a statement has run before it is checked. The log and the raw SQL use the same
// connection as the DAOs. Tests that parse patients, appointments or prescriptions set the test
// key first.
template<class T>
void listenOnce(const Stream<T>& stream)
{
    firstValue(stream);
}

// Builds integer arguments. It serves for ids and also for the epoch milliseconds of the range
// queries.
SqlArgs ids(std::initializer_list<qint64> values)
{
    SqlArgs args;
    for (const qint64 v : values)
        args.emplace_back(v);
    return args;
}

// Turns the values into text, so that a mismatch prints as a readable list.
QStringList described(const SqlArgs& args)
{
    QStringList out;
    for (const SqlValue& value : args)
        out << describeSqlValue(value);
    return out;
}

// Parses the fixture afresh and changes just the id and the deleted flag. The test key must be set
// before the call, as the fixture holds encrypted fields.
Patient fixturePatient(qint64 id, bool deleted = false)
{
    Patient patient = Patient::fromJson(readFixtureRow(u"entities/patient.json"_s));
    patient.id = id;
    patient.deleted = deleted;
    return patient;
}

} // namespace

TEST(DaoStatements, RunTheirExactTexts)
{
    TestDatabase t;
    // The bounds reach the statement as epoch milliseconds: midnight UTC on 3 March 2025 is
    // 1740960000000 and on 10 March 1741564800000, which is 7 times 86400000 more.
    const DateTime from = DateTime::utc(2025, 3, 3);
    const DateTime to = DateTime::utc(2025, 3, 10);
    struct Case {
        const char* name;
        std::function<void(AppDatabase&)> call;
        // Compared character by character, including the runs of spaces in the longer queries.
        QString sql;
        // No value would skip the check of the arguments, whereas an empty SqlArgs demands that
        // the statement binds none.
        std::optional<SqlArgs> args;
    };
    // The arguments are listed in the order of their placeholders: deleteByPair(901, 8) must bind
    // the prescription to ?1 and the treatment to ?2. The two range cases capture the bounds by
    // reference, which works because the cases run while this function is still active.
    const Case cases[] = {
        {"PatientDao.observeById", [](AppDatabase& db) { listenOnce(db.patientsDao().observeById(5)); },
         u"SELECT * FROM patient WHERE id = ?1 AND deleted = 0"_s, ids({5})},
        {"PatientDao.deleteById", [](AppDatabase& db) { awaitTask(db.patientsDao().deleteById(5)); },
         u"DELETE FROM patient WHERE id = ?1"_s, ids({5})},
        {"PatientDao.deleteByIds", [](AppDatabase& db) { awaitTask(db.patientsDao().deleteByIds({7, 9, 12})); },
         u"DELETE FROM patient WHERE id IN (?1,?2,?3)"_s, ids({7, 9, 12})},
        {"PatientDao.observeAllIncludingDeleted",
         [](AppDatabase& db) { listenOnce(db.patientsDao().observeAllIncludingDeleted()); }, u"SELECT * FROM patient"_s,
         SqlArgs{}},
        {"PatientDao.observeAll", [](AppDatabase& db) { listenOnce(db.patientsDao().observeAll()); },
         u"SELECT * FROM patient WHERE deleted = 0"_s, SqlArgs{}},
        {"PatientDao.getByIds", [](AppDatabase& db) { awaitTask(db.patientsDao().getByIds({3, 4})); },
         u"SELECT * FROM patient WHERE id IN (?1,?2) AND deleted = 0"_s, ids({3, 4})},
        {"TherapistShiftDao.getAllByParentId",
         [](AppDatabase& db) { awaitTask(db.therapistShiftDao().getAllByParentId(4)); },
         u"SELECT * FROM therapist_shifts WHERE therapist_id = ?1 ORDER BY date, start_time ASC"_s, ids({4})},
        {"TherapistWorkingHoursDao.observeByParentId",
         [](AppDatabase& db) { listenOnce(db.therapistWorkingHoursDao().observeByParentId(4)); },
         u"SELECT * FROM therapist_working_hours WHERE therapist_id = ?1 ORDER BY weekday, start_time ASC"_s, ids({4})},
        {"TherapistAbsenceDao.getAllByParentId",
         [](AppDatabase& db) { awaitTask(db.therapistAbsenceDao().getAllByParentId(4)); },
         u"SELECT * FROM therapist_absence WHERE therapist_id = ?1 AND deleted IS NOT TRUE"_s, ids({4})},
        {"InvoiceItemDao.getAll", [](AppDatabase& db) { awaitTask(db.invoiceItemDao().getAll()); },
         u"SELECT * FROM invoice_item WHERE deleted = 0"_s, SqlArgs{}},
        {"HeilpraktikerServiceBlockItemDao.getAllByParentId",
         [](AppDatabase& db) { awaitTask(db.heilpraktikerServiceBlockItemDao().getAllByParentId(2)); },
         u"SELECT * FROM heilpraktiker_service_block_item WHERE block_id = ?1 AND deleted = 0"_s, ids({2})},
        {"ComplaintDao.observeAllIncludingDeleted",
         [](AppDatabase& db) { listenOnce(db.complaintDao().observeAllIncludingDeleted()); },
         u"SELECT * FROM pain_areas ORDER BY created_at DESC"_s, SqlArgs{}},
        {"ComplaintDao.observeByPatientId",
         [](AppDatabase& db) { listenOnce(db.complaintDao().observeByPatientId(8)); },
         u"SELECT * FROM pain_areas WHERE patient_id = ?1 AND deleted = 0 ORDER BY created_at DESC"_s, ids({8})},
        {"BankTransactionDao.getAll", [](AppDatabase& db) { awaitTask(db.bankTransactionDao().getAll()); },
         u"SELECT * FROM bank_transaction WHERE deleted IS NOT TRUE ORDER BY booking_date DESC, value_date DESC"_s,
         SqlArgs{}},
        {"CalendarDayNoteDao.observeById", [](AppDatabase& db) { listenOnce(db.calendarDayNoteDao().observeById(3)); },
         u"SELECT * FROM calendar_day_note WHERE id = ?1 AND deleted = 0 LIMIT 1"_s, ids({3})},
        {"OfficeInvitationDao.getAll", [](AppDatabase& db) { awaitTask(db.officeInvitationDao().getAll()); },
         u"SELECT * FROM office_invitation     WHERE accepted_at IS NULL     ORDER BY created_at DESC"_s, SqlArgs{}},
        {"OfficeInvitationDao.observeById",
         [](AppDatabase& db) { listenOnce(db.officeInvitationDao().observeById(3)); },
         u"SELECT * FROM office_invitation WHERE id = ?1"_s, ids({3})},
        {"OfficeDao.getOffice", [](AppDatabase& db) { awaitTask(db.officeDao().getOffice()); },
         u"SELECT * FROM office LIMIT 1"_s, SqlArgs{}},
        {"OfficeDao.watchOfficeById", [](AppDatabase& db) { listenOnce(db.officeDao().watchOfficeById(12)); },
         u"SELECT * FROM office WHERE id = ?1 LIMIT 1"_s, ids({12})},
        {"OfficeDao.deleteOtherOffices", [](AppDatabase& db) { awaitTask(db.officeDao().deleteOtherOffices(12)); },
         u"DELETE FROM office WHERE id != ?1"_s, ids({12})},
        {"OfficeDao.clearOffice", [](AppDatabase& db) { awaitTask(db.officeDao().clearOffice()); },
         u"DELETE FROM office"_s, SqlArgs{}},
        {"UserProfileDao.findByUuid", [](AppDatabase& db) { awaitTask(db.userProfileDao().findByUuid(u"u-1"_s)); },
         u"SELECT * FROM user_profile     WHERE uuid = ?1     LIMIT 1"_s, SqlArgs{u"u-1"_s}},
        {"EmailTemplateDao.getByIdentifier",
         [](AppDatabase& db) { awaitTask(db.emailTemplateDao().getByIdentifier(12, u"reminder"_s)); },
         u"SELECT * FROM email_templates WHERE office_id = ?1 AND identifier = ?2 AND deleted IS NOT TRUE LIMIT 1"_s,
         SqlArgs{qint64(12), u"reminder"_s}},
        {"PatientImageDao.getByPatientId", [](AppDatabase& db) { awaitTask(db.patientImageDao().getByPatientId(8)); },
         u"SELECT * FROM patient_images WHERE patient_id = ?1 AND deleted = 0 ORDER BY created_at DESC"_s, ids({8})},
        {"PatientSignatureDao.observePendingProposals",
         [](AppDatabase& db) { listenOnce(db.patientSignatureDao().observePendingProposals(8)); },
         u"SELECT * FROM patient_signature WHERE patient_id = ?1 AND document_type = 'questionnaire' AND "
         "review_status = 'pending' AND deleted IS NOT TRUE"_s,
         ids({8})},
        {"PatientSignatureDao.observePendingComplaintProposals",
         [](AppDatabase& db) { listenOnce(db.patientSignatureDao().observePendingComplaintProposals(8)); },
         u"SELECT * FROM patient_signature WHERE patient_id = ?1 AND document_type = 'complaint_proposal' AND "
         "review_status = 'pending' AND deleted IS NOT TRUE"_s,
         ids({8})},
        {"AppointmentDao.getAppointmentsForTherapistWithinRange",
         [&](AppDatabase& db) { awaitTask(db.appointmentDao().getAppointmentsForTherapistWithinRange(9, from, to)); },
         u"SELECT * FROM appointment   WHERE therapistId = ?1     AND start >= ?2     AND start < ?3     AND status IN "
         "('planned', 'requested')     AND deleted = 0   ORDER BY start ASC"_s,
         ids({9, 1740960000000, 1741564800000})},
        {"AppointmentDao.getAppointmentsForPatientWithinRange",
         [&](AppDatabase& db) { awaitTask(db.appointmentDao().getAppointmentsForPatientWithinRange(44, from, to)); },
         u"SELECT * FROM appointment   WHERE patientId = ?1     AND start >= ?2     AND start < ?3     AND status IN "
         "('planned', 'requested')     AND deleted = 0   ORDER BY start ASC"_s,
         ids({44, 1740960000000, 1741564800000})},
        {"SyncStateDao.getByTableName",
         [](AppDatabase& db) { awaitTask(db.syncStateDao().getByTableName(u"patient"_s)); },
         u"SELECT * FROM sync_state WHERE table_name = ?1 ORDER BY id DESC LIMIT 1"_s, SqlArgs{u"patient"_s}},
        {"SyncStateDao.deleteAll", [](AppDatabase& db) { awaitTask(db.syncStateDao().deleteAll()); },
         u"DELETE FROM sync_state"_s, SqlArgs{}},
        {"TherapistTreatmentDao.deleteByFirstId",
         [](AppDatabase& db) { awaitTask(db.therapistTreatmentDao().deleteByFirstId(2)); },
         u"DELETE FROM therapist_treatment WHERE therapist_id = ?1"_s, ids({2})},
        {"PrescriptionTreatmentDao.deleteByPair",
         [](AppDatabase& db) { awaitTask(db.prescriptionTreatmentDao().deleteByPair(901, 8)); },
         u"DELETE FROM prescription_treatment WHERE prescription_id = ?1 AND treatment_id = ?2"_s, ids({901, 8})},
        {"AppointmentTreatmentDao.getAll", [](AppDatabase& db) { awaitTask(db.appointmentTreatmentDao().getAll()); },
         u"SELECT * FROM appointment_treatment"_s, SqlArgs{}},
        {"RoomDao.insertOrUpdate",
         [](AppDatabase& db) {
             // The deleted flag is not set here, yet it has to be bound as 0, since the statement
             // names all four columns. INSERT OR REPLACE first removes a row with the same key, so
             // a column left out would lose its old value.
             awaitTask(db.roomDao().insertOrUpdate(Room{.id = 3, .name = u"Raum 1"_s, .officeId = 12}));
         },
         u"INSERT OR REPLACE INTO `room` (`id`, `name`, `officeId`, `deleted`) VALUES (?1, ?2, ?3, ?4)"_s,
         SqlArgs{qint64(3), u"Raum 1"_s, qint64(12), qint64(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, so its first entry belongs to this call.
        StatementLog log(t.handle());
        c.call(*t.db);
        // Stops the test here when nothing was recorded, because front() needs a list that is not
        // empty.
        ASSERT_FALSE(log.texts.isEmpty());
        // Just the first statement is compared; further ones that a call might run are not looked
        // at.
        EXPECT_EQ(log.texts.front(), c.sql);
        if (c.args) {
            EXPECT_EQ(described(log.arguments.front()), described(*c.args));
        }
    }
}

TEST(DaoStatements, SoftDeletedRowsStayOutOfTheFilteredQueries)
{
    const KeyConfigGuard config(kTestMasterKey);
    TestDatabase t;
    PatientDao& patients = t.db->patientsDao();
    // Patient 1 is live and patient 2 carries the deleted flag, so a filtered query must find one
    // row and an unfiltered one two.
    awaitTask(patients.insertAll({fixturePatient(1), fixturePatient(2, true)}));
    EXPECT_EQ(awaitTask(patients.getAll()).size(), 1u);
    EXPECT_EQ(firstValue(patients.observeAll()).size(), 1u);
    EXPECT_EQ(firstValue(patients.observeAllIncludingDeleted()).size(), 2u);
    // Looking up a soft-deleted patient by id gives no value, the same answer as for an id that
    // does not exist.
    EXPECT_EQ(firstValue(patients.observeById(2)), std::nullopt);
    EXPECT_TRUE(firstValue(patients.observeById(1)).has_value());
    // Asking for an id explicitly does not bypass the filter: two ids go in and one patient comes
    // back.
    EXPECT_EQ(awaitTask(patients.getByIds({1, 2})).size(), 1u);

    // Rows without a deleted column are all listed.
    awaitTask(t.db->roomDao().insertOrUpdate(Room{.id = 4, .name = u"A"_s, .officeId = 12, .deleted = true}));
    // The room was stored with its deleted flag set, so the condition deleted IS NOT TRUE hides it
    // here, while the list that includes deleted rows still shows it.
    EXPECT_TRUE(firstValue(t.db->roomDao().observeAll()).empty());
    EXPECT_EQ(firstValue(t.db->roomDao().observeAllIncludingDeleted()).size(), 1u);
}

TEST(DaoStatements, DeleteByIdsTakesEveryIdInOneStatement)
{
    const KeyConfigGuard config(kTestMasterKey);
    TestDatabase t;
    PatientDao& patients = t.db->patientsDao();
    std::vector<Patient> many;
    std::vector<qint64> doomed;
    // Creates patients 1 to 600 and marks the even ids, so 300 are to be deleted and the 300 odd
    // ones have to remain.
    for (qint64 id = 1; id <= 600; ++id) {
        many.push_back(fixturePatient(id));
        if (id % 2 == 0)
            doomed.push_back(id);
    }
    awaitTask(patients.insertAll(many));
    // Lets the announcements of the insert pass before the listener is attached; otherwise they
    // could be counted along with those of the deletes.
    drainEvents();
    AnnouncedTables announced(t.db->changeListener());
    StatementLog log(t.handle());
    awaitTask(patients.deleteByIds(doomed));
    // The empty list still runs a statement. SQLite accepts IN () and matches no row with it, so
    // no special case is needed for it.
    awaitTask(patients.deleteByIds({}));
    // Gives pending change announcements the chance to arrive before the names are checked.
    drainEvents();
    EXPECT_EQ(firstValue(patients.observeAllIncludingDeleted()).size(), 300u);
    EXPECT_EQ(log.count(u"DELETE FROM patient WHERE id IN ()"_s), 1) << "an empty list deletes nothing";
    // Two deletes have run, but the table is announced once.
    EXPECT_EQ(announced.names, QStringList{u"patient"_s});
}

TEST(DaoStatements, AppointmentRangeIsHalfOpenAndOnlyPlannedOrRequested)
{
    const KeyConfigGuard config(kTestMasterKey);
    TestDatabase t;
    const Appointment base = Appointment::fromJson(readFixtureRow(u"entities/appointment.json"_s));
    // The range runs from 08:00 UTC on 3 March up to, but not including, 08:00 UTC on 4 March.
    const DateTime from = DateTime::utc(2025, 3, 3, 8);
    const DateTime to = DateTime::utc(2025, 3, 4, 8);
    struct Row_ {
        qint64 id;
        DateTime start;
        QString status;
        bool deleted;
        qint64 therapistId;
    };
    // Rows 1 and 2 belong to therapist 9's result. Row 3 starts exactly at the end and is out,
    // rows 4 and 5 have the wrong status, and row 6 is deleted. Row 7 belongs to another
    // therapist. Row 8 starts 1000 microseconds before the range, which is one millisecond and
    // thus the smallest distance the stored form can express.
    const Row_ rows[] = {
        {1, to.subtract(std::chrono::hours(1)), u"requested"_s, false, 9},
        {2, from, u"planned"_s, false, 9},
        {3, to, u"planned"_s, false, 9},
        {4, from, u"completed"_s, false, 9},
        {5, from, u"cancelled"_s, false, 9},
        {6, from, u"planned"_s, true, 9},
        {7, from.add(std::chrono::minutes(1)), u"planned"_s, false, 10},
        {8, from.subtract(std::chrono::microseconds(1000)), u"planned"_s, false, 9},
    };
    std::vector<Appointment> appointments;
    for (const Row_& r : rows) {
        // Starts from the fixture so that the remaining fields are filled. The patient is not
        // changed, so the rows share one, and the patient query below looks for it as 44.
        Appointment a = base;
        a.id = r.id;
        a.start = r.start;
        // The length of 30 minutes is used again when the expected ranges are built below, so the
        // two have to change together.
        a.end = r.start.add(std::chrono::minutes(30));
        a.status = r.status;
        a.deleted = r.deleted;
        a.therapistId = r.therapistId;
        appointments.push_back(a);
    }
    awaitTask(t.db->appointmentDao().insertAll(appointments));
    std::vector<qint64> found;
    for (const Appointment& a : awaitTask(t.db->appointmentDao().getAppointmentsForTherapistWithinRange(9, from, to)))
        found.push_back(*a.id);
    // Row 1 was inserted first and has the lower id but starts later, so this order can come only
    // from sorting by start.
    EXPECT_EQ(found, (std::vector<qint64>{2, 1})) << "oldest first";
    found.clear();
    for (const Appointment& a : awaitTask(t.db->appointmentDao().getAppointmentsForPatientWithinRange(44, from, to)))
        found.push_back(*a.id);
    // The patient query does not look at the therapist, so row 7 joins in. It starts at 08:01 on 3
    // March, between row 2 at 08:00 and row 1 at 07:00 on the next day.
    EXPECT_EQ(found, (std::vector<qint64>{2, 7, 1}));

    // The same rows for several therapists at once, as the ranges they occupy; one asked for without
    // rows has an empty entry, one not asked for none.
    const std::map<qint64, QList<DateTimeRange>> busy =
        awaitTask(t.db->appointmentDao().getBusyRangesForTherapistsWithinRange({10, 9, 11}, from, to));
    // Finds the row by its id and gives the range that it should occupy.
    const auto range = [&](qint64 id) {
        for (const Row_& r : rows) {
            if (r.id == id)
                // Read back like every stored instant: in local form.
                return DateTimeRange{r.start.toLocal(), r.start.add(std::chrono::minutes(30)).toLocal()};
        }
        // Reached just for an id that is not among the rows, which does not happen with the ids
        // used below.
        return DateTimeRange{};
    };
    // The ids were asked for as 10, 9, 11, but the map sorts by key. Within a therapist the ranges
    // follow the start, so row 2 comes before row 1. The rows left out of the lists above are
    // missing here too.
    const std::map<qint64, QList<DateTimeRange>> expected{
        {9, {range(2), range(1)}}, {10, {range(7)}}, {11, {}}};
    EXPECT_EQ(busy, expected);
}

TEST(DaoStatements, ReplaceForTableLeavesExactlyTheNewRow)
{
    TestDatabase t;
    SyncStateDao& states = t.db->syncStateDao();
    // Stores patient rows 1, 2 and 4 with an office row 3 between them, so the replacement has
    // several old rows to remove and a foreign one to spare. The last digit of the date is the id,
    // which shows later which row was read.
    for (const auto& [id, table] : {std::pair{1, u"patient"_s}, {2, u"patient"_s}, {3, u"office"_s}, {4, u"patient"_s}})
        awaitTask(states.insertOrUpdate(
            SyncState{.id = id, .tableName = table, .lastSyncAt = u"2025-01-0"_s + QString::number(id)}));
    // The highest id decides which row is the newest, not the time stored in it.
    EXPECT_EQ(awaitTask(states.getByTableName(u"patient"_s))->id, 4) << "the newest row";

    // The new state has no id, so the table assigns one. Rows 1, 2 and 4 must go, not just the
    // newest.
    awaitTask(
        states.replaceForTable(u"patient"_s, SyncState{.tableName = u"patient"_s, .lastSyncAt = u"2025-02-01"_s}));
    // Reads the table directly, because getByTableName returns one row and would not reveal
    // leftovers.
    const auto rows = t.handle().select(u"SELECT table_name, last_sync_at FROM sync_state ORDER BY id"_s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<QString>(rows[0].at(0)), u"office"_s);
    // The new row sorts after the office row, whose id is 3. Index 1 is the second selected
    // column, last_sync_at.
    EXPECT_EQ(std::get<QString>(rows[1].at(1)), u"2025-02-01"_s);
    EXPECT_EQ(awaitTask(states.getByTableName(u"patient"_s))->lastSyncAt, u"2025-02-01"_s);
    EXPECT_EQ(awaitTask(states.getByTableName(u"invoice"_s)), std::nullopt);

    // Inside an open transaction the replacement joins it and goes with its rollback.
    EXPECT_THROW(t.handle().transaction([&] {
        // The replacement is awaited to its end before the exception is thrown, so its delete and
        // insert have already taken place inside the transaction.
        awaitTask(states.replaceForTable(u"office"_s, SyncState{.tableName = u"office"_s, .lastSyncAt = u"x"_s}));
        // Makes the transaction roll back. The exception has to reach the caller as well, which is
        // what the surrounding check expects.
        throw StateError(u"abort"_s);
    }),
                 StateError);
    // The old office row, number 3 from above with the date 2025-01-03, is back.
    EXPECT_EQ(awaitTask(states.getByTableName(u"office"_s))->lastSyncAt, u"2025-01-03"_s);
}

TEST(DaoStatements, ColumnValuesReadBackByTheirKind)
{
    const KeyConfigGuard config(kTestMasterKey);
    TestDatabase t;
    SqliteConnection& db = t.handle();
    awaitTask(t.db->patientsDao().insertOrUpdate(fixturePatient(1)));
    awaitTask(t.db->officeDao().replaceOffice(Office::fromJson(readFixtureRow(u"entities/office.json"_s))));
    awaitTask(t.db->treatmentDao().insertOrUpdate(Treatment::fromJson(readFixtureRow(u"entities/treatment.json"_s))));
    // Writes past the DAOs to store values that an entity would not produce. The updates need no
    // WHERE, as each of the three tables holds a single row.
    db.execute(u"UPDATE patient SET beihilfe = 2, postal_dispatch = 0"_s);
    db.execute(u"UPDATE office SET showWeekends = NULL, gkvEnabled = 5"_s);
    db.execute(u"UPDATE treatment SET therapy_type = ' SPORTtherapie '"_s);

    const Patient patient = awaitTask(t.db->patientsDao().getAll()).at(0);
    // A flag column counts as true for any number other than 0 here: 2 reads as true and 0 as
    // false.
    EXPECT_TRUE(patient.beihilfe);
    EXPECT_FALSE(patient.postalDispatch);
    const auto office = awaitTask(t.db->officeDao().getOffice());
    ASSERT_TRUE(office.has_value());
    // NULL stays an empty value in an optional flag and does not become false, while 5 becomes
    // true.
    EXPECT_EQ(office->showWeekends, std::nullopt);
    EXPECT_EQ(office->gkvEnabled, std::optional<bool>(true));
    // The type is normalised when it is read: surrounding spaces go and capitals become small
    // letters.
    EXPECT_EQ(awaitTask(t.db->treatmentDao().getAll()).at(0).therapyType.value(), u"sporttherapie"_s);

    // A value the entity cannot take fails the read with the column's name.
    db.execute(u"UPDATE patient SET officeId = 'zwölf'"_s);
    // SQLite keeps text that is no number as text even in an integer column, so the wrong kind is
    // noticed when the row is read. The whole list fails then, instead of leaving out the row.
    EXPECT_EQ(failureOf(t.db->patientsDao().getAll()), u"Column \"officeId\": expected an integer, found text"_s);
    awaitTask(t.db->officeDao().clearOffice());
    // With the table empty, getOffice gives no value and does not fail.
    EXPECT_EQ(awaitTask(t.db->officeDao().getOffice()), std::nullopt);
}

TEST(DaoStatements, DeletingAPatientLeavesTheRowsThatReferToIt)
{
    const KeyConfigGuard config(kTestMasterKey);
    TestDatabase t;
    Appointment appointment = Appointment::fromJson(readFixtureRow(u"entities/appointment.json"_s));
    // Points the appointment at the patient to be deleted, so that it really is a referring row.
    appointment.patientId = 4711;
    const Prescription prescription = Prescription::fromJson(readFixtureRow(u"entities/prescription.json"_s));
    // The prescription is used as the fixture has it. If its patient were another one, the test
    // would pass without showing anything, so this is checked first.
    ASSERT_EQ(prescription.patientId, std::optional<qint64>(4711));
    awaitTask(t.db->patientsDao().insertOrUpdate(fixturePatient(4711)));
    awaitTask(t.db->appointmentDao().insertOrUpdate(appointment));
    awaitTask(t.db->prescriptionDao().insertOrUpdate(prescription));

    // Removes the row itself with DELETE and does not just set the deleted flag, which is the case
    // where a cascade could take effect.
    awaitTask(t.db->patientsDao().deleteById(4711));
    EXPECT_TRUE(awaitTask(t.db->patientsDao().getAll()).empty());
    // The appointment and the prescription remain listed although their patient id no longer
    // matches a row, so code that follows such an id has to cope with a missing patient.
    EXPECT_EQ(awaitTask(t.db->appointmentDao().getAll()).size(), 1u) << "nothing cascades locally";
    EXPECT_EQ(awaitTask(t.db->prescriptionDao().getAll()).size(), 1u);
}
