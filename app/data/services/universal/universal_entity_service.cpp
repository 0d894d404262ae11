// The registrations of the entity service (27 tables, none hard-deleted), in registration order, each
// with the DAO the locator holds for its table. The generic operations are instantiated here for the first
// 13 entity types, in universal_entity_service_instances.cpp for the others (two units compile in parallel).
#include <memory>

#include "app/data/database/daos/accident_insurer_dao.h"
#include "app/data/database/daos/anamnesis_form_dao.h"
#include "app/data/database/daos/appointment_dao.h"
#include "app/data/database/daos/bank_transaction_dao.h"
#include "app/data/database/daos/calendar_day_note_dao.h"
#include "app/data/database/daos/complaint_dao.h"
#include "app/data/database/daos/email_template_dao.h"
#include "app/data/database/daos/gkv_billing_run_dao.h"
#include "app/data/database/daos/gkv_tariff_dao.h"
#include "app/data/database/daos/health_insurer_dao.h"
#include "app/data/database/daos/heilpraktiker_service_block_dao.h"
#include "app/data/database/daos/invoice_dao.h"
#include "app/data/database/daos/letter_dispatch_dao.h"
#include "app/data/database/daos/office_dao.h"
#include "app/data/database/daos/office_document_dao.h"
#include "app/data/database/daos/office_invitation_dao.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/patient_image_dao.h"
#include "app/data/database/daos/patient_referral_dao.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/database/daos/prescription_dao.h"
#include "app/data/database/daos/room_dao.h"
#include "app/data/database/daos/sent_email_dao.h"
#include "app/data/database/daos/therapist_dao.h"
#include "app/data/database/daos/treatment_dao.h"
#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/database/daos/waitlist_entry_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/entities/accident_insurer.h"
#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/email_template.h"
#include "app/data/entities/gkv_billing_run.h"
#include "app/data/entities/gkv_tariff.h"
#include "app/data/entities/health_insurer.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/letter_dispatch.h"
#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/office_invitation.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_image.h"
#include "app/data/entities/patient_referral.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/room.h"
#include "app/data/entities/sent_email.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/treatment.h"
#include "app/data/entities/user_profile.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/data/services/universal/sync_state_service.h"
#include "app/data/services/universal/universal_entity_service_impl.h"
#include "app/data/services/universal/universal_service_providers.h"

using namespace Qt::StringLiterals;

// Explicit instantiation puts the code of the generic operations into this unit, where callers
// that see only declarations find it at link time. A type belongs in one of the two units and not
// in both, because a second explicit instantiation of the same template is an error. A new entity
// type needs a line in one of them as well as its registration below.
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(Treatment)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(HealthInsurer)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(GkvTariff)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(GkvBillingRun)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(Therapist)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(Room)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(AccidentInsurer)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(AnamnesisForm)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(WaitlistEntry)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(LetterDispatch)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(PatientReferral)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(HeilpraktikerServiceBlock)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(Office)

namespace {

// T and Dao cannot be deduced from the arguments, so each call names both. The compiler does not
// check the table text against T: a mistyped name still builds and shows only at run time.
template<class T, class Dao>
void registerTable(BaseUniversalService& service, ServiceLocator& locator, const QString& table)
{
    // The config bundles the table name, the JSON parser for T and the DAO, and is shared as
    // const, so it cannot be changed through this pointer after registration. The service finds it
    // again by the type T, which is why one type stands for one table here.
    service.registerEntity<T>(std::make_shared<const EntityConfig<T>>(table, entityFromJson<T>(), locator.getShared<Dao>()));
}

} // namespace

