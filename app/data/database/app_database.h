#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "app/data/database/skarn/callback.h"
#include "app/data/database/skarn/change_listener.h"
#include "app/data/database/skarn/migration.h"
#include "app/data/database/skarn/skarn_database.h"
#include "app/data/database/skarn/sqlite_connection.h"

class AccidentInsurerDao;
class AnamnesisFormDao;
class AppointmentDao;
class AppointmentHeilpraktikerItemDao;
class AppointmentTreatmentDao;
class BankTransactionDao;
class CalendarDayNoteDao;
class ComplaintDao;
class EmailTemplateDao;
class GkvBillingRunDao;
class GkvTariffDao;
class HealthInsurerDao;
class HeilpraktikerServiceBlockDao;
class HeilpraktikerServiceBlockItemDao;
class InvoiceDao;
class InvoiceItemDao;
class LetterDispatchDao;
class OfficeDao;
class OfficeDocumentDao;
class OfficeInvitationDao;
class PatientDao;
class PatientImageDao;
class PatientReferralDao;
class PatientSignatureDao;
class PrescriptionDao;
class PrescriptionTreatmentDao;
class RoomDao;
class SentEmailDao;
class SyncStateDao;
class TherapistAbsenceDao;
class TherapistDao;
class TherapistMeetingDao;
class TherapistShiftDao;
class TherapistTreatmentDao;
class TherapistWorkingHoursDao;
class TreatmentDao;
class UserProfileDao;
class WaitlistEntryDao;

// The local mirror: 38 tables and their indexes at schema version 127, one data-access object per table
// (created on the first read of its getter and kept), and the wipe of all tables.
class AppDatabase : public SkarnDatabase {
public:
    static constexpr int kSchemaVersion = 129;

    // The 38 CREATE TABLE statements of a new file, in creation order.
    static const std::vector<QString>& createTableStatements();
    // The CREATE INDEX statements, run after the tables.
    static const std::vector<QString>& createIndexStatements();
    // The 38 tables in the order clearAllTables empties them.
    static const QStringList& clearedTables();

    // Opens (creating when missing) the file at `path`: "PRAGMA foreign_keys = ON", then the callback's
    // configure hook (keying); then, when the file's version is not 127, in one transaction the 38 tables
    // and their indexes (new file) or the migrations from the file's version (older file), and version 127;
    // then the callback's open hook. A failure anywhere is passed on and the file is left as it was.
    static QCoro::Task<std::shared_ptr<SqliteConnection>> open(QString path, std::vector<Migration> migrations,
                                                             std::optional<Callback> callback);

    // A new change listener unless one is given.
    explicit AppDatabase(std::shared_ptr<ChangeListener> changeListener = nullptr);
    ~AppDatabase() override;

    ComplaintDao& complaintDao();
    PatientImageDao& patientImageDao();
    SentEmailDao& sentEmailDao();
    SyncStateDao& syncStateDao();
    EmailTemplateDao& emailTemplateDao();
    HeilpraktikerServiceBlockDao& heilpraktikerServiceBlockDao();
    HeilpraktikerServiceBlockItemDao& heilpraktikerServiceBlockItemDao();
    AppointmentHeilpraktikerItemDao& appointmentHeilpraktikerItemDao();
    BankTransactionDao& bankTransactionDao();
    CalendarDayNoteDao& calendarDayNoteDao();
    InvoiceDao& invoiceDao();
    InvoiceItemDao& invoiceItemDao();
    OfficeDao& officeDao();
    PatientDao& patientsDao();
    TherapistDao& therapistDao();
    AppointmentDao& appointmentDao();
    TreatmentDao& treatmentDao();
    TherapistTreatmentDao& therapistTreatmentDao();
    TherapistAbsenceDao& therapistAbsenceDao();
    TherapistWorkingHoursDao& therapistWorkingHoursDao();
    TherapistMeetingDao& therapistMeetingDao();
    WaitlistEntryDao& waitlistEntryDao();
    LetterDispatchDao& letterDispatchDao();
    PatientReferralDao& patientReferralDao();
    TherapistShiftDao& therapistShiftDao();
    PrescriptionDao& prescriptionDao();
    PrescriptionTreatmentDao& prescriptionTreatmentDao();
    AppointmentTreatmentDao& appointmentTreatmentDao();
    OfficeInvitationDao& officeInvitationDao();
    UserProfileDao& userProfileDao();
    OfficeDocumentDao& officeDocumentDao();
    PatientSignatureDao& patientSignatureDao();
    RoomDao& roomDao();
    AccidentInsurerDao& accidentInsurerDao();
    AnamnesisFormDao& anamnesisFormDao();
    HealthInsurerDao& healthInsurerDao();
    GkvTariffDao& gkvTariffDao();
    GkvBillingRunDao& gkvBillingRunDao();

