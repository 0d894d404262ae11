/*
 * Turns a table of start versions and small actions into the ordered list of migrations given to
 * the database builder. steps() describes each version step as data, and appMigrations() wraps
 * each entry in a closure. When a step runs, performAll() hands its actions one by one to
 * perform(), which issues SQL on the connection or calls the schema helpers. Table and index texts
 * are read from AppDatabase at that moment, so an early step creates a table in its present form,
 * except where an older text is spelled out here. The kind of an action decides whether its
 * failure stops the chain.
 */
#include "app/data/database/migrations/app_migrations.h"

#include <utility>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/app_database.h"
#include "app/data/database/migrations/schema_reconciliation.h"
#include "app/data/database/skarn/sqlite_connection.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// One part of a step; the parts of a step run in order, each finished before the next.
struct Action {
    // The kind also decides which of the three strings are read. A new kind needs its own case in
    // perform(); without one the action would silently do nothing.
    enum Kind {
        AddColumn,         // defensively: ALTER TABLE `a` ADD COLUMN `b` c
        Create,            // the current definition of table a
        CreateAll,         // every current definition
        Run,               // statement a, failure passed on
        RunDefensively,    // statement a, failure ignored
        Reconcile,         // all 38 tables
        CreateIndexes,     // every current index
        SyncReset,         // defensively: the sync state of table a
        RenameToLowerCase, // table a to b
    };
    Kind kind;
    QString a;
    QString b;
    QString c;
};

using Actions = std::vector<Action>;

// A NOT NULL type must bring its own DEFAULT, as in "INTEGER NOT NULL DEFAULT 1": SQLite refuses
// to add such a column without one, and since the failure is ignored the column would just be
// absent.
Action add(const QString& table, const QString& column, const QString& type)
{
    return {Action::AddColumn, table, column, type};
}
// The name must be spelled as in the current definitions, upper and lower case included; a name
// without a match throws StateError when the step runs, not when the list is built.
Action create(const QString& table)
{
    return {Action::Create, table, {}, {}};
}
Action run(const QString& statement)
{
    return {Action::Run, statement, {}, {}};
}
Action runDefensively(const QString& statement)
{
    return {Action::RunDefensively, statement, {}, {}};
}
// Comes after kReconcile in the steps that use it, so the table has its current columns before its
// sync state is forgotten and its rows are loaded anew.
Action syncReset(const QString& table)
{
    return {Action::SyncReset, table, {}, {}};
}
Action rename(const QString& from, const QString& to)
{
    return {Action::RenameToLowerCase, from, to, {}};
}
// These constants are built during static initialization, so appMigrations() must not be called
// from another file's static initializer, where they might not exist yet.
const Action kReconcile{Action::Reconcile, {}, {}, {}};
const Action kCreateAll{Action::CreateAll, {}, {}, {}};
const Action kCreateIndexes{Action::CreateIndexes, {}, {}, {}};

// Finds the definition by its opening text. The closing back quote and the bracket belong to the
// compared text, so `heilpraktiker_service_block` does not match the definition of
// `heilpraktiker_service_block_item`. The comparison respects case, unlike SQLite's own lookup of
// table names.
const QString& currentDefinition(const QString& table)
{
    const QString head = u"CREATE TABLE IF NOT EXISTS `"_s + table + u"` ("_s;
    for (const QString& definition : AppDatabase::createTableStatements()) {
        if (definition.startsWith(head))
            return definition;
    }
    throw StateError(u"No current definition for table "_s + table);
}

