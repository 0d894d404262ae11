// The local schema: creation at version 128, reopening, upgrades, and emptying all tables.
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "app/data/database/app_database.h"
#include "app/data/database/daos/office_dao.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/therapist_dao.h"
#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/database/skarn/late_initialization_error.h"
#include "app/data/database/skarn/sqlite_exception.h"
#include "platform/errors/errors.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/database/test_database.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// One table as the schema test expects it. The columns text is compared as a whole with the output
// of columnsOf(), so spacing, column order and the order of the suffixes count: NOT NULL comes
// before PK, as in "id INTEGER NOT NULL PK" of user_profile. The position of an entry in kSchema
// counts as well, since the table names are compared in creation order; a table added to the
// schema needs its entry at the matching place.
struct ExpectedTable {
    const char* name;
    const char* columns; // "name TYPE [NOT NULL] [PK]", joined by ", "
};

// The schema of version 129, table by table in creation order.
const ExpectedTable kSchema[] = {
        {"pain_areas",
         "id INTEGER PK, patient_id INTEGER NOT NULL, office_id INTEGER NOT NULL, "
         "description TEXT NOT NULL, complaint_duration TEXT NOT NULL, pain_level INTEGER, "
         "pain_character TEXT NOT NULL, data TEXT NOT NULL, is_completed INTEGER NOT NULL, "
         "operated INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER, "
         "deleted INTEGER NOT NULL"},
        {"heilpraktiker_service_block",
         "id INTEGER PK, name TEXT NOT NULL, office_id INTEGER NOT NULL, deleted INTEGER NOT NULL"},
        {"heilpraktiker_service_block_item",
         "id INTEGER PK, block_id INTEGER NOT NULL, office_id INTEGER NOT NULL, type TEXT NOT NULL, "
         "code TEXT NOT NULL, name TEXT NOT NULL, price_cents INTEGER NOT NULL, "
         "is_analog INTEGER NOT NULL, sort_order INTEGER NOT NULL, deleted INTEGER NOT NULL"},
        {"appointment_heilpraktiker_item",
         "id INTEGER PK, appointment_id INTEGER NOT NULL, office_id INTEGER NOT NULL, type TEXT NOT NULL, "
         "code TEXT NOT NULL, name TEXT NOT NULL, price_cents INTEGER NOT NULL, "
         "is_analog INTEGER NOT NULL, sort_order INTEGER NOT NULL, deleted INTEGER NOT NULL"},
        {"patient_images",
         "id INTEGER PK, office_id INTEGER NOT NULL, patient_id INTEGER NOT NULL, "
         "created_at INTEGER NOT NULL, title TEXT, note TEXT, image_path TEXT NOT NULL, image_url TEXT, "
         "media_type TEXT NOT NULL, deleted INTEGER NOT NULL"},
        {"sent_email",
         "id INTEGER PK, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, sent_at INTEGER, "
         "office_id INTEGER NOT NULL, patient_id INTEGER, appointment_id INTEGER, prescription_id INTEGER, "
         "template_identifier TEXT NOT NULL, template_title TEXT, recipient_email TEXT NOT NULL, "
         "sender_email TEXT, subject TEXT NOT NULL, body TEXT NOT NULL, status TEXT NOT NULL, "
         "provider TEXT NOT NULL, provider_message_id TEXT, error_message TEXT, metadata TEXT NOT NULL, "
         "job_key TEXT, deleted INTEGER NOT NULL"},
        {"sync_state",
         "id INTEGER PK, table_name TEXT NOT NULL, last_sync_at TEXT NOT NULL"},
        {"email_templates",
         "id INTEGER PK, office_id INTEGER NOT NULL, identifier TEXT NOT NULL, title TEXT NOT NULL, "
         "body TEXT NOT NULL, deleted INTEGER NOT NULL"},
        {"bank_transaction",
         "id INTEGER PK, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
         "office_id INTEGER NOT NULL, external_id TEXT NOT NULL, invoice_id INTEGER, "
         "matched_invoice_id INTEGER, matched_public_invoice_number TEXT, matching_status TEXT NOT NULL, "
         "amount REAL NOT NULL, currency TEXT NOT NULL, purpose TEXT NOT NULL, booking_text TEXT NOT NULL, "
         "counterparty_name TEXT, counterparty_iban TEXT, booking_date INTEGER NOT NULL, "
         "value_date INTEGER NOT NULL, hash TEXT NOT NULL, deleted INTEGER NOT NULL"},
        {"calendar_day_note",
         "id INTEGER PK, office_id INTEGER NOT NULL, date INTEGER NOT NULL, note TEXT NOT NULL, "
         "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted INTEGER NOT NULL"},
        {"patient",
         "id INTEGER PK, title TEXT, gender TEXT, location TEXT, firstName TEXT NOT NULL, "
         "lastName TEXT NOT NULL, street TEXT, houseNumber TEXT, zip TEXT, city TEXT, phoneNumber TEXT, "
         "email TEXT, notes TEXT, insuranceType TEXT, availability TEXT, therapistId INTEGER, "
         "birthDate INTEGER, officeId INTEGER NOT NULL, doctor TEXT, insuranceCompany TEXT, "
         "insuranceNumber TEXT, insurer_id INTEGER, insured_status TEXT, "
         "co_payment_exempt INTEGER NOT NULL, co_payment_exempt_until INTEGER, beihilfe INTEGER NOT NULL, "
         "insured_person TEXT, image_url TEXT, previous_names TEXT, created_at INTEGER, "
         "preferred_therapist_gender TEXT, birthday_greetings_enabled INTEGER NOT NULL, "
         "appointment_reminders_enabled INTEGER NOT NULL, review_requests_enabled INTEGER NOT NULL, "
         "recall_emails_enabled INTEGER NOT NULL, newsletter_enabled INTEGER NOT NULL, "
         "postal_dispatch INTEGER NOT NULL, anamnesis_form_id INTEGER, salutation TEXT, "
         "deleted INTEGER NOT NULL"},
        {"therapist",
         "id INTEGER PK, firstName TEXT NOT NULL, lastName TEXT NOT NULL, color INTEGER NOT NULL, "
         "imageUrl TEXT, phoneNumber TEXT, email TEXT, vacationDays INTEGER, unlockPinHash TEXT, "
         "unlockPinSalt TEXT, unlockPinUpdatedAt INTEGER, officeId INTEGER NOT NULL, created_at INTEGER, "
         "roles TEXT, service_block_ids TEXT, scheduling_mode TEXT, gender TEXT, calendar_feed_token TEXT, "
         "rotation_weeks INTEGER, rotation_anchor_date INTEGER, active INTEGER NOT NULL, "
         "deleted INTEGER NOT NULL"},
        {"appointment",
         "id INTEGER PK, patientId INTEGER NOT NULL, therapistId INTEGER NOT NULL, prescriptionId INTEGER, "
         "officeId INTEGER NOT NULL, roomId INTEGER, start INTEGER NOT NULL, end INTEGER NOT NULL, "
         "status TEXT NOT NULL, type TEXT NOT NULL, statusReason TEXT, note TEXT, report TEXT, "
         "report_updated_at INTEGER, created_at INTEGER, nonBillable INTEGER NOT NULL, "
         "homeVisit INTEGER NOT NULL, blocker INTEGER NOT NULL, deleted INTEGER NOT NULL"},
        {"appointment_treatment",
         "id INTEGER PK, created_at INTEGER NOT NULL, office_id INTEGER NOT NULL, "
         "appointment_id INTEGER NOT NULL, treatment_id INTEGER NOT NULL"},
        {"invoice",
         "id INTEGER PK, office_id INTEGER NOT NULL, patient_id INTEGER NOT NULL, prescription_id INTEGER, "
         "created_at INTEGER NOT NULL, public_invoice_number TEXT, payer_type TEXT NOT NULL, "
         "type TEXT NOT NULL, status TEXT NOT NULL, currency TEXT NOT NULL, total_cents INTEGER NOT NULL, "
         "notes TEXT, datev_exported_at INTEGER, issued_at INTEGER, service_dates TEXT, "
         "deleted INTEGER NOT NULL"},
        {"invoice_item",
         "id INTEGER PK, invoice_id INTEGER NOT NULL, office_id INTEGER NOT NULL, appointment_id INTEGER, "
         "description TEXT NOT NULL, quantity INTEGER NOT NULL, unit_price_cents INTEGER NOT NULL, "
         "total_cents INTEGER NOT NULL, created_at INTEGER NOT NULL, deleted INTEGER NOT NULL"},
        {"office",
         "id INTEGER PK, slotLength INTEGER, name TEXT, street TEXT, houseNumber TEXT, zip TEXT, "
         "city TEXT, phoneNumber TEXT, fax TEXT, email TEXT, website TEXT, imageUrl TEXT, "
         "emailFooterHtml TEXT, invoiceLogoUrl TEXT, invoiceOwnerName TEXT, invoiceTaxNumber TEXT, "
         "invoiceVatId TEXT, invoiceBankName TEXT, invoiceIban TEXT, invoiceBic TEXT, brandColor TEXT, "
         "showWeekends INTEGER, appointmentDurationPreset TEXT, autoSendPaymentReminders INTEGER, "
         "paymentReminderAfterDays INTEGER, dunningAfterReminderDays INTEGER, "
         "invoiceDunningAfterDays INTEGER, autoSendDunning INTEGER, dunningFeeCents INTEGER, "
         "patientSalutation TEXT, roomManagementEnabled INTEGER, homeVisitsEnabled INTEGER, "
         "homeVisitFeeCents INTEGER, no_show_fee_mode TEXT, no_show_fee_cents INTEGER, "
         "no_show_fee_percent INTEGER, scan_engine TEXT, questionnairePinHash TEXT, "
         "questionnairePinSalt TEXT, onlineBookingEnabled INTEGER, onlineBookingAutoConfirm INTEGER, "
         "created_at INTEGER, bank_connection_status TEXT, bank_connection_started_at INTEGER, "
         "email_domain TEXT, email_domain_status TEXT, schedulingMode TEXT, ik TEXT, gkvEnabled INTEGER, "
         "insuranceScope TEXT, uses_own_letter_stationery INTEGER NOT NULL, google_maps_url TEXT, "
         "data_reset_at INTEGER, import_running_since INTEGER, onboarding_completed_at INTEGER, "
         "letter_service_enabled INTEGER NOT NULL, letter_service_mode TEXT NOT NULL, "
         "letter_service_types TEXT NOT NULL, letter_service_dunning_registered TEXT NOT NULL, "
         "role_permissions TEXT, invoice_number_next INTEGER, datev_consultant_number INTEGER, "
         "datev_client_number INTEGER, datev_revenue_account INTEGER"},
        {"treatment",
         "id INTEGER PK, name TEXT NOT NULL, shortName TEXT, duration INTEGER NOT NULL, "
         "officeId INTEGER NOT NULL, withoutTherapist INTEGER NOT NULL, durationPrivate INTEGER, "
         "priceCents INTEGER NOT NULL, bgPriceCents INTEGER, selfPayPriceCents INTEGER, "
         "positionNumber TEXT, initial_consultation INTEGER NOT NULL, therapy_type TEXT NOT NULL, "
         "deleted INTEGER NOT NULL"},
        {"therapist_treatment",
         "id INTEGER PK, therapist_id INTEGER NOT NULL, treatment_id INTEGER NOT NULL, "
         "office_id INTEGER NOT NULL"},
        {"therapist_absence",
         "id INTEGER PK, therapist_id INTEGER NOT NULL, office_id INTEGER NOT NULL, "
         "created_at INTEGER NOT NULL, start_date INTEGER NOT NULL, end_date INTEGER NOT NULL, "
         "reason TEXT NOT NULL, status TEXT, deleted INTEGER NOT NULL"},
        {"therapist_working_hours",
         "id INTEGER PK, created_at INTEGER NOT NULL, therapist_id INTEGER NOT NULL, "
         "weekday INTEGER NOT NULL, start_time TEXT NOT NULL, end_time TEXT NOT NULL, "
         "office_id INTEGER NOT NULL, week_index INTEGER NOT NULL"},
        {"therapist_meetings",
         "id INTEGER PK, created_at INTEGER NOT NULL, therapist_id INTEGER, office_id INTEGER NOT NULL, "
         "title TEXT NOT NULL, weekday INTEGER NOT NULL, start_time TEXT NOT NULL, end_time TEXT NOT NULL, "
         "deleted INTEGER NOT NULL"},
        {"waitlist_entries",
         "id INTEGER PK, created_at INTEGER NOT NULL, office_id INTEGER NOT NULL, "
         "patient_id INTEGER NOT NULL, preferred_therapist_id INTEGER, urgency TEXT NOT NULL, "
         "duration_days INTEGER NOT NULL, appointment_minutes INTEGER, note TEXT NOT NULL, "
         "availability_text TEXT NOT NULL, availability_slots TEXT NOT NULL, deleted INTEGER NOT NULL"},
        {"therapist_shifts",
         "id INTEGER PK, created_at INTEGER NOT NULL, therapist_id INTEGER NOT NULL, "
         "date INTEGER NOT NULL, start_time TEXT NOT NULL, end_time TEXT NOT NULL, "
         "office_id INTEGER NOT NULL"},
        {"prescription",
         "id INTEGER PK, created_at INTEGER NOT NULL, date INTEGER, patient_id INTEGER, office_id INTEGER, "
         "number_of_appointments INTEGER, insured_type TEXT, insurance_company TEXT, first_name TEXT, "
         "last_name TEXT, birth_date INTEGER, patient_street TEXT, patient_house_number TEXT, "
         "patient_zip_code TEXT, patient_city TEXT, diagnosis TEXT, doctor TEXT, additional_doctor TEXT, "
         "office_name TEXT, office_street TEXT, office_house_number TEXT, office_zip_code TEXT, "
         "office_city TEXT, office_phone TEXT, office_fax TEXT, scan_image_path TEXT, scan_image_url TEXT, "
         "deleted INTEGER NOT NULL, manually_billable INTEGER NOT NULL, "
         "dismissed_patient_diff_keys TEXT NOT NULL, no_more_appointments_confirmed_at INTEGER, "
         "confirm_no_appointments_token TEXT, anamnesis_completed_at INTEGER, billing_closed_at INTEGER, "
         "type TEXT, prescription_category TEXT, issue_date INTEGER, doctor_bsnr TEXT, doctor_lanr TEXT, "
         "indication_key TEXT, icd10_code TEXT, approval_mark TEXT, co_payment_status TEXT, "
         "form_type TEXT, therapy_type TEXT, accident_date INTEGER, case_number TEXT, "
         "accident_insurer_id INTEGER, is_follow_up INTEGER NOT NULL, urgent INTEGER NOT NULL, "
         "interruption_mark TEXT, frequency_per_week_min INTEGER, frequency_per_week_max INTEGER, "
         "co_payment_collected_cents INTEGER, co_payment_collected_at INTEGER, "
         "co_payment_receipt_number TEXT, co_payment_reminder_sent_at INTEGER, co_payment_attempts TEXT, "
         "treatment_aborted_at INTEGER, abort_reason TEXT, imported INTEGER NOT NULL"},
        {"prescription_treatment",
         "id INTEGER PK, created_at INTEGER NOT NULL, office_id INTEGER NOT NULL, "
         "prescription_id INTEGER NOT NULL, treatment_id INTEGER NOT NULL, count INTEGER NOT NULL"},
        {"user_profile",
         "id INTEGER NOT NULL PK, uuid TEXT NOT NULL, officeId INTEGER NOT NULL, email TEXT NOT NULL, "
         "firstName TEXT, lastName TEXT, imageUrl TEXT, role TEXT NOT NULL, unlockPinHash TEXT, "
         "unlockPinSalt TEXT, unlockPinUpdatedAt INTEGER, createdAt INTEGER NOT NULL, "
         "confirm_active_prescription INTEGER"},
        {"office_invitation",
         "id INTEGER PK, office_id INTEGER NOT NULL, email TEXT NOT NULL, created_at INTEGER NOT NULL, "
         "accepted_at INTEGER"},
        {"office_document",
         "id INTEGER PK, office_id INTEGER NOT NULL, type TEXT NOT NULL, title TEXT NOT NULL, "
         "file_url TEXT, content TEXT, version TEXT NOT NULL, created_at INTEGER NOT NULL, "
         "updated_at INTEGER NOT NULL, deleted INTEGER NOT NULL"},
        {"patient_signature",
         "id INTEGER PK, office_id INTEGER NOT NULL, patient_id INTEGER NOT NULL, "
         "document_type TEXT NOT NULL, document_version TEXT NOT NULL, storage_path TEXT NOT NULL, "
         "document_pdf_path TEXT, proposed_data TEXT, review_status TEXT, signed_at INTEGER NOT NULL, "
         "created_at INTEGER NOT NULL, deleted INTEGER NOT NULL"},
        {"room",
         "id INTEGER PK, name TEXT NOT NULL, officeId INTEGER NOT NULL, deleted INTEGER NOT NULL"},
        {"accident_insurer",
         "id INTEGER PK, office_id INTEGER NOT NULL, name TEXT NOT NULL, ik TEXT, street TEXT, "
         "house_number TEXT, zip TEXT, city TEXT, email TEXT, deleted INTEGER NOT NULL"},
        {"anamnesis_form",
         "id INTEGER PK, office_id INTEGER NOT NULL, name TEXT NOT NULL, fields TEXT NOT NULL, "
         "show_complaints INTEGER NOT NULL, default_for_type TEXT, created_at INTEGER NOT NULL, "
         "updated_at INTEGER NOT NULL, deleted INTEGER NOT NULL"},
        {"health_insurer",
         "id INTEGER PK, office_id INTEGER NOT NULL, name TEXT NOT NULL, ik TEXT NOT NULL, "
         "data_acceptance_point_ik TEXT, vknr TEXT, payer_group TEXT, valid_from INTEGER, "
         "valid_to INTEGER, deleted INTEGER NOT NULL"},
        {"gkv_tariff",
         "id INTEGER PK, office_id INTEGER NOT NULL, position_number TEXT NOT NULL, insurer_ik TEXT, "
         "region TEXT, description TEXT, price_cents INTEGER NOT NULL, "
         "co_payment_applicable INTEGER NOT NULL, valid_from INTEGER, deleted INTEGER NOT NULL"},
        {"gkv_billing_run",
         "id INTEGER PK, office_id INTEGER NOT NULL, created_at INTEGER NOT NULL, "
         "insurer_name TEXT NOT NULL, insurer_ik TEXT, prescription_ids TEXT NOT NULL, "
         "total_cents INTEGER NOT NULL, co_payment_cents INTEGER NOT NULL, status TEXT NOT NULL, "
         "deleted INTEGER NOT NULL"},
        {"letter_dispatch",
         "id INTEGER PK, created_at INTEGER NOT NULL, office_id INTEGER NOT NULL, patient_id INTEGER, "
         "sent_email_id INTEGER, invoice_id INTEGER, letter_type TEXT NOT NULL, subject TEXT NOT NULL, "
         "recipient_name TEXT NOT NULL, pages INTEGER NOT NULL, registered TEXT NOT NULL, "
         "cost_cents INTEGER NOT NULL, price_cents INTEGER NOT NULL, status TEXT NOT NULL, "
         "provider_job_id TEXT, provider_mode TEXT NOT NULL, error_message TEXT, billed_period TEXT, "
         "deleted INTEGER NOT NULL"},
        {"patient_referral",
         "id INTEGER PK, created_at INTEGER, office_id INTEGER NOT NULL, patient_id INTEGER NOT NULL, "
         "name TEXT NOT NULL, phone TEXT, email TEXT, contacted INTEGER NOT NULL, "
         "deleted INTEGER NOT NULL"},
};