    // Empties all 38 tables in one transaction (and the invoice seen-state table, when it exists), then
    // announces every cleared table so that open live queries drop the wiped rows. A failure of the
    // transaction is passed on and leaves every table as it was.
    QCoro::Task<void> clearAllTables();

    // Brings every table in line with its current definition (missing columns added, tables that forbid
    // NULL where the definition allows it rebuilt), in creation order; any failure is passed on. Defined
    // with the migrations.
    QCoro::Task<void> repairSchema();

private:
    std::unique_ptr<ComplaintDao> complaintDao_;
    std::unique_ptr<PatientImageDao> patientImageDao_;
    std::unique_ptr<SentEmailDao> sentEmailDao_;
    std::unique_ptr<SyncStateDao> syncStateDao_;
    std::unique_ptr<EmailTemplateDao> emailTemplateDao_;
    std::unique_ptr<HeilpraktikerServiceBlockDao> heilpraktikerServiceBlockDao_;
    std::unique_ptr<HeilpraktikerServiceBlockItemDao> heilpraktikerServiceBlockItemDao_;
    std::unique_ptr<AppointmentHeilpraktikerItemDao> appointmentHeilpraktikerItemDao_;
    std::unique_ptr<BankTransactionDao> bankTransactionDao_;
    std::unique_ptr<CalendarDayNoteDao> calendarDayNoteDao_;
    std::unique_ptr<InvoiceDao> invoiceDao_;
    std::unique_ptr<InvoiceItemDao> invoiceItemDao_;
    std::unique_ptr<OfficeDao> officeDao_;
    std::unique_ptr<PatientDao> patientsDao_;
    std::unique_ptr<TherapistDao> therapistDao_;
    std::unique_ptr<AppointmentDao> appointmentDao_;
    std::unique_ptr<TreatmentDao> treatmentDao_;
    std::unique_ptr<TherapistTreatmentDao> therapistTreatmentDao_;
    std::unique_ptr<TherapistAbsenceDao> therapistAbsenceDao_;
    std::unique_ptr<TherapistWorkingHoursDao> therapistWorkingHoursDao_;
    std::unique_ptr<TherapistMeetingDao> therapistMeetingDao_;
    std::unique_ptr<WaitlistEntryDao> waitlistEntryDao_;
    std::unique_ptr<LetterDispatchDao> letterDispatchDao_;
    std::unique_ptr<PatientReferralDao> patientReferralDao_;
    std::unique_ptr<TherapistShiftDao> therapistShiftDao_;
    std::unique_ptr<PrescriptionDao> prescriptionDao_;
    std::unique_ptr<PrescriptionTreatmentDao> prescriptionTreatmentDao_;
    std::unique_ptr<AppointmentTreatmentDao> appointmentTreatmentDao_;
    std::unique_ptr<OfficeInvitationDao> officeInvitationDao_;
    std::unique_ptr<UserProfileDao> userProfileDao_;
    std::unique_ptr<OfficeDocumentDao> officeDocumentDao_;
    std::unique_ptr<PatientSignatureDao> patientSignatureDao_;
    std::unique_ptr<RoomDao> roomDao_;
    std::unique_ptr<AccidentInsurerDao> accidentInsurerDao_;
    std::unique_ptr<AnamnesisFormDao> anamnesisFormDao_;
    std::unique_ptr<HealthInsurerDao> healthInsurerDao_;
    std::unique_ptr<GkvTariffDao> gkvTariffDao_;
    std::unique_ptr<GkvBillingRunDao> gkvBillingRunDao_;
};

// Builds the database object for a file: `SkarnAppDatabase::databaseBuilder(name).addMigrations(...).build()`.
class AppDatabaseBuilder {
public:
    explicit AppDatabaseBuilder(QString name);

    AppDatabaseBuilder& addMigrations(const std::vector<Migration>& migrations);
    AppDatabaseBuilder& addCallback(Callback callback);
    // Resolves the name against the default databases directory (an absolute path stays as it is), opens
    // the file and returns the database object with a new change listener.
    QCoro::Task<std::shared_ptr<AppDatabase>> build();

private:
    QString name_;
    std::vector<Migration> migrations_;
    std::optional<Callback> callback_;
};

class SkarnAppDatabase {
public:
    static AppDatabaseBuilder databaseBuilder(QString name) { return AppDatabaseBuilder(std::move(name)); }
};
