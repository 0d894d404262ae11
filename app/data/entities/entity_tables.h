/*
 * Maps an entity type to its one column description at compile time: a caller writes
 * tableOf<Patient>() and gets a reference to the TableSpec for Patient. The general template is
 * only declared, and a specialisation is declared for each entity forward-declared here. Neither
 * the entities nor TableSpec need to be complete for this, because the functions return references
 * only. Code that goes on to use the returned description must include table_spec.h and the
 * entity's own header. A new entity needs a forward declaration, a specialisation declared here
 * and one definition in a source file.
 */
#pragma once

// The table description of each entity whose columns are described once (table_spec.h); each is defined
// next to its entity's fromJson and toJson. Entity headers stay free of the description, so that adding
// or changing one recompiles only the files that read it.

template<class T>
class TableSpec;

// Has no general definition on purpose of the lookup: there is no default description to fall back
// on. Calling it for a type without a specialisation compiles, but fails when linking, so a
// forgotten entity shows up at build time and not at run time.
template<class T>
const TableSpec<T>& tableOf();

// Forward declarations are enough to name TableSpec<T> in a return type. Both lists are in the
// same alphabetical order, which makes a gap between them easy to spot.
struct AccidentInsurer;
struct AnamnesisForm;
struct Appointment;
struct AppointmentHeilpraktikerItem;
struct AppointmentTreatment;
struct BankTransaction;
struct CalendarDayNote;
struct Complaint;
struct EmailTemplate;
struct GkvBillingRun;
struct GkvTariff;
struct HealthInsurer;
struct HeilpraktikerServiceBlock;
struct HeilpraktikerServiceBlockItem;
struct Invoice;
struct InvoiceItem;
struct LetterDispatch;
struct Office;
struct OfficeDocument;
struct OfficeInvitation;
struct Patient;
struct PatientImage;
struct PatientReferral;
struct PatientSignature;
struct Prescription;
struct PrescriptionTreatment;
struct Room;
struct SentEmail;
struct SyncState;
struct Therapist;
struct TherapistAbsence;
struct TherapistMeeting;
struct TherapistShift;
struct TherapistTreatment;
struct TherapistWorkingHour;
struct Treatment;
struct UserProfile;
struct WaitlistEntry;

// These declarations must be visible before the first call for the type, since C++ forbids
// specialising a template after it was implicitly instantiated. A full specialisation is an
// ordinary non-inline function, so its body belongs in exactly one source file.
template<>
const TableSpec<AccidentInsurer>& tableOf<AccidentInsurer>();
template<>
const TableSpec<AnamnesisForm>& tableOf<AnamnesisForm>();
template<>
const TableSpec<Appointment>& tableOf<Appointment>();
template<>
const TableSpec<AppointmentHeilpraktikerItem>& tableOf<AppointmentHeilpraktikerItem>();
template<>
const TableSpec<AppointmentTreatment>& tableOf<AppointmentTreatment>();
template<>
const TableSpec<BankTransaction>& tableOf<BankTransaction>();
template<>
const TableSpec<CalendarDayNote>& tableOf<CalendarDayNote>();
template<>
const TableSpec<Complaint>& tableOf<Complaint>();
template<>
const TableSpec<EmailTemplate>& tableOf<EmailTemplate>();
template<>
const TableSpec<GkvBillingRun>& tableOf<GkvBillingRun>();
template<>
const TableSpec<GkvTariff>& tableOf<GkvTariff>();
template<>
const TableSpec<HealthInsurer>& tableOf<HealthInsurer>();
template<>
const TableSpec<HeilpraktikerServiceBlock>& tableOf<HeilpraktikerServiceBlock>();
template<>
const TableSpec<HeilpraktikerServiceBlockItem>& tableOf<HeilpraktikerServiceBlockItem>();
template<>
const TableSpec<Invoice>& tableOf<Invoice>();
template<>
const TableSpec<InvoiceItem>& tableOf<InvoiceItem>();
template<>
const TableSpec<LetterDispatch>& tableOf<LetterDispatch>();
template<>
const TableSpec<Office>& tableOf<Office>();
template<>
const TableSpec<OfficeDocument>& tableOf<OfficeDocument>();
template<>
const TableSpec<OfficeInvitation>& tableOf<OfficeInvitation>();
template<>
const TableSpec<Patient>& tableOf<Patient>();
template<>
const TableSpec<PatientImage>& tableOf<PatientImage>();
template<>
const TableSpec<PatientReferral>& tableOf<PatientReferral>();
template<>
const TableSpec<PatientSignature>& tableOf<PatientSignature>();
template<>
const TableSpec<Prescription>& tableOf<Prescription>();
template<>
const TableSpec<PrescriptionTreatment>& tableOf<PrescriptionTreatment>();
template<>
const TableSpec<Room>& tableOf<Room>();
template<>
const TableSpec<SentEmail>& tableOf<SentEmail>();
template<>
const TableSpec<SyncState>& tableOf<SyncState>();
template<>
const TableSpec<Therapist>& tableOf<Therapist>();
template<>
const TableSpec<TherapistAbsence>& tableOf<TherapistAbsence>();
template<>
const TableSpec<TherapistMeeting>& tableOf<TherapistMeeting>();
template<>
const TableSpec<TherapistShift>& tableOf<TherapistShift>();
template<>
const TableSpec<TherapistTreatment>& tableOf<TherapistTreatment>();
template<>
const TableSpec<TherapistWorkingHour>& tableOf<TherapistWorkingHour>();
template<>
const TableSpec<Treatment>& tableOf<Treatment>();
template<>
const TableSpec<UserProfile>& tableOf<UserProfile>();
template<>
const TableSpec<WaitlistEntry>& tableOf<WaitlistEntry>();
