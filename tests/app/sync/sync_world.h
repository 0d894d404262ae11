/*
 * Builds the world the table service tests run in and gives them short ways to seed it and look
 * into it. Rows go in through seed(), which writes as the backend itself; a test then lets the
 * services work through run(), and compares the local rooms, the stored sync marker, the requests
 * sent or the log lines with what it expects. The free helpers deal with ownership: daoOf ties a
 * DAO to its database, while unowned lends an object without keeping it alive. SyncWorld relies on
 * the declaration order of its members, as later ones are built from earlier ones.
 */
#pragma once

// The generic table services against the real embedded backend and a real encrypted local database, all on
// the fake clock: practice A (office 1) signed in through `a`, `service` seeding the backend, a service
// locator holding the database's data-access objects, the backend client and the sync-state service, as
// the start-up registers them. Developer log lines and crash reports are captured.

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <QString>
#include <QStringList>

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
#include "app/data/di/service_locator.h"
#include "app/data/services/sync/sync_state_service_impl.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/data/services/universal/universal_service_providers.h"
#include "platform/log/dev_log.h"
#include "platform/async/outcome.h"
#include "tests/app/database/test_database.h"
#include "tests/app/sync/sync_backend.h"
#include "tests/support/crash_reports.h"
#include "tests/support/date_time_printer.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"
#include "tests/support/qt_printers.h"