// Reads the first column of the first row as an integer. The query must return at least one row,
// which a COUNT(*) without GROUP BY always does, and std::get throws if the value is NULL, text or
// real instead of an integer.
qint64 scalar(SqliteConnection& db, const QString& sql)
{
    return std::get<qint64>(db.select(sql).front().at(0));
}

// Rebuilds the column list of a table in the notation of ExpectedTable from what SQLite itself
// reports, so the check does not depend on how the CREATE statement was worded. Rows arrive in
// column order. A table that does not exist yields no rows and thus an empty text, not an error.
// Default values are left out of the result; the schema test looks for them in the stored SQL.
QString columnsOf(SqliteConnection& db, const QString& table)
{
    QStringList columns;
    for (const SqlRow& row : db.select(u"PRAGMA table_info(`"_s + table + u"`)"_s)) {
        QString text = std::get<QString>(row.value(u"name"_s)) + u' ' + std::get<QString>(row.value(u"type"_s));
        if (std::get<qint64>(row.value(u"notnull"_s)) != 0)
            text += u" NOT NULL"_s;
        // For a key column, pk holds its position within the primary key, counted from 1; for
        // other columns it is 0. Testing for non-zero would therefore mark each part of a
        // composite key too.
        if (std::get<qint64>(row.value(u"pk"_s)) != 0)
            text += u" PK"_s;
        columns << text;
    }
    return columns.join(u", "_s);
}

