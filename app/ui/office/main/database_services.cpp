/*
 * Fills the service locator with the database, the data-access objects it owns and one service
 * built on top of it. Callers can then ask for a single data-access object by its type without
 * knowing the database. The objects are not created or copied here: a small template asks the
 * database for each one by reference and wraps that reference in a shared pointer that counts as a
 * share in the database itself. The database therefore stays alive while the locator or a holder
 * of such a pointer still has one.
 */
#include "app/ui/office/main/database_services.h"

#include "app/data/billing/invoice_seen_state_service.h"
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
#include "app/data/di/service_locator.h"

namespace {

// The data-access object shares the database's lifetime: the database owns it.
template<class Dao>
void registerDao(ServiceLocator& locator, const std::shared_ptr<AppDatabase>& database, Dao& (AppDatabase::*getter)())
{
    // This is the aliasing constructor of shared_ptr: the pointer refers to the data-access object
    // but shares the reference count of the database. When the last such pointer goes, the
    // database is released, and the object is never deleted on its own. A plain shared_ptr made
    // from the object's address would delete it a second time, after or before its owner does.
    // Example: if a caller holds only the pointer to the complaint object and every other
    // reference is dropped, the database still lives until the caller lets go.
    locator.registerSingleton<Dao>(std::shared_ptr<Dao>(database, &((*database).*getter)()));
}

} // namespace

// The database must not be null, because each registration below calls a getter on it. The locator
// must outlive only this call; what it holds afterwards keeps the database alive by itself.
void registerDatabaseServices(ServiceLocator& locator, const std::shared_ptr<AppDatabase>& database,
                              const Clock& clock)
{
    // The database is registered as the same shared pointer that the entries below share, so they
    // all count on one control block.
    locator.registerSingleton<AppDatabase>(database);
    // The type to register under is deduced from the getter's return type, so no type is written
    // here. A getter fits only if it takes no arguments, is not const and returns a plain
    // reference. To add a data-access object, include its header above, since the database's
    // getter alone may not make the type complete, and add one line here.
    registerDao(locator, database, &AppDatabase::complaintDao);
    registerDao(locator, database, &AppDatabase::patientImageDao);
    registerDao(locator, database, &AppDatabase::sentEmailDao);
    registerDao(locator, database, &AppDatabase::syncStateDao);
    registerDao(locator, database, &AppDatabase::emailTemplateDao);
    registerDao(locator, database, &AppDatabase::heilpraktikerServiceBlockDao);
    registerDao(locator, database, &AppDatabase::heilpraktikerServiceBlockItemDao);
    registerDao(locator, database, &AppDatabase::appointmentHeilpraktikerItemDao);
    registerDao(locator, database, &AppDatabase::bankTransactionDao);
    registerDao(locator, database, &AppDatabase::calendarDayNoteDao);
    registerDao(locator, database, &AppDatabase::invoiceDao);
    registerDao(locator, database, &AppDatabase::invoiceItemDao);
    registerDao(locator, database, &AppDatabase::officeDao);
    // This getter has a plural name, which has no effect on the lookup: the key is the type it
    // returns.
    registerDao(locator, database, &AppDatabase::patientsDao);
    registerDao(locator, database, &AppDatabase::therapistDao);
    registerDao(locator, database, &AppDatabase::appointmentDao);
    registerDao(locator, database, &AppDatabase::treatmentDao);
    registerDao(locator, database, &AppDatabase::therapistTreatmentDao);
    registerDao(locator, database, &AppDatabase::therapistAbsenceDao);
    registerDao(locator, database, &AppDatabase::therapistWorkingHoursDao);
    registerDao(locator, database, &AppDatabase::therapistMeetingDao);
    registerDao(locator, database, &AppDatabase::waitlistEntryDao);
    registerDao(locator, database, &AppDatabase::letterDispatchDao);
    registerDao(locator, database, &AppDatabase::patientReferralDao);
    registerDao(locator, database, &AppDatabase::therapistShiftDao);
    registerDao(locator, database, &AppDatabase::prescriptionDao);
    registerDao(locator, database, &AppDatabase::prescriptionTreatmentDao);
    registerDao(locator, database, &AppDatabase::appointmentTreatmentDao);
    registerDao(locator, database, &AppDatabase::officeInvitationDao);
    registerDao(locator, database, &AppDatabase::userProfileDao);
    registerDao(locator, database, &AppDatabase::officeDocumentDao);
    registerDao(locator, database, &AppDatabase::patientSignatureDao);
    registerDao(locator, database, &AppDatabase::roomDao);
    registerDao(locator, database, &AppDatabase::accidentInsurerDao);
    registerDao(locator, database, &AppDatabase::anamnesisFormDao);
    registerDao(locator, database, &AppDatabase::healthInsurerDao);
    registerDao(locator, database, &AppDatabase::gkvTariffDao);
    registerDao(locator, database, &AppDatabase::gkvBillingRunDao);
    // Unlike the entries above, this service is not part of the database. It is a separate object
    // with its own reference count, and it is given the shared database and the clock.
    locator.registerSingleton<InvoiceSeenStateService>(std::make_shared<InvoiceSeenStateService>(database, clock));
}
