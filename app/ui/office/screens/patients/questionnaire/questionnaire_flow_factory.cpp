/*
 * Builds the questionnaire's pages by fetching services from the locator and handing them on as
 * streams and callbacks. The locator is read only while a builder runs; the callbacks capture
 * shared pointers to the services instead of the locator. Writes go through the small coroutines
 * at the top, which take those pointers by value, so a write that is under way keeps its services
 * even if the page closes meanwhile. The personal-data and anamnesis builders first make a view
 * model and then give it to the screen, while the start and end pages get their dependencies
 * directly.
 */
#include "app/ui/office/screens/patients/questionnaire/questionnaire_flow_factory.h"

#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/questionnaire/patient_signature_writer.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/salutation_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_entity_service_impl.h"
#include "app/ui/office/screens/patients/questionnaire/patient_anamnese_screen.h"
#include "app/ui/office/screens/patients/questionnaire/patient_form_overview_screen.h"
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_complete_screen.h"
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_screen.h"

namespace {

// A free coroutine instead of a coroutine lambda: a lambda's captures live in the closure, which
// may be destroyed during the await, whereas these parameters are held in the coroutine's own
// frame. The bool from updateFields goes back to the caller unjudged.
QCoro::Task<bool> updatePatientColumns(std::shared_ptr<UniversalEntityService> entities, qint64 patientId, Row fields)
{
    QCoro::Task<bool> writing = entities->updateFields<Patient>(patientId, std::move(fields));
    co_return co_await writing;
}

// Holds the office service in its frame until the id has been read, so the page's callback may go
// away in the meantime.
QCoro::Task<qint64> officeIdOf(std::shared_ptr<OfficeService> office)
{
    QCoro::Task<qint64> reading = office->getOfficeId();
    co_return co_await reading;
}

QCoro::Task<void> writeProposalRow(std::shared_ptr<UniversalEntityService> entities,
                                   std::shared_ptr<PatientSignatureDao> local, PatientSignature row)
{
    // Copied before the row is moved into the call below; reading row.signedAt among the same
    // arguments could find a row already moved from.
    const DateTime at = row.signedAt;
    QCoro::Task<std::vector<PatientSignature>> writing =
        writePatientSignatures(*entities, *local, {std::move(row)}, SignatureRowKind::proposal, at);
    // The call above received plain references to both services, and this frame's shared pointers
    // keep them valid until the await ends. The returned rows are dropped.
    co_await writing;
}

// The same pattern as updatePatientColumns, for one prescription found by its id.
QCoro::Task<bool> updatePrescriptionColumns(std::shared_ptr<UniversalEntityService> entities, qint64 id, Row fields)
{
    QCoro::Task<bool> writing = entities->updateFields<Prescription>(id, std::move(fields));
    co_return co_await writing;
}

QCoro::Task<void> addReferralRow(std::shared_ptr<UniversalEntityService> entities, PatientReferral referral)
{
    QCoro::Task<std::optional<PatientReferral>> adding = entities->add<PatientReferral>(std::move(referral));
    // A failed add shows as an empty optional. The callers' callback returns no value, so the
    // failure has to become an exception or it would pass for success.
    if (!co_await adding)
        throw StateError(QStringLiteral("the referral was not stored"));
}

} // namespace

QWidget* createPatientFormOverviewScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    // A null pointer means the route brought no arguments of this type; the page is then built
    // with default ones.
    const PatientFormOverviewRouteArgs* routeArgs = route.argsAs<PatientFormOverviewRouteArgs>();
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<PatientSignatureDao> signatures = locator.getShared<PatientSignatureDao>();
    const std::shared_ptr<SalutationService> salutation = locator.getShared<SalutationService>();
    // The signatures callback captures the shared DAO, because the page calls it later with a
    // patient id. The office and prescription services are used just once here, to obtain their
    // streams.
    PatientFormOverviewScreen::Dependencies dependencies{
        .gate = locator.getShared<QuestionnaireGate>(),
        .salutation = salutation,
        .officeDocuments = entities->observe<OfficeDocument>(),
        .signatures = [signatures](qint64 id) { return signatures->observeByPatient(id); },
        .treatments = entities->observe<Treatment>(),
        .office = locator.get<OfficeService>().observeOffice(),
        .prescriptions = locator.get<PrescriptionService>().observePrescriptionsWithDetails(),
        .updatePatient = [entities](qint64 id, Row fields) { return updatePatientColumns(entities, id, std::move(fields)); },
        .prompts = PatientFormOverviewScreen::Prompts::dialogs(salutation),
    };
    // No parent is passed, so whoever receives the pointer has to place the widget.
    return new PatientFormOverviewScreen(std::move(dependencies), routeArgs ? *routeArgs : PatientFormOverviewRouteArgs{});
}

QWidget* createPatientQuestionnaireScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const PatientQuestionnaireRouteArgs* routeArgs = route.argsAs<PatientQuestionnaireRouteArgs>();
    // A copy, because the arguments are needed twice: the patient goes to the view model and the
    // whole set to the screen.
    const PatientQuestionnaireRouteArgs args = routeArgs ? *routeArgs : PatientQuestionnaireRouteArgs{};
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<PatientSignatureDao> signatures = locator.getShared<PatientSignatureDao>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<SalutationService> salutation = locator.getShared<SalutationService>();
    const std::shared_ptr<ToastService> toasts = locator.getShared<ToastService>();
    // Clock and scheduler are not set here, so the view model runs on its defaults, the system
    // ones.
    PatientQuestionnaireViewModel::Dependencies dependencies{
        .toasts = toasts,
        .officeId = [office] { return officeIdOf(office); },
        .writeProposal = [entities, signatures](PatientSignature row) {
            return writeProposalRow(entities, signatures, std::move(row));
        },
        .addReferral = [entities](PatientReferral row) { return addReferralRow(entities, std::move(row)); },
        .therapists = entities->observe<Therapist>(),
        .office = office->observeOffice(),
        // A page of its own: its lookups end with it.
        .address = QuestionnaireAddressLookup::of(std::make_shared<AddressService>(locator.getShared<BackendClient>())),
    };
    // Without a patient in the arguments the view model starts from an empty PatientWithDetails,
    // so the pointer is never dereferenced when null.
    auto viewModel = std::make_shared<PatientQuestionnaireViewModel>(
        std::move(dependencies), args.patientWithDetails ? *args.patientWithDetails : PatientWithDetails{});
    // The confirmCancel callback owns a reference to the salutation service, which keeps the raw
    // pointer it passes on valid.
    PatientQuestionnaireScreen::Dependencies screen{
        .gate = locator.getShared<QuestionnaireGate>(),
        .salutation = salutation,
        .toasts = toasts,
        .confirmCancel = [salutation](QWidget* context) { return confirmQuestionnaireCancel(context, salutation.get()); },
    };
    return new PatientQuestionnaireScreen(std::move(viewModel), std::move(screen), args);
}

QWidget* createPatientAnamneseScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const PatientAnamneseRouteArgs* routeArgs = route.argsAs<PatientAnamneseRouteArgs>();
    const PatientAnamneseRouteArgs args = routeArgs ? *routeArgs : PatientAnamneseRouteArgs{};
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<PatientSignatureDao> signatures = locator.getShared<PatientSignatureDao>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<SalutationService> salutation = locator.getShared<SalutationService>();
    const std::shared_ptr<ToastService> toasts = locator.getShared<ToastService>();
    const std::shared_ptr<QuestionnaireGate> gate = locator.getShared<QuestionnaireGate>();
    // Anamnesis rows take the same path as the personal-data proposal, writeProposalRow, and so
    // are stored with the proposal kind. The mode callback from questionnaireModeOf shares
    // ownership of the gate.
    PatientAnamneseViewModel::Dependencies dependencies{
        .toasts = toasts,
        .officeId = [office] { return officeIdOf(office); },
        .writeRow = [entities, signatures](PatientSignature row) {
            return writeProposalRow(entities, signatures, std::move(row));
        },
        .updatePrescription = [entities](qint64 id, Row fields) {
            return updatePrescriptionColumns(entities, id, std::move(fields));
        },
        .forms = entities->observe<AnamnesisForm>(),
        .setQuestionnaireMode = questionnaireModeOf(gate),
    };
    // A registered clock replaces the default. Only its raw pointer is kept and the shared one
    // ends with this block, so the registration has to outlive the page.
    if (const auto clock = locator.getSharedIfRegistered<Clock>())
        dependencies.clock = clock.get();
    // Stays empty without an appointment type; otherwise it holds the type's database text, not
    // the enum.
    std::optional<QString> type;
    if (args.appointmentType)
        type = dbValue(*args.appointmentType);
    auto viewModel = std::make_shared<PatientAnamneseViewModel>(
        std::move(dependencies), args.patientWithDetails ? *args.patientWithDetails : PatientWithDetails{}, type,
        args.prescriptionId);
    // The lock callback asks the gate for its app lock when it runs and does nothing if there is
    // none.
    PatientAnamneseScreen::Dependencies screen{
        .salutation = salutation,
        .toasts = toasts,
        .lock = [gate] {
            if (gate && gate->appLock())
                gate->appLock()->lock();
        },
        .confirmCancel = [salutation](QWidget* context) { return confirmQuestionnaireCancel(context, salutation.get()); },
    };
    // As with the clock above, only a raw pointer is kept, so the registered scheduler must
    // outlive the screen.
    if (const auto scheduler = locator.getSharedIfRegistered<Scheduler>())
        screen.scheduler = scheduler.get();
    return new PatientAnamneseScreen(std::move(viewModel), std::move(screen), args);
}

// The route is left unnamed because this page takes no arguments from it.
QWidget* createPatientQuestionnaireCompleteScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    return new PatientQuestionnaireCompleteScreen({.gate = locator.getShared<QuestionnaireGate>(),
                                                   .salutation = locator.getShared<SalutationService>()});
}
