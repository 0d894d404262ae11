// The common operations of the entity tables whose data-access object is only their description, compiled
// once here for all of them.
#include "app/data/database/daos/accident_insurer_dao.h"
#include "app/data/database/daos/anamnesis_form_dao.h"
#include "app/data/database/daos/gkv_billing_run_dao.h"
#include "app/data/database/daos/gkv_tariff_dao.h"
#include "app/data/database/daos/health_insurer_dao.h"
#include "app/data/database/daos/heilpraktiker_service_block_dao.h"
#include "app/data/database/daos/letter_dispatch_dao.h"
#include "app/data/database/daos/office_document_dao.h"
#include "app/data/database/daos/patient_referral_dao.h"
#include "app/data/database/daos/room_dao.h"
#include "app/data/database/daos/therapist_dao.h"
#include "app/data/database/daos/treatment_dao.h"

// The first argument is Entity for each type here, the same word that the GkvBillingRun header
// passes to LUMRIK_DAO_EXTERN; child tables such as invoice_item use OneToMany in their own source
// instead. An entity added to this list needs its header included above, because the compiler must
// see the complete type before it can generate code that reads or copies its members.
LUMRIK_DAO_INSTANTIATE(Entity, AccidentInsurer);
LUMRIK_DAO_INSTANTIATE(Entity, AnamnesisForm);
LUMRIK_DAO_INSTANTIATE(Entity, GkvBillingRun);
LUMRIK_DAO_INSTANTIATE(Entity, GkvTariff);
LUMRIK_DAO_INSTANTIATE(Entity, HealthInsurer);
LUMRIK_DAO_INSTANTIATE(Entity, HeilpraktikerServiceBlock);
LUMRIK_DAO_INSTANTIATE(Entity, LetterDispatch);
LUMRIK_DAO_INSTANTIATE(Entity, OfficeDocument);
LUMRIK_DAO_INSTANTIATE(Entity, PatientReferral);
LUMRIK_DAO_INSTANTIATE(Entity, Room);
LUMRIK_DAO_INSTANTIATE(Entity, Therapist);
LUMRIK_DAO_INSTANTIATE(Entity, Treatment);