// Runs one action to its end. AddColumn, RunDefensively and SyncReset swallow a failing statement;
// the creating kinds, Run and Reconcile let exceptions out, which skips the rest of the step.
// RenameToLowerCase does both: a failed rename is swallowed, while a failed lookup or removal of a
// leftover temporary table is thrown.
void perform(SqliteConnection& database, const Action& action)
{
    switch (action.kind) {
    case Action::AddColumn:
        schema::executeDefensively(database, u"ALTER TABLE `"_s + action.a + u"` ADD COLUMN `"_s + action.b + u"` "_s +
                                                 action.c);
        break;
    case Action::Create:
        database.execute(currentDefinition(action.a));
        break;
    // Creates just the tables that are absent; one that exists keeps its old columns, since CREATE
    // TABLE IF NOT EXISTS does not compare them.
    case Action::CreateAll:
        for (const QString& definition : AppDatabase::createTableStatements())
            database.execute(definition);
        break;
    case Action::Run:
        database.execute(action.a);
        break;
    case Action::RunDefensively:
        schema::executeDefensively(database, action.a);
        break;
    case Action::Reconcile:
        schema::reconcileAllTables(database);
        break;
    // The same statements also run at the end of each reconciliation, so they have to accept that
    // an index is already there.
    case Action::CreateIndexes:
        for (const QString& statement : AppDatabase::createIndexStatements())
            database.execute(statement);
        break;
    // The name is compared as text, so its case must match the stored value, and it is pasted
    // between single quotes, so it must contain none itself.
    case Action::SyncReset:
        schema::executeDefensively(database,
                                   u"DELETE FROM `sync_state` WHERE `table_name` = '"_s + action.a + u'\'');
        break;
    case Action::RenameToLowerCase:
        schema::renameTableToLowerCase(database, action.a, action.b);
        break;
    }
}

// Takes the actions by value, so the coroutine frame owns them and does not depend on the closure
// that passed them; the connection is only referenced and must outlive the task. An exception from
// perform() ends the loop and is rethrown where the task is awaited.
QCoro::Task<void> performAll(SqliteConnection& database, Actions actions)
{
    for (const Action& action : actions)
        perform(database, action);
    co_return;
}

// Older definitions that single steps still create; later steps and the reconciliation bring them to the
// current ones.
const QString kOlderInvoice =
    u"CREATE TABLE IF NOT EXISTS `invoice` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `office_id` INTEGER NOT NULL, "
    "`patient_id` INTEGER NOT NULL, `prescription_id` INTEGER, `created_at` INTEGER NOT NULL, "
    "`public_invoice_number` TEXT, `payer_type` TEXT NOT NULL, `type` TEXT NOT NULL, `status` TEXT NOT NULL, "
    "`currency` TEXT NOT NULL, `total_cents` INTEGER NOT NULL, `notes` TEXT, `datev_exported_at` INTEGER, "
    "`deleted` INTEGER NOT NULL)"_s;
const QString kOlderTherapistMeetings =
    u"CREATE TABLE IF NOT EXISTS `therapist_meetings` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
    "`created_at` INTEGER NOT NULL, `therapist_id` INTEGER NOT NULL, `office_id` INTEGER NOT NULL, "
    "`title` TEXT NOT NULL, `weekday` INTEGER NOT NULL, `start_time` TEXT NOT NULL, `end_time` TEXT NOT NULL, "
    "`deleted` INTEGER NOT NULL)"_s;
// Created by step 65 without availability_text, duration_days and appointment_minutes, which steps
// 66, 67 and 73 add; the first two are NOT NULL and bring the defaults '' and 14 for rows already
// present.
const QString kOlderWaitlistEntries =
    u"CREATE TABLE IF NOT EXISTS `waitlist_entries` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
    "`created_at` INTEGER NOT NULL, `office_id` INTEGER NOT NULL, `patient_id` INTEGER NOT NULL, "
    "`preferred_therapist_id` INTEGER, `urgency` TEXT NOT NULL, `note` TEXT NOT NULL, "
    "`availability_slots` TEXT NOT NULL, `deleted` INTEGER NOT NULL)"_s;
// Step 69 creates this table and step 115 drops it again. With the text spelled out here, step 69
// does not depend on a current definition of it.
const QString kSportTherapy =
    u"CREATE TABLE IF NOT EXISTS `sport_therapy` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
    "`office_id` INTEGER NOT NULL, `name` TEXT NOT NULL, `short_name` TEXT, `duration` INTEGER NOT NULL, "
    "`price_cents` INTEGER NOT NULL, `deleted` INTEGER NOT NULL)"_s;