namespace sync_test {

// A DAO of the database as a shared pointer that keeps the database alive.
template<class Dao>
std::shared_ptr<Dao> daoOf(const std::shared_ptr<AppDatabase>& db, Dao& (AppDatabase::*getter)())
{
    // The aliasing constructor shares the reference count of `db` but points at the DAO, which the
    // database owns. Releasing the last such pointer therefore frees the database and never
    // deletes the DAO by itself.
    return std::shared_ptr<Dao>(db, &((*db).*getter)());
}

// What the database registration of the start-up puts into the locator: every DAO under its own class.
inline void registerDataAccessObjects(ServiceLocator& locator, const std::shared_ptr<AppDatabase>& db)
{
// Class and getter are both spelled out because one does not always follow from the other:
// PatientDao comes from patientsDao. A new DAO needs a line here before a test can resolve it from
// the locator.
#define SYNC_TEST_REGISTER_DAO(Dao, getter) locator.registerSingleton<Dao>(daoOf(db, &AppDatabase::getter));
    SYNC_TEST_REGISTER_DAO(ComplaintDao, complaintDao)
    SYNC_TEST_REGISTER_DAO(PatientImageDao, patientImageDao)
    SYNC_TEST_REGISTER_DAO(SentEmailDao, sentEmailDao)
    SYNC_TEST_REGISTER_DAO(SyncStateDao, syncStateDao)
    SYNC_TEST_REGISTER_DAO(EmailTemplateDao, emailTemplateDao)
    SYNC_TEST_REGISTER_DAO(HeilpraktikerServiceBlockDao, heilpraktikerServiceBlockDao)
    SYNC_TEST_REGISTER_DAO(HeilpraktikerServiceBlockItemDao, heilpraktikerServiceBlockItemDao)
    SYNC_TEST_REGISTER_DAO(AppointmentHeilpraktikerItemDao, appointmentHeilpraktikerItemDao)
    SYNC_TEST_REGISTER_DAO(BankTransactionDao, bankTransactionDao)
    SYNC_TEST_REGISTER_DAO(CalendarDayNoteDao, calendarDayNoteDao)
    SYNC_TEST_REGISTER_DAO(InvoiceDao, invoiceDao)
    SYNC_TEST_REGISTER_DAO(InvoiceItemDao, invoiceItemDao)
    SYNC_TEST_REGISTER_DAO(OfficeDao, officeDao)
    SYNC_TEST_REGISTER_DAO(PatientDao, patientsDao)
    SYNC_TEST_REGISTER_DAO(TherapistDao, therapistDao)
    SYNC_TEST_REGISTER_DAO(AppointmentDao, appointmentDao)
    SYNC_TEST_REGISTER_DAO(TreatmentDao, treatmentDao)
    SYNC_TEST_REGISTER_DAO(TherapistTreatmentDao, therapistTreatmentDao)
    SYNC_TEST_REGISTER_DAO(TherapistAbsenceDao, therapistAbsenceDao)
    SYNC_TEST_REGISTER_DAO(TherapistWorkingHoursDao, therapistWorkingHoursDao)
    SYNC_TEST_REGISTER_DAO(TherapistMeetingDao, therapistMeetingDao)
    SYNC_TEST_REGISTER_DAO(WaitlistEntryDao, waitlistEntryDao)
    SYNC_TEST_REGISTER_DAO(LetterDispatchDao, letterDispatchDao)
    SYNC_TEST_REGISTER_DAO(PatientReferralDao, patientReferralDao)
    SYNC_TEST_REGISTER_DAO(TherapistShiftDao, therapistShiftDao)
    SYNC_TEST_REGISTER_DAO(PrescriptionDao, prescriptionDao)
    SYNC_TEST_REGISTER_DAO(PrescriptionTreatmentDao, prescriptionTreatmentDao)
    SYNC_TEST_REGISTER_DAO(AppointmentTreatmentDao, appointmentTreatmentDao)
    SYNC_TEST_REGISTER_DAO(OfficeInvitationDao, officeInvitationDao)
    SYNC_TEST_REGISTER_DAO(UserProfileDao, userProfileDao)
    SYNC_TEST_REGISTER_DAO(OfficeDocumentDao, officeDocumentDao)
    SYNC_TEST_REGISTER_DAO(PatientSignatureDao, patientSignatureDao)
    SYNC_TEST_REGISTER_DAO(RoomDao, roomDao)
    SYNC_TEST_REGISTER_DAO(AccidentInsurerDao, accidentInsurerDao)
    SYNC_TEST_REGISTER_DAO(AnamnesisFormDao, anamnesisFormDao)
    SYNC_TEST_REGISTER_DAO(HealthInsurerDao, healthInsurerDao)
    SYNC_TEST_REGISTER_DAO(GkvTariffDao, gkvTariffDao)
    SYNC_TEST_REGISTER_DAO(GkvBillingRunDao, gkvBillingRunDao)
#undef SYNC_TEST_REGISTER_DAO
}

using lumrik::test::runOnFakeTime;

// A shared pointer to an object the test owns, for services that take shared ones.
template<class T>
std::shared_ptr<T> unowned(T& object)
{
    // Aliasing an empty pointer gives a non-null pointer without a control block: nothing is
    // deleted, and use_count() is 0. The object must outlive every copy, and a weak_ptr made from
    // one counts as expired at once.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
}

// A new room of practice `office` (no id: not stored yet).
inline Room newRoom(const QString& name, qint64 office, std::optional<qint64> id = std::nullopt)
{
    Room room;
    // With an id the room describes an existing row, as an update needs it.
    room.id = id;
    room.name = name;
    room.officeId = office;
    return room;
}

// Members are initialised from top to bottom and destroyed in reverse. The backend comes first
// because the references below are bound to it, and the three services come last because they use
// the client, the sync state, the clock and the scheduler. Moving a member up past something its
// initialiser reads would use an object that is not built yet.
struct SyncWorld {
    SyncBackend backend;
    FakeClock& clock = backend.clock();
    FakeScheduler& scheduler = backend.scheduler();
    const qint64 officeA = backend.officeA();
    // On the server these belong to the idle embedded backend, so requests of the signed-in client
    // do not show up in them.
    LocalBackendControls& controls = backend.controls();
    // Seeds and inspects the backend as the backend itself.
    BackendClient& service = backend.service();
    lumrik::test::TestDatabase database;
    ServiceLocator locator;
    // All three services and the locator get this one object, so a marker written by one service
    // is seen by the others and by lastSync().
    std::shared_ptr<SyncStateServiceImpl> syncState =
        std::make_shared<SyncStateServiceImpl>(daoOf(database.db, &AppDatabase::syncStateDao));
    // The signed-in client of practice A, shared without ownership.
    std::shared_ptr<BackendClient> client = unowned<BackendClient>(backend.user());
    // Declared ahead of the services, so the capture is in place while they are built and still
    // there when they are destroyed.
    DevLogCapture log;
    lumrik::test::InstalledCrashReports crash;
    UniversalEntityService entities{client, syncState, clock, scheduler};
    UniversalOneToManyService children{client, syncState, clock, scheduler};
    UniversalAssociationService links{client, syncState, clock, scheduler};

