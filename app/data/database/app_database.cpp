/*
 * Opens the SQLite file, brings its schema to the current version and hands out the data-access
 * objects that work on it. AppDatabaseBuilder collects the migrations and the callback; its
 * build() awaits open(), which creates or migrates the tables in one transaction, and then puts
 * the ready connection into a new AppDatabase. The accessors build their objects on first call
 * from that connection and the change listener, so the connection has to be set before they are
 * used. clearAllTables() empties the tables but keeps the schema and its version.
 */
#include "app/data/database/app_database.h"

#include <exception>
#include <utility>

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
#include "app/data/database/skarn/database_factory_extension.h"
#include "app/data/database/skarn/migration_adapter.h"
#include "app/data/database/skarn/sqlite_exception.h"
#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

using namespace Qt::StringLiterals;

namespace {

// Builds the object in the slot on the first call and returns the same one from then on; the
// connection and listener passed by later calls are ignored. A connection set after that first
// call therefore does not reach an object already built. There is no lock, so first calls for the
// same slot must not overlap on two threads.
template<class Dao>
Dao& lazyDao(std::unique_ptr<Dao>& slot, const std::shared_ptr<SqliteConnection>& database,
             const std::shared_ptr<ChangeListener>& changeListener)
{
    if (!slot)
        slot = std::make_unique<Dao>(database, changeListener);
    return *slot;
}

// Runs inside the transaction that open() began, so a failing statement undoes the tables created
// before it. The connection is taken by value because a coroutine has to own what it uses for as
// long as it runs.
QCoro::Task<void> createTables(std::shared_ptr<SqliteConnection> database)
{
    for (const QString& statement : AppDatabase::createTableStatements())
        database->execute(statement);
    // Indexes come second because SQLite refuses an index on a table that does not exist yet.
    for (const QString& statement : AppDatabase::createIndexStatements())
        database->execute(statement);
    // Nothing above suspends; this statement is what makes the function a coroutine that its
    // caller can await.
    co_return;
}

// Creates or migrates the schema and stores the current version; the caller holds the transaction.
QCoro::Task<void> bringToCurrentVersion(std::shared_ptr<SqliteConnection> database, int version,
                                        std::vector<Migration> migrations, std::optional<Callback> callback)
{
    // SQLite reports user version 0 for a file in which none was ever set, so a new file takes
    // this branch.
    if (version == 0) {
        co_await createTables(database);
        // The callback already finds all tables and indexes, and it still runs inside the
        // transaction: if it throws, the new schema is rolled back with it.
        if (callback && callback->onCreate)
            co_await callback->onCreate(*database, AppDatabase::kSchemaVersion);
    } else if (version < AppDatabase::kSchemaVersion) {
        // An older file does not pass through createTables(), so a table or index added to the
        // create lists reaches it only through a migration or a callback. With a file at version 3
        // and a schema version of 5, the range handed over would be 3 to 5, and onUpgrade would
        // get the same two numbers.
        co_await MigrationAdapter::runMigrations(database, version, AppDatabase::kSchemaVersion, std::move(migrations));
        if (callback && callback->onUpgrade)
            co_await callback->onUpgrade(*database, version, AppDatabase::kSchemaVersion);
    }
    // A newer file has no downgrade step: it only gets the current version number.
    database->setUserVersion(AppDatabase::kSchemaVersion);
}

} // namespace

// These statements run for new files only. A table added here also needs a migration for existing
// files and an entry in clearedTables(), or its rows outlive a clearing of the database.
const std::vector<QString>& AppDatabase::createTableStatements()
{
    // Built once, on the first call, and shared by reference afterwards. SQLite accepts a foreign
    // key to a table that is created later, so the order does not have to follow references
    // between tables.
    static const std::vector<QString> statements{
    tableOf<Complaint>().createTableStatement(),
    tableOf<HeilpraktikerServiceBlock>().createTableStatement(),
    tableOf<HeilpraktikerServiceBlockItem>().createTableStatement(),
    tableOf<AppointmentHeilpraktikerItem>().createTableStatement(),
    tableOf<PatientImage>().createTableStatement(),
    tableOf<SentEmail>().createTableStatement(),
    tableOf<SyncState>().createTableStatement(),
    tableOf<EmailTemplate>().createTableStatement(),
    tableOf<BankTransaction>().createTableStatement(),
    tableOf<CalendarDayNote>().createTableStatement(),
    tableOf<Patient>().createTableStatement(),
    tableOf<Therapist>().createTableStatement(),
    tableOf<Appointment>().createTableStatement(),
    tableOf<AppointmentTreatment>().createTableStatement(),
    tableOf<Invoice>().createTableStatement(),
    tableOf<InvoiceItem>().createTableStatement(),
    tableOf<Office>().createTableStatement(),
    tableOf<Treatment>().createTableStatement(),
    tableOf<TherapistTreatment>().createTableStatement(),
    tableOf<TherapistAbsence>().createTableStatement(),
    tableOf<TherapistWorkingHour>().createTableStatement(),
    tableOf<TherapistMeeting>().createTableStatement(),
    tableOf<WaitlistEntry>().createTableStatement(),
    tableOf<TherapistShift>().createTableStatement(),
    tableOf<Prescription>().createTableStatement(),
    tableOf<PrescriptionTreatment>().createTableStatement(),
    tableOf<UserProfile>().createTableStatement(),
    tableOf<OfficeInvitation>().createTableStatement(),
    tableOf<OfficeDocument>().createTableStatement(),
    tableOf<PatientSignature>().createTableStatement(),
    tableOf<Room>().createTableStatement(),
    tableOf<AccidentInsurer>().createTableStatement(),
    tableOf<AnamnesisForm>().createTableStatement(),
    tableOf<HealthInsurer>().createTableStatement(),
    tableOf<GkvTariff>().createTableStatement(),
    tableOf<GkvBillingRun>().createTableStatement(),
    tableOf<LetterDispatch>().createTableStatement(),
    tableOf<PatientReferral>().createTableStatement(),
    };
    return statements;
}