const QString kTherapistSportTherapy =
    u"CREATE TABLE IF NOT EXISTS `therapist_sport_therapy` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
    "`therapist_id` INTEGER NOT NULL, `sport_therapy_id` INTEGER NOT NULL, `office_id` INTEGER NOT NULL)"_s;

// Steps by start version; a step n runs n -> n + 1.
std::vector<std::pair<int, Actions>> steps()
{
    // An entry must stay even when it has no actions, as with 53, 54 and 81: it still becomes a
    // migration, and without it the chain would have a gap. Order inside an entry matters too.
    // Step 47 creates pain_areas and then adds operated, so an old table gains the column, and a
    // new one that has it already just ignores the addition. Step 80 adds onboarding_completed_at
    // before filling it, and multiplies the seconds from strftime by 1000 to store milliseconds.
    std::vector<std::pair<int, Actions>> all{
        {39, {add(u"Patient"_s, u"image_url"_s, u"TEXT"_s)}},
        {40,
         {add(u"Prescription"_s, u"no_more_appointments_confirmed_at"_s, u"INTEGER"_s),
          add(u"Prescription"_s, u"confirm_no_appointments_token"_s, u"TEXT"_s)}},
        {41, {add(u"prescription_treatment"_s, u"count"_s, u"INTEGER NOT NULL DEFAULT 1"_s)}},
        {42, {add(u"prescription"_s, u"type"_s, u"TEXT"_s)}},
        {43, {add(u"Office"_s, u"dunningFeeCents"_s, u"INTEGER"_s)}},
        {44, {create(u"heilpraktiker_service_block"_s), create(u"heilpraktiker_service_block_item"_s)}},
        {45, {add(u"Therapist"_s, u"roles"_s, u"TEXT"_s), create(u"appointment_heilpraktiker_item"_s)}},
        {46, {add(u"Therapist"_s, u"service_block_ids"_s, u"TEXT"_s)}},
        {47, {create(u"pain_areas"_s), add(u"pain_areas"_s, u"operated"_s, u"INTEGER NOT NULL DEFAULT 0"_s)}},
        {48, {add(u"Patient"_s, u"previous_names"_s, u"TEXT"_s)}},
        {49, {create(u"therapist_shifts"_s), add(u"Therapist"_s, u"scheduling_mode"_s, u"TEXT"_s)}},
        {50, {add(u"Therapist"_s, u"gender"_s, u"TEXT"_s)}},
        {51, {run(kOlderInvoice), add(u"invoice"_s, u"datev_exported_at"_s, u"INTEGER"_s)}},
        {52, {add(u"Office"_s, u"patientSalutation"_s, u"TEXT"_s)}},
        {53, {}},
        {54, {}},
        {55, {add(u"Office"_s, u"autoSendDunning"_s, u"INTEGER"_s)}},
        {56,
         {add(u"Patient"_s, u"created_at"_s, u"INTEGER"_s), add(u"Therapist"_s, u"created_at"_s, u"INTEGER"_s),
          add(u"Office"_s, u"created_at"_s, u"INTEGER"_s)}},
        {57, {add(u"Office"_s, u"dunningAfterReminderDays"_s, u"INTEGER"_s)}},
        {58,
         {create(u"room"_s), add(u"appointment"_s, u"roomId"_s, u"INTEGER"_s),
          add(u"Office"_s, u"roomManagementEnabled"_s, u"INTEGER"_s)}},
        {59,
         {add(u"Office"_s, u"onlineBookingEnabled"_s, u"INTEGER"_s),
          add(u"Office"_s, u"onlineBookingAutoConfirm"_s, u"INTEGER"_s)}},
        {60,
         {add(u"Patient"_s, u"preferred_therapist_gender"_s, u"TEXT"_s),
          add(u"Patient"_s, u"birthday_greetings_enabled"_s, u"INTEGER NOT NULL DEFAULT 1"_s),
          add(u"Patient"_s, u"appointment_reminders_enabled"_s, u"INTEGER NOT NULL DEFAULT 1"_s),
          add(u"Patient"_s, u"postal_dispatch"_s, u"INTEGER NOT NULL DEFAULT 0"_s)}},
        {61, {add(u"Treatment"_s, u"bgPriceCents"_s, u"INTEGER"_s)}},
        {62, {add(u"Appointment"_s, u"nonBillable"_s, u"INTEGER NOT NULL DEFAULT 0"_s)}},
        {63, {add(u"Therapist"_s, u"calendar_feed_token"_s, u"TEXT"_s)}},
        {64, {run(kOlderTherapistMeetings)}},
        {65, {run(kOlderWaitlistEntries)}},
        {66, {add(u"waitlist_entries"_s, u"availability_text"_s, u"TEXT NOT NULL DEFAULT ''"_s)}},
        {67, {add(u"waitlist_entries"_s, u"duration_days"_s, u"INTEGER NOT NULL DEFAULT 14"_s)}},
        {68, {add(u"Office"_s, u"bank_connection_status"_s, u"TEXT"_s)}},
        {69, {run(kSportTherapy), run(kTherapistSportTherapy)}},
        {70, {add(u"Appointment"_s, u"type"_s, u"TEXT NOT NULL DEFAULT 'physiotherapie'"_s)}},
        {71, {create(u"anamnesis_form"_s), add(u"Patient"_s, u"anamnesis_form_id"_s, u"INTEGER"_s)}},
        {72, {kCreateAll}},
        {73, {add(u"waitlist_entries"_s, u"appointment_minutes"_s, u"INTEGER"_s)}},
        {74,
         {add(u"Office"_s, u"schedulingMode"_s, u"TEXT"_s), add(u"Therapist"_s, u"rotation_weeks"_s, u"INTEGER"_s),
          add(u"Therapist"_s, u"rotation_anchor_date"_s, u"INTEGER"_s),
          add(u"therapist_working_hours"_s, u"week_index"_s, u"INTEGER NOT NULL DEFAULT 0"_s)}},
        {75, {add(u"prescription"_s, u"anamnesis_completed_at"_s, u"INTEGER"_s)}},
        {76, {add(u"Office"_s, u"email_domain"_s, u"TEXT"_s), add(u"Office"_s, u"email_domain_status"_s, u"TEXT"_s)}},
        {77, {create(u"health_insurer"_s), create(u"gkv_tariff"_s)}},
        {78,
         {add(u"Office"_s, u"ik"_s, u"TEXT"_s), add(u"Office"_s, u"gkvEnabled"_s, u"INTEGER"_s),
          add(u"Patient"_s, u"insurer_id"_s, u"INTEGER"_s), add(u"Patient"_s, u"insured_status"_s, u"TEXT"_s),
          add(u"Patient"_s, u"co_payment_exempt"_s, u"INTEGER NOT NULL DEFAULT 0"_s),
          add(u"Treatment"_s, u"positionNumber"_s, u"TEXT"_s),
          add(u"prescription"_s, u"prescription_category"_s, u"TEXT"_s),
          add(u"prescription"_s, u"issue_date"_s, u"INTEGER"_s), add(u"prescription"_s, u"doctor_bsnr"_s, u"TEXT"_s),
          add(u"prescription"_s, u"doctor_lanr"_s, u"TEXT"_s), add(u"prescription"_s, u"indication_key"_s, u"TEXT"_s),
          add(u"prescription"_s, u"icd10_code"_s, u"TEXT"_s), add(u"prescription"_s, u"approval_mark"_s, u"TEXT"_s),
          add(u"prescription"_s, u"co_payment_status"_s, u"TEXT"_s)}},
        {79, {create(u"gkv_billing_run"_s)}},
        // Practices that existed before onboarding was introduced count as onboarded.
        {80,
         {add(u"Office"_s, u"onboarding_completed_at"_s, u"INTEGER"_s),
          run(u"UPDATE `Office` SET `onboarding_completed_at` = (strftime('%s','now') * 1000) "
              "WHERE `onboarding_completed_at` IS NULL"_s)}},
        {81, {}},
    };
    // Fourteen steps, 82->83 to 95->96, that do nothing but reconcile. Each works from the current
    // definitions, so the first one already brings a file up to the newest columns; the others
    // mostly just move the version on.
    for (int version = 82; version <= 95; ++version)
        all.push_back({version, {kReconcile}});
    // A column added by name before kReconcile gets the default given here. For a definition with
    // NOT NULL and no DEFAULT, reconciliation alone would fill in 0, while step 97 gives existing
    // therapists active = 1. If an earlier reconciliation already added the column, the addition
    // is ignored. Step 117 reconciles first because its UPDATE needs therapy_type, which no
    // addition in these steps provides.
    const std::vector<std::pair<int, Actions>> later{
        {96, {add(u"Office"_s, u"homeVisitFeeCents"_s, u"INTEGER"_s), kReconcile}},
        {97, {add(u"Therapist"_s, u"active"_s, u"INTEGER NOT NULL DEFAULT 1"_s), kReconcile}},
        {98, {add(u"prescription"_s, u"billing_closed_at"_s, u"INTEGER"_s), kReconcile}},
        {99,
         {add(u"Patient"_s, u"beihilfe"_s, u"INTEGER NOT NULL DEFAULT 0"_s),
          add(u"Patient"_s, u"insured_person"_s, u"TEXT"_s), kReconcile}},
        {100, {add(u"office"_s, u"data_reset_at"_s, u"INTEGER"_s), kReconcile}},
        {101, {add(u"office"_s, u"import_running_since"_s, u"INTEGER"_s), kReconcile}},
        {102,
         {rename(u"Appointment"_s, u"appointment"_s), rename(u"Office"_s, u"office"_s),
          rename(u"Patient"_s, u"patient"_s), rename(u"Room"_s, u"room"_s), rename(u"Therapist"_s, u"therapist"_s),
          rename(u"Treatment"_s, u"treatment"_s), kReconcile}},
        {103,
         {add(u"prescription"_s, u"urgent"_s, u"INTEGER NOT NULL DEFAULT 0"_s),
          add(u"prescription"_s, u"interruption_mark"_s, u"TEXT"_s),
          add(u"prescription"_s, u"frequency_per_week_min"_s, u"INTEGER"_s),
          add(u"prescription"_s, u"frequency_per_week_max"_s, u"INTEGER"_s),
          add(u"prescription"_s, u"co_payment_collected_cents"_s, u"INTEGER"_s),
          add(u"prescription"_s, u"co_payment_collected_at"_s, u"INTEGER"_s),
          add(u"prescription"_s, u"co_payment_receipt_number"_s, u"TEXT"_s),
          add(u"prescription"_s, u"co_payment_reminder_sent_at"_s, u"INTEGER"_s),
          add(u"prescription"_s, u"co_payment_attempts"_s, u"TEXT"_s),
          add(u"prescription"_s, u"treatment_aborted_at"_s, u"INTEGER"_s),
          add(u"prescription"_s, u"abort_reason"_s, u"TEXT"_s),
          add(u"patient"_s, u"co_payment_exempt_until"_s, u"INTEGER"_s), kReconcile}},
        {104, {add(u"therapist_absence"_s, u"status"_s, u"TEXT"_s), kReconcile}},
        {105,
         {add(u"office"_s, u"no_show_fee_mode"_s, u"TEXT"_s), add(u"office"_s, u"no_show_fee_cents"_s, u"INTEGER"_s),
          add(u"office"_s, u"no_show_fee_percent"_s, u"INTEGER"_s), kReconcile}},
        {106,
         {add(u"patient"_s, u"review_requests_enabled"_s, u"INTEGER NOT NULL DEFAULT 1"_s),
          add(u"patient"_s, u"recall_emails_enabled"_s, u"INTEGER NOT NULL DEFAULT 1"_s), kReconcile}},
        {107, {add(u"office"_s, u"scan_engine"_s, u"TEXT"_s), kReconcile}},
        {108, {add(u"office"_s, u"bank_connection_started_at"_s, u"INTEGER"_s), kReconcile}},
        {109,
         {add(u"office_document"_s, u"content"_s, u"TEXT"_s),
          add(u"patient_signature"_s, u"document_pdf_path"_s, u"TEXT"_s), kReconcile}},
        {110,
         {add(u"treatment"_s, u"initial_consultation"_s, u"INTEGER NOT NULL DEFAULT 0"_s),
          runDefensively(u"UPDATE `treatment` SET `initial_consultation` = 1 WHERE UPPER(COALESCE(`shortName`, '')) "
                         "LIKE 'ERST%' OR LOWER(`name`) LIKE '%erstbefund%'"_s),
          kReconcile}},
        // Every prescription that existed before counts as imported.
        {111,
         {add(u"prescription"_s, u"imported"_s, u"INTEGER NOT NULL DEFAULT 0"_s),
          runDefensively(u"UPDATE `prescription` SET `imported` = 1"_s), kReconcile}},
        {112,
         {runDefensively(u"DELETE FROM `sync_state` WHERE `table_name` IN ('office_document', 'patient_signature')"_s),
          kReconcile}},
        {113, {kReconcile}},
        {114, {kReconcile}},
        {115,
         {kReconcile, runDefensively(u"DROP TABLE IF EXISTS `therapist_sport_therapy`"_s),
          runDefensively(u"DROP TABLE IF EXISTS `sport_therapy`"_s),
          runDefensively(
              u"DELETE FROM `sync_state` WHERE `table_name` IN ('sport_therapy', 'therapist_sport_therapy')"_s)}},
        {116, {kReconcile}},
        {117,
         {kReconcile,
          runDefensively(u"UPDATE `treatment` SET `therapy_type` = 'physiotherapie' WHERE `therapy_type` IS NULL OR "
                         "`therapy_type` = ''"_s),
          syncReset(u"treatment"_s)}},
        {118, {kReconcile, syncReset(u"invoice"_s)}},
        {119,
         {add(u"patient"_s, u"newsletter_enabled"_s, u"INTEGER NOT NULL DEFAULT 1"_s), kReconcile,
          syncReset(u"patient"_s)}},
        {120,
         {add(u"user_profile"_s, u"confirm_active_prescription"_s, u"INTEGER"_s), kReconcile,
          syncReset(u"user_profile"_s)}},
        {121, {kReconcile, syncReset(u"therapist_meetings"_s)}},
        {122, {kReconcile}},
        {123, {kReconcile}},
        {124, {kReconcile}},
        {125, {kReconcile}},
        {126, {kCreateIndexes}},
        {127,
         {add(u"office"_s, u"datev_consultant_number"_s, u"INTEGER"_s),
          add(u"office"_s, u"datev_client_number"_s, u"INTEGER"_s),
          add(u"office"_s, u"datev_revenue_account"_s, u"INTEGER"_s), kReconcile}},
        {128, {add(u"sent_email"_s, u"job_key"_s, u"TEXT"_s), kReconcile}},
    };
    // Appending after the loop keeps the versions ascending: 95 from the loop is followed by 96.
    all.insert(all.end(), later.begin(), later.end());
    return all;
}

} // namespace

const std::vector<Migration>& appMigrations()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls do no work; C++ guarantees a single initialization even when threads
    // call at once.
    static const std::vector<Migration> migrations = [] {
        std::vector<Migration> list;
        for (auto& [version, actions] : steps()) {
            // Entry 39 becomes the migration from 39 to 40. The closure owns its actions and
            // cannot change them; it passes a copy to performAll(), so it can be run more than
            // once.
            list.emplace_back(version, version + 1, [actions = std::move(actions)](SqliteConnection& database) {
                return performAll(database, actions);
            });
        }
        return list;
    }();
    return migrations;
}