// Lists the tables in the order they were created, which is the rowid order of sqlite_master in a
// fresh file. The name filter matters because SQLite adds its own sqlite_sequence table as soon as
// a table uses AUTOINCREMENT, and that one has no entry in kSchema.
QStringList userTables(SqliteConnection& db)
{
    QStringList names;
    const QString sql =
        u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"_s;
    for (const SqlRow& row : db.select(sql))
        names << std::get<QString>(row.at(0));
    return names;
}

// One row in `table`: id 1, not deleted, and a plain value in every other column.
void insertPlainRow(SqliteConnection& db, const QString& table)
{
    // The column list comes from the live table, so the helper keeps working when a column is
    // added. Nullable columns are filled like the others, which satisfies NOT NULL without looking
    // at it. Since id is always 1, a second call for the same table would violate the primary key.
    QStringList columns;
    QStringList values;
    for (const SqlRow& row : db.select(u"PRAGMA table_info(`"_s + table + u"`)"_s)) {
        const QString name = std::get<QString>(row.value(u"name"_s));
        const QString type = std::get<QString>(row.value(u"type"_s));
        columns << u'`' + name + u'`';
        // The name is tested before the type, because deleted is an INTEGER column and would
        // otherwise get 1 and count as a deleted row. INTEGER and REAL columns both end up in the
        // last branch: for bank_transaction, amount and office_id become 1, currency becomes an
        // empty text and deleted becomes 0.
        values << (name == u"deleted"_s ? u"0"_s : type == u"TEXT"_s ? u"''"_s : u"1"_s);
    }
    db.execute(u"INSERT INTO `"_s + table + u"` ("_s + columns.join(u", "_s) + u") VALUES ("_s + values.join(u", "_s) +
               u")"_s);
}

} // namespace