// The order of the columns matters: therapistId is compared for equality and comes first, so one
// therapist's entries lie together, sorted by start, and a time range is one continuous stretch of
// the index. With start first, the range would run through the appointments of all therapists.
const std::vector<QString>& AppDatabase::createIndexStatements()
{
    // The planner and the calendar read a therapist's appointments within a time range.
    static const std::vector<QString> statements{
        u"CREATE INDEX IF NOT EXISTS `index_appointment_therapistId_start` ON `appointment` (`therapistId`, `start`)"_s,
    };
    return statements;
}

// Serves clearAllTables() twice, for the deletes and for the change reports, so a table absent
// here keeps its rows and its listeners hear nothing. The names are put into SQL text as they
// stand and must match the real table names.
const QStringList& AppDatabase::clearedTables()
{
    static const QStringList tables{
        u"pain_areas"_s, u"patient_images"_s, u"sent_email"_s, u"sync_state"_s, u"email_templates"_s,
        u"bank_transaction"_s, u"calendar_day_note"_s, u"appointment"_s, u"appointment_treatment"_s, u"invoice"_s,
        u"invoice_item"_s, u"patient"_s, u"therapist"_s, u"office"_s, u"treatment"_s, u"therapist_treatment"_s,
        u"therapist_absence"_s, u"therapist_working_hours"_s, u"therapist_meetings"_s, u"accident_insurer"_s,
        u"waitlist_entries"_s, u"therapist_shifts"_s, u"prescription"_s, u"prescription_treatment"_s,
        u"user_profile"_s, u"office_invitation"_s, u"office_document"_s, u"patient_signature"_s, u"room"_s,
        u"anamnesis_form"_s, u"heilpraktiker_service_block"_s, u"heilpraktiker_service_block_item"_s,
        u"appointment_heilpraktiker_item"_s, u"health_insurer"_s, u"gkv_tariff"_s, u"gkv_billing_run"_s,
        u"patient_referral"_s, u"letter_dispatch"_s,
    };
    return tables;
}

// The parameters are taken by value because the coroutine may suspend in a callback or a migration
// and go on after the caller's arguments are gone. The connection is returned only when every step
// has succeeded; a failure reaches the caller as an exception when it awaits the task.
QCoro::Task<std::shared_ptr<SqliteConnection>> AppDatabase::open(QString path, std::vector<Migration> migrations,
                                                               std::optional<Callback> callback)
{
    std::shared_ptr<SqliteConnection> database = SqliteConnection::open(path);
    // SQLite keeps this setting per connection and ignores a change to it inside a transaction, so
    // it has to come before BEGIN.
    database->execute(u"PRAGMA foreign_keys = ON"_s);
    // Runs before the version is read, so in a new file the callback finds no tables yet.
    if (callback && callback->onConfigure)
        co_await callback->onConfigure(*database);

    const int version = database->userVersion();
    // Also true for a file with a higher version than this program knows; such a file goes through
    // the transaction as well, but only its version number is rewritten.
    if (version != kSchemaVersion) {
        // IMMEDIATE takes the write lock at once. If another connection is writing, the conflict
        // shows here and not halfway through a migration.
        database->execute(u"BEGIN IMMEDIATE"_s);
        std::exception_ptr failure;
        try {
            // The migrations are moved because nothing below needs them; the callback is copied
            // because onOpen is still to come. The version number is stored in the same
            // transaction, so a rollback restores it and the next open() starts again from the old
            // version.
            co_await bringToCurrentVersion(database, version, std::move(migrations), callback);
            database->execute(u"COMMIT"_s);
        } catch (...) {
            // A failing COMMIT lands here too, as it stands inside the try block.
            failure = std::current_exception();
        }
        if (failure) {
            // SQLite ends the transaction by itself after some errors, such as a full disk. A
            // ROLLBACK would then fail and its error would replace the one that matters.
            if (database->isInTransaction())
                database->execute(u"ROLLBACK"_s);
            std::rethrow_exception(failure);
        }
    }
    // Runs on every open, including those that needed no schema change, and after the commit: an
    // exception here fails open() but does not undo the new schema.
    if (callback && callback->onOpen)
        co_await callback->onOpen(*database);
    co_return database;
}