    // Only the backend needs the kind; the other members take their default initialisers, which
    // run after it and before the body.
    SyncWorld(backend_test::BackendKind kind = backend_test::BackendKind::Local) : backend(kind)
    {
        // The locator is filled before the three calls below, which receive it to connect the
        // tables with their DAOs.
        registerDataAccessObjects(locator, database.db);
        locator.registerSingleton<BackendClient>(client);
        locator.registerSingleton<SyncStateService>(syncState);
        registerUniversalEntityTables(entities, locator);
        registerUniversalOneToManyTables(children, locator);
        registerUniversalAssociationTables(links, locator);
        // Drops whatever the set-up logged or requested, so that a test counts only what it caused
        // itself.
        log.clear();
        controls.clearRequests();
    }

    template<class T>
    T run(QCoro::Task<T> task)
    {
        // Goes through the backend's run, which also waits in real time while a server is busy;
        // the fake clock alone would not bring its answer.
        return backend.run(std::move(task));
    }

    // Table requests practice A's client sent, oldest first.
    std::vector<TableRequest> requestsTo(const QString& table) const
    {
        std::vector<TableRequest> found;
        for (const LoggedRequest& request : controls.requests()) {
            // The client id leaves out seeding by `service` and requests of further users. The
            // last condition checks that the optional table request is present before it is
            // dereferenced.
            if (request.clientId == backend.userClientId() && request.kind == RequestKind::Table && request.target == table
                && request.table)
                found.push_back(*request.table);
        }
        return found;
    }

    // Reads through the service, so a marker with unreadable text looks the same as a missing one.
    std::optional<DateTime> lastSync(const QString& table) { return run(syncState->getLastSync(table)); }

    // Inserts rows as the backend itself; `rows` is one object or a list.
    std::vector<Row> seed(const QString& table, Row rows)
    {
        // The select after the insert returns the rows as stored, so the caller learns the ids the
        // backend gave them.
        return run(service.from(table).insert(std::move(rows)).select().list());
    }

    // Rooms named "Raum <first>" ... of practice A.
    std::vector<Row> seedRooms(int count, int first = 1)
    {
        Row rows = Row::array();
        // The upper end is exclusive: a count of 3 with first 5 gives Raum 5, Raum 6 and Raum 7.
        for (int i = first; i < first + count; ++i)
            rows.push_back(Row{{"name", "Raum " + std::to_string(i)}, {"office_id", officeA}});
        // All rooms go out in one insert, not in one request per room.
        return seed(QStringLiteral("room"), std::move(rows));
    }

    // Every local room, soft-deleted ones included, by id.
    std::vector<Room> localRooms() { return lumrik::test::firstValue(database.db->roomDao().observeAllIncludingDeleted()); }
    std::vector<qint64> localRoomIds()
    {
        std::vector<qint64> ids;
        for (const Room& room : localRooms())
            ids.push_back(room.id.value_or(0));
        // Sorted so that tests can compare against a plain ascending list, whatever order the
        // query gives. A room without an id would show up as 0.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // No filter and no order is set: soft-deleted rows are included, and a test should not rely on
    // the sequence.
    std::vector<Row> rowsOf(const QString& table) { return run(service.from(table).select().list()); }

    // Log lines that start with `prefix`.
    QStringList linesStartingWith(const QString& prefix) const
    {
        // The matches keep the order in which they were logged, so tests can check the sequence as
        // well as the number.
        QStringList found;
        for (const QString& line : log.lines()) {
            if (line.startsWith(prefix))
                found << line;
        }
        return found;
    }
};

} // namespace sync_test