TEST(AppDatabase, NewFileHasVersion128AndExactlyTheListedTables)
{
    TestDatabase t;
    SqliteConnection& db = t.handle();
    EXPECT_EQ(db.userVersion(), 129);

    QStringList expectedNames;
    for (const ExpectedTable& table : kSchema)
        expectedNames << QString::fromLatin1(table.name);
    // This has to stop the test on a mismatch: the loop below selects from each expected table by
    // name, and a missing one would end it with an SQL exception that hides the difference between
    // the lists.
    ASSERT_EQ(userTables(db), expectedNames);
    for (const ExpectedTable& table : kSchema) {
        const QString name = QString::fromLatin1(table.name);
        SCOPED_TRACE(table.name);
        EXPECT_EQ(columnsOf(db, name), QString::fromLatin1(table.columns));
        EXPECT_EQ(scalar(db, u"SELECT COUNT(*) FROM `"_s + name + u'`'), 0);
        // Ids that point to other tables are plain integers without a constraint. insertPlainRow()
        // relies on this, as it can fill tables in any sequence without the referenced rows being
        // present.
        EXPECT_TRUE(db.select(u"PRAGMA foreign_key_list(`"_s + name + u"`)"_s).empty());
        const QString sql = std::get<QString>(
            db.select(u"SELECT sql FROM sqlite_master WHERE name = ?1"_s, {name}).front().at(0));
        // These two tables declare the key as a separate table constraint, the others directly on
        // the column with AUTOINCREMENT. An INTEGER key is the rowid in both forms, but only
        // AUTOINCREMENT keeps SQLite from handing out the id of a deleted last row again. The two
        // checks below are exact opposites, so a table must use one form and not the other.
        const bool byConstraint = name == u"therapist"_s || name == u"user_profile"_s;
        EXPECT_EQ(sql.contains(u"PRIMARY KEY AUTOINCREMENT"_s), !byConstraint);
        EXPECT_EQ(sql.contains(u"PRIMARY KEY (`id`)"_s), byConstraint);
        // Without defaults, an INSERT has to name each NOT NULL column that is not the row id. The
        // search is case-sensitive, so the column default_for_type of anamnesis_form does not
        // match.
        EXPECT_FALSE(sql.contains(u"DEFAULT"_s));
    }
    // The count includes the indexes SQLite creates by itself for UNIQUE constraints and for
    // primary keys that are not the rowid. A result of 1 therefore also shows that no table has
    // such a constraint.
    EXPECT_EQ(scalar(db, u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'"_s), 1);
    EXPECT_EQ(std::get<QString>(
                  db.select(u"SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'appointment'"_s)
                      .front()
                      .at(0)),
              u"CREATE INDEX `index_appointment_therapistId_start` ON `appointment` (`therapistId`, `start`)"_s);
    // One statement for each of the 38 entries in kSchema. IF NOT EXISTS can be checked only on
    // this list, because SQLite drops the clause when it stores the text in sqlite_master.
    EXPECT_EQ(AppDatabase::createTableStatements().size(), 38u);
    EXPECT_TRUE(AppDatabase::createTableStatements().front().startsWith(
        u"CREATE TABLE IF NOT EXISTS `pain_areas` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
        "`patient_id` INTEGER NOT NULL, "_s));
}

// Opens the encrypted file through raw connections, once with no key and once with a wrong one,
// and expects both to fail at the first read. Afterwards the regular way of opening must still
// work, which shows that the failed attempts did not change the file.
TEST(AppDatabase, TheFileIsUnreadableWithoutItsKey)
{
    TestDatabase t;
    const QString path = t.path;
    // Drops the database before other connections use its file. Only the db member is released; t
    // stays in scope until the end of the test.
    t.db.reset();
    struct Case {
        const char* name;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {"no key", std::nullopt},
        {"another key", u"00000000000000000000000000000000000000000000000000000000000000aa"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto raw = SqliteConnection::open(path);
        if (c.key)
            raw->execute(DatabaseKeyService::pragmaKeyStatement(*c.key));
        // The exception is expected here and not at the key statement: setting a key does not
        // touch the file, so a wrong one is noticed only when the first page has to be decrypted.
        // Any code that wants to verify a key must read something after setting it.
        EXPECT_THROW(raw->select(u"SELECT COUNT(*) FROM sqlite_master"_s), SqliteException);
    }
    EXPECT_EQ(openDatabase(path)->database()->userVersion(), 129);
}

namespace {

// What the configure callback saw, kept outside the database so that the test can look at it after
// opening. The optional stays empty if the callback never runs, so the comparison with 1 fails in
// that case as well.
struct ConfigureProbe {
    std::optional<qint64> foreignKeysAtConfigure;
    QStringList statementsAfterConfigure;
};

// Stands in as the configure callback and must set the key itself before anything reads the file.
// The foreign key setting is queried first; it belongs to the connection and not to the file, so
// it can be read before the key is set. The probe is passed as a pointer and has to outlive the
// connection, because the trace keeps using it after this coroutine has finished.
QCoro::Task<void> probeAndKey(ConfigureProbe* probe, SqliteConnection& database)
{
    probe->foreignKeysAtConfigure = std::get<qint64>(database.select(u"PRAGMA foreign_keys"_s).front().at(0));
    database.execute(DatabaseKeyService::pragmaKeyStatement(kTestDatabaseKey));
    // Installed last, so the query and the key statement above are not recorded and the list holds
    // only what the opening code runs by itself after the callback.
    database.setStatementTrace([probe](const QString& sql, const SqlArgs&) { probe->statementsAfterConfigure << sql; });
    co_return;
}

} // namespace

// Opens a file that is already at version 129 and checks that only its version is read.
// TestDatabase has created the file, so after the release of its connection the second opening
// finds nothing to create or migrate; any CREATE or other traced statement would show up in the
// list.
TEST(AppDatabase, ReopeningAtTheCurrentVersionOnlyConfigures)
{
    TestDatabase t;
    t.db.reset();
    ConfigureProbe probe;
    Callback callback;
    // The lambda is not a coroutine itself; it only passes on the task. The pointer is copied into
    // the frame of probeAndKey(), so nothing there refers back to the lambda's captures.
    callback.onConfigure = [&probe](SqliteConnection& database) { return probeAndKey(&probe, database); };
    const auto reopened = openDatabase(t.path, {}, callback);
    EXPECT_EQ(probe.foreignKeysAtConfigure, 1) << "foreign keys are switched on before the callback runs";
    // The trace is still installed, so the list is compared before the test makes further calls on
    // this connection.
    EXPECT_EQ(probe.statementsAfterConfigure, QStringList{u"PRAGMA user_version"_s}) << "nothing created";
    EXPECT_EQ(reopened->database()->userVersion(), 129);
}

namespace {

// The body shared by all migration steps, where version is the version a step starts from. It
// records the call before doing anything else, so a failing step is counted too. Step 40 makes a
// visible change to the file, which lets the test tell a rolled-back upgrade from a committed one;
// failAt picks the step that throws after earlier steps have done their work.
QCoro::Task<void> migrateStep(std::vector<int>* ran, int version, int failAt, SqliteConnection& database)
{
    ran->push_back(version);
    if (version == 40)
        database.execute(u"ALTER TABLE legacy ADD COLUMN added TEXT"_s);
    if (version == failAt)
        throw StateError(u"step failed"_s);
    co_return;
}

// An encrypted file at version 39 with one table of its own.
void writeVersion39(const QString& path)
{
    // The key is set before the first write, since the pages must be encrypted from the start to
    // be readable later under the same key. The connection is local, so the file is released
    // before the test opens it for the upgrade.
    const auto raw = SqliteConnection::open(path);
    raw->execute(DatabaseKeyService::pragmaKeyStatement(kTestDatabaseKey));
    raw->execute(u"CREATE TABLE legacy (a INTEGER)"_s);
    raw->setUserVersion(39);
}

// Reads the state of the file after an upgrade attempt through a raw connection, which runs no
// migrations and so cannot alter what it reports.
QStringList legacyColumns(const QString& path)
{
    const auto raw = SqliteConnection::open(path);
    raw->execute(DatabaseKeyService::pragmaKeyStatement(kTestDatabaseKey));
    QStringList names;
    for (const SqlRow& row : raw->select(u"PRAGMA table_info(legacy)"_s))
        names << std::get<QString>(row.value(u"name"_s));
    // The version goes into the same list as the last element, so one comparison covers both: a,
    // added, 129 after a full upgrade and a, 39 after a rollback.
    names << QString::number(raw->userVersion());
    return names;
}

} // namespace

// Upgrades a version 39 file with different chains of single-version steps and checks the error,
// the number of steps run and the state left in the file. The cases separate two kinds of failure:
// a chain that does not reach the target is refused before its first step, whereas a throwing step
// is reached normally and then undoes the steps before it.
TEST(AppDatabase, UpgradeRunsTheMigrationsInOneTransaction)
{
    struct Case {
        const char* name;
        int lastEnd;   // the chain ends here
        int failAt;    // this step throws (0: none)
        QString failure;
        int runs;
        QStringList legacyAfter; // columns of the old table, then the file's version
    };
    // Compared with the exception text character by character, so a change of wording in the app
    // has to be repeated here.
    const QString missing =
        u"There is no migration supplied to update the database to the current version. Aborting the migration."_s;
    // The steps start at 39. A chain ending at 129 has 129 - 39 = 90 of them. One ending at 127
    // stops short of the current version, so none runs. With a failure at 60, the steps 39 to 60
    // are entered, which makes 22 including the one that throws; step 40 had already added its
    // column by then, yet the file must show only column a and version 39 again.
    const Case cases[] = {
        {"complete chain", 129, 0, {}, 90, {u"a"_s, u"added"_s, u"129"_s}},
        {"last step missing", 127, 0, missing, 0, {u"a"_s, u"39"_s}},
        {"a step fails", 129, 60, u"step failed"_s, 22, {u"a"_s, u"39"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"old.db"_s);
        writeVersion39(path);
        // Declared ahead of the steps, whose lambdas hold a reference to it. It lives in memory,
        // so a rollback does not remove entries and it still tells how far the chain got.
        std::vector<int> ran;
        std::vector<Migration> steps;
        // Builds one step per version, from v to v + 1: 39 to 40 first, and 128 to 129 last for a
        // complete chain. Each lambda copies v, because the loop variable has moved on and is gone
        // by the time the step runs.
        for (int v = 39; v < c.lastEnd; ++v) {
            const int failAt = c.failAt;
            steps.emplace_back(v, v + 1,
                               [&ran, v, failAt](SqliteConnection& db) { return migrateStep(&ran, v, failAt, db); });
        }
        QString failure;
        try {
            // The returned database is not kept, so it is released at the end of this statement,
            // before legacyColumns() opens the file again. If nothing is thrown, failure stays
            // empty and matches the complete chain's case.
            openDatabase(path, steps);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(int(ran.size()), c.runs);
        EXPECT_EQ(legacyColumns(path), c.legacyAfter) << "a failed upgrade leaves the file as it was";
    }
}

// A DAO getter on an object without an opened database must throw an error that names the
// uninitialised field. Once the database is open, repeated calls must return the same object,
// which comparing the addresses shows.
TEST(AppDatabase, GettersNeedTheOpenDatabaseAndKeepTheirObject)
{
    AppDatabase bare;
    try {
        bare.patientsDao();
        // Reached only if the getter returned. ADD_FAILURE records the failure without throwing,
        // so the handler below is not entered by mistake.
        ADD_FAILURE() << "getter without a database";
    } catch (const LateInitializationError& e) {
        EXPECT_EQ(e.message(), u"Field 'database' has not been initialized."_s);
    }
    TestDatabase t;
    EXPECT_EQ(&t.db->patientsDao(), &t.db->patientsDao());
}

// Fills each table that is to be cleared with one row, opens four live queries, clears, and checks
// both the tables and what the queries delivered. It runs twice because invoice_seen_state is not
// part of kSchema and may be absent: clearing must neither fail without it nor leave its rows
// behind when it exists.
TEST(AppDatabase, ClearAllTablesEmptiesEveryTableAndRefreshesOpenLiveQueries)
{
    for (const bool seenStateExists : {false, true}) {
        SCOPED_TRACE(seenStateExists ? "with the seen-state table" : "without the seen-state table");
        TestDatabase t;
        SqliteConnection& db = t.handle();
        for (const QString& table : AppDatabase::clearedTables())
            insertPlainRow(db, table);
        // The table is created by hand, as a new database does not contain it. It is not in
        // clearedTables() either; otherwise the insert loop above would fail in the run without
        // it.
        if (seenStateExists) {
            db.execute(u"CREATE TABLE IF NOT EXISTS `invoice_seen_state` (`bucket_key` TEXT NOT NULL PRIMARY KEY, "
                       "`seen_ids_json` TEXT NOT NULL, `updated_at` INTEGER)"_s);
            db.execute(u"INSERT INTO invoice_seen_state VALUES ('abrechenbar_stale', '[1]', 5)"_s);
        }
        Emissions patients(t.db->patientsDao().observeAll());
        Emissions therapists(t.db->therapistDao().observeAll());
        Emissions profiles(t.db->userProfileDao().observeAll());
        Emissions office(t.db->officeDao().watchOffice());
        // Lets the first results arrive before anything is cleared. The checks that follow pin
        // this starting point: one delivery with the inserted row, so a second delivery can only
        // come from the clearing.
        drainEvents();
        ASSERT_EQ(patients.values.size(), 1u);
        ASSERT_EQ(patients.values[0].size(), 1u);
        ASSERT_TRUE(office.values.at(0).has_value());

        // Starts listening only now, after the inserts, so the recorded names belong to the
        // clearing alone.
        AnnouncedTables announced(t.db->changeListener());
        awaitTask(t.db->clearAllTables());
        drainEvents();

        for (const QString& table : AppDatabase::clearedTables())
            EXPECT_EQ(scalar(db, u"SELECT COUNT(*) FROM `"_s + table + u'`'), 0) << table.toStdString();
        if (seenStateExists) {
            EXPECT_EQ(scalar(db, u"SELECT COUNT(*) FROM invoice_seen_state"_s), 0);
        }
        // invoice_seen_state is emptied without being announced, so the expected names are the
        // same in both runs.
        EXPECT_EQ(announced.names, AppDatabase::clearedTables()) << "every cleared table is announced once";
        // Two deliveries mean the filled result and exactly one refresh, although many tables were
        // cleared. The size checks use ASSERT because reading element 1 of a shorter vector would
        // be undefined behaviour.
        ASSERT_EQ(patients.values.size(), 2u);
        EXPECT_TRUE(patients.values[1].empty());
        ASSERT_EQ(therapists.values.size(), 2u);
        EXPECT_TRUE(therapists.values[1].empty());
        ASSERT_EQ(profiles.values.size(), 2u);
        EXPECT_TRUE(profiles.values[1].empty());
        ASSERT_EQ(office.values.size(), 2u);
        // The office query delivers a single optional value instead of a list, so an emptied table
        // shows up as no value.
        EXPECT_FALSE(office.values[1].has_value());
    }
}