// The sequence of these calls is the registration order, so moving a line changes that order and
// not just the layout.
void registerUniversalEntityTables(BaseUniversalService& service, ServiceLocator& locator)
{
    // Treatment is also the second side of all three link tables; the association service
    // registers only the link types, so the linked entities themselves are served from here. The
    // same holds for Therapist, Prescription and Appointment.
    registerTable<Treatment, TreatmentDao>(service, locator, u"treatment"_s);
    registerTable<HealthInsurer, HealthInsurerDao>(service, locator, u"health_insurer"_s);
    registerTable<GkvTariff, GkvTariffDao>(service, locator, u"gkv_tariff"_s);
    registerTable<GkvBillingRun, GkvBillingRunDao>(service, locator, u"gkv_billing_run"_s);
    registerTable<Therapist, TherapistDao>(service, locator, u"therapist"_s);
    registerTable<Room, RoomDao>(service, locator, u"room"_s);
    registerTable<AccidentInsurer, AccidentInsurerDao>(service, locator, u"accident_insurer"_s);
    registerTable<AnamnesisForm, AnamnesisFormDao>(service, locator, u"anamnesis_form"_s);
    // The table name is plural, unlike most in this list; patient_images and email_templates are
    // the same. The names cannot be derived from the type by a rule, so they are spelled out.
    registerTable<WaitlistEntry, WaitlistEntryDao>(service, locator, u"waitlist_entries"_s);
    registerTable<LetterDispatch, LetterDispatchDao>(service, locator, u"letter_dispatch"_s);
    registerTable<PatientReferral, PatientReferralDao>(service, locator, u"patient_referral"_s);
    registerTable<HeilpraktikerServiceBlock, HeilpraktikerServiceBlockDao>(service, locator, u"heilpraktiker_service_block"_s);
    registerTable<Office, OfficeDao>(service, locator, u"office"_s);
    // This type and those after it have their operations instantiated in the other unit. Their
    // registration still belongs here, since it needs only the config and the DAO.
    registerTable<UserProfile, UserProfileDao>(service, locator, u"user_profile"_s);
    registerTable<Patient, PatientDao>(service, locator, u"patient"_s);
    // The type and the table have unrelated names: a Complaint is read from and written to
    // "pain_areas", so searching for a table called "complaint" finds nothing.
    registerTable<Complaint, ComplaintDao>(service, locator, u"pain_areas"_s);
    registerTable<Prescription, PrescriptionDao>(service, locator, u"prescription"_s);
    registerTable<Appointment, AppointmentDao>(service, locator, u"appointment"_s);
    registerTable<PatientImage, PatientImageDao>(service, locator, u"patient_images"_s);
    registerTable<SentEmail, SentEmailDao>(service, locator, u"sent_email"_s);
    registerTable<Invoice, InvoiceDao>(service, locator, u"invoice"_s);
    registerTable<OfficeInvitation, OfficeInvitationDao>(service, locator, u"office_invitation"_s);
    registerTable<EmailTemplate, EmailTemplateDao>(service, locator, u"email_templates"_s);
    registerTable<BankTransaction, BankTransactionDao>(service, locator, u"bank_transaction"_s);
    registerTable<CalendarDayNote, CalendarDayNoteDao>(service, locator, u"calendar_day_note"_s);
    registerTable<OfficeDocument, OfficeDocumentDao>(service, locator, u"office_document"_s);
    registerTable<PatientSignature, PatientSignatureDao>(service, locator, u"patient_signature"_s);
}

// The locator must be able to supply the backend client, the sync state service and the DAO of
// each table when this runs, because all of them are requested during this call and not on first
// use.
void provideUniversalEntityService(ServiceLocator& locator, Clock& clock, Scheduler& scheduler)
{
    auto service = std::make_shared<UniversalEntityService>(locator.getShared<BackendClient>(),
                                                            locator.getShared<SyncStateService>(), clock, scheduler);
    // Registration works on the still private service. If it throws, the line below is not reached
    // and the locator never offers a service with only part of its tables.
    registerUniversalEntityTables(*service, locator);
    // The locator receives the same shared object that was just filled, not a copy, so the
    // registered tables are there for everyone who asks for the service.
    locator.registerSingleton<UniversalEntityService>(service);
}