// Only the listener is known at this point; the connection follows through setDatabase() in
// AppDatabaseBuilder::build().
AppDatabase::AppDatabase(std::shared_ptr<ChangeListener> changeListener) : SkarnDatabase(std::move(changeListener)) {}

// Defined here, where the data-access headers are included, because a unique_ptr can only delete a
// complete type.
AppDatabase::~AppDatabase() = default;

// The accessors from here to gkvBillingRunDao() work alike: each has its own slot, which lazyDao()
// fills on the first call. The object belongs to this AppDatabase, so the reference must not be
// kept longer than the database itself.
ComplaintDao& AppDatabase::complaintDao()
{
    return lazyDao(complaintDao_, database(), changeListener());
}

// lazyDao() deduces the type from the slot, so naming the slot of an unrelated data-access object
// does not compile.
PatientImageDao& AppDatabase::patientImageDao()
{
    return lazyDao(patientImageDao_, database(), changeListener());
}

SentEmailDao& AppDatabase::sentEmailDao()
{
    return lazyDao(sentEmailDao_, database(), changeListener());
}

SyncStateDao& AppDatabase::syncStateDao()
{
    return lazyDao(syncStateDao_, database(), changeListener());
}

EmailTemplateDao& AppDatabase::emailTemplateDao()
{
    return lazyDao(emailTemplateDao_, database(), changeListener());
}

HeilpraktikerServiceBlockDao& AppDatabase::heilpraktikerServiceBlockDao()
{
    return lazyDao(heilpraktikerServiceBlockDao_, database(), changeListener());
}

HeilpraktikerServiceBlockItemDao& AppDatabase::heilpraktikerServiceBlockItemDao()
{
    return lazyDao(heilpraktikerServiceBlockItemDao_, database(), changeListener());
}

AppointmentHeilpraktikerItemDao& AppDatabase::appointmentHeilpraktikerItemDao()
{
    return lazyDao(appointmentHeilpraktikerItemDao_, database(), changeListener());
}

BankTransactionDao& AppDatabase::bankTransactionDao()
{
    return lazyDao(bankTransactionDao_, database(), changeListener());
}

CalendarDayNoteDao& AppDatabase::calendarDayNoteDao()
{
    return lazyDao(calendarDayNoteDao_, database(), changeListener());
}

InvoiceDao& AppDatabase::invoiceDao()
{
    return lazyDao(invoiceDao_, database(), changeListener());
}

InvoiceItemDao& AppDatabase::invoiceItemDao()
{
    return lazyDao(invoiceItemDao_, database(), changeListener());
}

OfficeDao& AppDatabase::officeDao()
{
    return lazyDao(officeDao_, database(), changeListener());
}

PatientDao& AppDatabase::patientsDao()
{
    return lazyDao(patientsDao_, database(), changeListener());
}

TherapistDao& AppDatabase::therapistDao()
{
    return lazyDao(therapistDao_, database(), changeListener());
}

AppointmentDao& AppDatabase::appointmentDao()
{
    return lazyDao(appointmentDao_, database(), changeListener());
}

TreatmentDao& AppDatabase::treatmentDao()
{
    return lazyDao(treatmentDao_, database(), changeListener());
}

TherapistTreatmentDao& AppDatabase::therapistTreatmentDao()
{
    return lazyDao(therapistTreatmentDao_, database(), changeListener());
}

TherapistAbsenceDao& AppDatabase::therapistAbsenceDao()
{
    return lazyDao(therapistAbsenceDao_, database(), changeListener());
}

TherapistWorkingHoursDao& AppDatabase::therapistWorkingHoursDao()
{
    return lazyDao(therapistWorkingHoursDao_, database(), changeListener());
}

TherapistMeetingDao& AppDatabase::therapistMeetingDao()
{
    return lazyDao(therapistMeetingDao_, database(), changeListener());
}

WaitlistEntryDao& AppDatabase::waitlistEntryDao()
{
    return lazyDao(waitlistEntryDao_, database(), changeListener());
}

