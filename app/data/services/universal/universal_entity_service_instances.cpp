// The generic operations instantiated for the second half of the entity service's types (registered in
// universal_entity_service.cpp).
#include "app/data/services/universal/universal_entity_service_impl.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/email_template.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/office_invitation.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_image.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/sent_email.h"
#include "app/data/entities/user_profile.h"

// Explicit instantiation compiles the member bodies for each type right here, so the complete
// entity class must be included above. A type belongs in just one source file's list; splitting
// the types over files divides the compile work without changing behaviour. Instantiating a type
// does not register it: its config must still be added at run time.
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(UserProfile)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(Patient)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(Complaint)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(Prescription)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(Appointment)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(PatientImage)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(SentEmail)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(Invoice)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(OfficeInvitation)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(EmailTemplate)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(BankTransaction)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(CalendarDayNote)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(OfficeDocument)
LUMRIK_INSTANTIATE_UNIVERSAL_ENTITY_SERVICE(PatientSignature)

// Rows that come back from a database function: the planned series, the invoice saved with its items.
template QCoro::Task<std::vector<Appointment>> BaseUniversalService::mirrorStoredRows<Appointment>(std::vector<Row>);
// These two are written out because the entity macro does not name mirrorStoredRows. Another
// entity type whose rows come from a database function needs its own line like this one, or its
// callers may fail to link.
template QCoro::Task<std::vector<Invoice>> BaseUniversalService::mirrorStoredRows<Invoice>(std::vector<Row>);