LetterDispatchDao& AppDatabase::letterDispatchDao()
{
    return lazyDao(letterDispatchDao_, database(), changeListener());
}

PatientReferralDao& AppDatabase::patientReferralDao()
{
    return lazyDao(patientReferralDao_, database(), changeListener());
}

TherapistShiftDao& AppDatabase::therapistShiftDao()
{
    return lazyDao(therapistShiftDao_, database(), changeListener());
}

PrescriptionDao& AppDatabase::prescriptionDao()
{
    return lazyDao(prescriptionDao_, database(), changeListener());
}

PrescriptionTreatmentDao& AppDatabase::prescriptionTreatmentDao()
{
    return lazyDao(prescriptionTreatmentDao_, database(), changeListener());
}

AppointmentTreatmentDao& AppDatabase::appointmentTreatmentDao()
{
    return lazyDao(appointmentTreatmentDao_, database(), changeListener());
}

OfficeInvitationDao& AppDatabase::officeInvitationDao()
{
    return lazyDao(officeInvitationDao_, database(), changeListener());
}

UserProfileDao& AppDatabase::userProfileDao()
{
    return lazyDao(userProfileDao_, database(), changeListener());
}

OfficeDocumentDao& AppDatabase::officeDocumentDao()
{
    return lazyDao(officeDocumentDao_, database(), changeListener());
}

PatientSignatureDao& AppDatabase::patientSignatureDao()
{
    return lazyDao(patientSignatureDao_, database(), changeListener());
}

RoomDao& AppDatabase::roomDao()
{
    return lazyDao(roomDao_, database(), changeListener());
}

AccidentInsurerDao& AppDatabase::accidentInsurerDao()
{
    return lazyDao(accidentInsurerDao_, database(), changeListener());
}

AnamnesisFormDao& AppDatabase::anamnesisFormDao()
{
    return lazyDao(anamnesisFormDao_, database(), changeListener());
}

HealthInsurerDao& AppDatabase::healthInsurerDao()
{
    return lazyDao(healthInsurerDao_, database(), changeListener());
}

GkvTariffDao& AppDatabase::gkvTariffDao()
{
    return lazyDao(gkvTariffDao_, database(), changeListener());
}

GkvBillingRunDao& AppDatabase::gkvBillingRunDao()
{
    return lazyDao(gkvBillingRunDao_, database(), changeListener());
}

// Nothing in here suspends, so the whole clearing is done by the time the task comes back. An
// exception is stored in the task and shows only when the caller awaits it.
QCoro::Task<void> AppDatabase::clearAllTables()
{
    // This copy keeps the connection alive until the end, whatever happens to the member
    // meanwhile.
    const std::shared_ptr<SqliteConnection> handle = database();
    // One transaction for all the tables, so a failing delete does not leave some of them emptied
    // and others full. Its exception also skips everything below, and no change is reported for
    // rows that are still there.
    handle->transaction([&] {
        for (const QString& table : clearedTables())
            handle->execute(u"DELETE FROM "_s + table);
    });
    // Kept apart from the transaction above, so that a missing table cannot undo the other
    // deletes.
    try {
        handle->execute(u"DELETE FROM invoice_seen_state"_s);
    } catch (const SqliteException&) {
        // The seen-state store creates its table on first use; until then there is nothing to clear.
    }
    // The deletes bypass the data-access objects; without this, open screens would keep the wiped rows.
    for (const QString& table : clearedTables())
        changeListener()->add(table);
    co_return;
}

AppDatabaseBuilder::AppDatabaseBuilder(QString name) : name_(std::move(name)) {}

AppDatabaseBuilder& AppDatabaseBuilder::addMigrations(const std::vector<Migration>& migrations)
{
    // Appends, so several calls add up and earlier migrations stay.
    migrations_.insert(migrations_.end(), migrations.begin(), migrations.end());
    return *this;
}

AppDatabaseBuilder& AppDatabaseBuilder::addCallback(Callback callback)
{
    // Replaces, unlike addMigrations(): only the callback set last takes effect.
    callback_ = std::move(callback);
    return *this;
}

// If open() throws, the exception passes through and the caller gets no AppDatabase, so one
// without a usable connection is never handed out.
QCoro::Task<std::shared_ptr<AppDatabase>> AppDatabaseBuilder::build()
{
    const QString path =
        DatabaseFactoryExtension::getDatabasePath(DatabaseFactoryExtension::defaultDatabasesPath(), name_);
    auto database = std::make_shared<AppDatabase>();
    // Migrations and callback are copied into open(), so the builder keeps its settings and can
    // build again. The connection is set only once the schema is current, so no accessor works on
    // a half-migrated file.
    database->setDatabase(co_await AppDatabase::open(path, migrations_, callback_));
    co_return database;
}
