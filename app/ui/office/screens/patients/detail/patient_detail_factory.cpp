/*
 * Wires up the patient detail page by turning the locator's services into the streams and
 * callbacks that the view model and the screen work with. createPatientDetailScreen starts from a
 * route, gathers the screen's services, has createPatientDetailViewModel build the model and joins
 * the two. The coroutine helpers take their service as a shared pointer by value, so an operation
 * under way keeps it alive. Some callbacks hold the locator by reference or one of its objects by
 * raw pointer, so the locator and those objects must outlive the page.
 */
#include "app/ui/office/screens/patients/detail/patient_detail_factory.h"

#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/database/daos/therapist_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/audit/audit_actor_service.h"
#include "app/data/services/complaints/complaint_service.h"
#include "app/data/services/complaints/pain_area_service.h"
#include "app/data/services/devices/card_reader_service.h"
#include "app/data/services/devices/scanner_service.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/prescriptions/scan/patient_scanner_helper.h"
#include "app/data/services/prescriptions/scan/scan_orientation_helper.h"
#include "app/ui/office/screens/shared/capture/system_capture.h"
#include "app/ui/shared/main/file_dialog_file_picker.h"
#include "app/ui/shared/main/file_dialog_image_picker.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/prefs/preferences.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/communication/communication_screens_registration.h"
#include "app/ui/office/screens/shared/planner_entry.h"
#include "app/ui/office/screens/shared/history/history_factory.h"
#include "app/ui/office/screens/shared/history/history_section.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/detail/sendmessage/send_message_registration.h"
#include "platform/async/detach.h"
#include "app/data/services/notify/toast_service.h"
#include <QPointer>
#include "platform/backend/backend_client.h"
#include "platform/reactive/first.h"

namespace {

// The work sits in a free coroutine because parameters taken by value move into the coroutine's
// frame, whereas the captures of a coroutine lambda stay in the lambda object and would be lost
// with it. The same holds for the helpers below that the callbacks start.
QCoro::Task<qint64> officeIdOf(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOfficeId();
}

// Whatever insertOrUpdate yields is dropped, so a caller learns only that the write has ended or
// that it threw.
QCoro::Task<void> storePatient(std::shared_ptr<PatientDao> dao, Patient patient)
{
    co_await dao->insertOrUpdate(std::move(patient));
}

QCoro::Task<void> storeSignature(std::shared_ptr<PatientSignatureDao> dao, PatientSignature signature)
{
    co_await dao->insertOrUpdate(std::move(signature));
}

QCoro::Task<std::vector<Therapist>> storedTherapists(std::shared_ptr<TherapistDao> dao)
{
    co_return co_await dao->getAll();
}

// Takes one emission of the treatment stream as the list. An error in the stream reaches the
// caller, unlike in firstRowsOrEmpty.
QCoro::Task<std::vector<Treatment>> firstTreatments(std::shared_ptr<UniversalEntityService> entities)
{
    co_return co_await first(entities->observe<Treatment>());
}

// Sets only the treatments and the links; the other planner dependencies keep their defaults. The
// result is the prescription as ensurePrescriptionTreatments returns it.
QCoro::Task<PrescriptionWithDetails> completeTreatments(std::shared_ptr<UniversalEntityService> entities,
                                                       std::shared_ptr<UniversalAssociationService> links,
                                                       QWidget* context, PrescriptionWithDetails prescription)
{
    PlannerEntryDependencies planner;
    planner.treatments = [entities] { return firstTreatments(entities); };
    planner.links = std::move(links);
    co_return co_await ensurePrescriptionTreatments(context, std::move(prescription), std::move(planner));
}

// Turns an error in the stream into an empty list, so the caller cannot tell a failed load from
// one without rows.
template<class T>
QCoro::Task<std::vector<T>> firstRowsOrEmpty(Stream<std::vector<T>> stream)
{
    try {
        co_return co_await first(std::move(stream));
    } catch (...) {
    }
    co_return {};
}

QCoro::Task<void> openPlannerFor(PlannerEntryDependencies entry, PatientWithDetails patient, QPointer<QWidget> context)
{
    // The QPointer becomes null when the widget is destroyed, so a request whose page has gone
    // opens nothing. It is tested before the raw pointer is handed on.
    if (!context)
        co_return;
    // Set ahead of the call, so the source is in place by the time the planner opens.
    setPlannerEntrySource(QStringLiteral("patient"));
    // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
    TerminplannerOptions options;
    QCoro::Task<void> opening = openTerminplannerForPatient(std::move(patient), context.data(), std::move(options),
                                                            std::move(entry));
    co_await opening;
}

// The helper is a parameter by value, so it lives until the scan has answered, even if the
// callback that started it is gone. correctMirroringWith does the same for its helper.
QCoro::Task<AiScanMap> scanIdDocument(std::shared_ptr<PatientScannerHelper> helper, QByteArray bytes)
{
    co_return co_await helper->scanPatientId(std::move(bytes));
}

QCoro::Task<FlippedImage> correctMirroringWith(std::shared_ptr<ScanOrientationHelper> helper, QByteArray bytes)
{
    co_return co_await helper->correctMirroring(std::move(bytes));
}

} // namespace

// Builds the model with everything it needs from outside, so it never sees the locator. Services
// the page can do without are fetched with getSharedIfRegistered or behind an isRegistered test,
// the others outright. Streams that belong to one patient are passed as functions of the id, those
// over whole tables as ready streams.
std::shared_ptr<PatientDetailViewModel> createPatientDetailViewModel(ServiceLocator& locator,
                                                                     const PatientDetailRouteArgs& args)
{
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<UniversalAssociationService> links = locator.getShared<UniversalAssociationService>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<AppointmentService> appointments = locator.getShared<AppointmentService>();
    const std::shared_ptr<PainAreaService> painAreas = locator.getShared<PainAreaService>();
    const std::shared_ptr<ComplaintService> complaints = locator.getShared<ComplaintService>();
    const std::shared_ptr<PatientSignatureDao> signatures = locator.getShared<PatientSignatureDao>();
    const std::shared_ptr<PatientDao> patientDao = locator.getShared<PatientDao>();
    const std::shared_ptr<TherapistDao> therapistDao = locator.getShared<TherapistDao>();
    // Designated initialisers must follow the order in which Dependencies declares its members, so
    // a new entry has to go in at the matching place.
    PatientDetailViewModel::Dependencies dependencies{
        .toasts = locator.getShared<ToastService>(),
        .entities = entities,
        .client = locator.getShared<BackendClient>(),
        .patients = locator.getShared<PatientService>(),
        .address = locator.getShared<AddressService>(),
        .prompts = kitPatientDetailPrompts(),
        .officeId = [office] { return officeIdOf(office); },
        .storePatientLocally = [patientDao](Patient patient) { return storePatient(patientDao, std::move(patient)); },
        .storeSignatureLocally = [signatures](PatientSignature row) { return storeSignature(signatures, std::move(row)); },
        .localTherapists = [therapistDao] { return storedTherapists(therapistDao); },
        .prescriptions = locator.get<PrescriptionService>().observePrescriptionsWithDetails(),
        .invoices = entities->observe<Invoice>(),
        .sentEmails = entities->observe<SentEmail>(),
        .referrals = entities->observe<PatientReferral>(),
        .officeDocuments = entities->observe<OfficeDocument>(),
        .anamnesisForms = entities->observe<AnamnesisForm>(),
        .therapists = entities->observe<Therapist>(),
        .patientRows = entities->observe<Patient>(),
        .appointments = [appointments](qint64 id) { return appointments->observeAppointmentsForPatient(id); },
        .painAreas = [painAreas](qint64 id) { return painAreas->observePainAreasForPatient(id); },
        .complaints = [complaints](qint64 id) { return complaints->observeForPatient(id); },
        .signatures = [signatures](qint64 id) { return signatures->observeByPatient(id); },
        .pendingProposals = [signatures](qint64 id) { return signatures->observePendingProposals(id); },
        .pendingComplaintProposals = [signatures](qint64 id) { return signatures->observePendingComplaintProposals(id); },
        .permissions = locator.get<PermissionService>().observe(),
        .appLock = locator.get<AppLockService>().observeState(),
        .office = office->observeOffice(),
        // The identity-document prefill arrives with the capture road; until then the scan's data is kept only
        // for its prescription part.
        .prefillFromIdScanData = {},
        .ensureTreatments = [entities, links](QWidget* context, PrescriptionWithDetails prescription) {
            // Copies of both shared pointers go into the coroutine, which therefore does not
            // depend on this lambda staying alive.
            return completeTreatments(entities, links, context, std::move(prescription));
        },
        .navigate =
            [](QWidget* context, PageRouteInfo route) {
                // Without a router around the context nothing happens. Otherwise the push runs
                // detached, and nobody waits for the page to close.
                if (AppRouter* router = AppRouter::of(context))
                    detach(router->push(std::move(route)));
            },
        .images = locator.getSharedIfRegistered<PatientImageService>(),
        .filePicker = locator.isRegistered<FilePicker>() ? locator.getShared<FilePicker>()
                                                              : std::make_shared<FileDialogFilePicker>(),
        .imagePicker = std::make_shared<FileDialogImagePicker>(),
        .cardReader = locator.getSharedIfRegistered<CardReaderService>(),
        .scanPatientId = [helper = std::make_shared<PatientScannerHelper>(locator.getShared<BackendClient>())](
                             QByteArray bytes) { return scanIdDocument(helper, std::move(bytes)); },
        .track = {},
        .complaintService = complaints,
        .auditActor = locator.getSharedIfRegistered<AuditActorService>(),
    };
    // Without a tracking service track stays empty, and processPatientIdImage tests for that
    // before it calls it.
    if (locator.isRegistered<TrackingService>()) {
        // Only a raw pointer is captured, so the locator has to keep the tracking service for as
        // long as the view model may report events.
        TrackingService* tracking = &locator.get<TrackingService>();
        dependencies.track = [tracking](QString event, Row properties) { tracking->track(event, std::move(properties)); };
    }
    // The patient is copied out of the route's arguments, so the view model does not depend on how
    // long those live. A route without one gives an empty optional.
    PatientDetailViewModel::Arguments arguments{
        .patient = args.patientWithDetails ? std::optional<PatientWithDetails>(*args.patientWithDetails) : std::nullopt,
        .focusPhone = args.focusPhone,
        .initialSearchName = args.initialSearchName,
        .prefilledScanData = args.prefilledScanData,
    };
    return std::make_shared<PatientDetailViewModel>(std::move(dependencies), std::move(arguments));
}

// Builds the page for a route. The services are filled step by step and moved into the screen at
// the end, so whatever the screen is to receive must be set before that.
QWidget* createPatientDetailScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const PatientDetailRouteArgs* routeArgs = route.argsAs<PatientDetailRouteArgs>();
    // A route without arguments of this type is treated like one with default arguments.
    const PatientDetailRouteArgs args = routeArgs ? *routeArgs : PatientDetailRouteArgs{};
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    // The three streams are fetched once and captured by the loaders below. Each call of a loader
    // takes the first list from its copy, and an error comes out as an empty list.
    const Stream<std::vector<PrescriptionWithDetails>> prescriptions
        = locator.get<PrescriptionService>().observePrescriptionsWithDetails();
    const Stream<std::vector<Invoice>> invoices = entities->observe<Invoice>();
    const Stream<std::vector<Treatment>> treatments = entities->observe<Treatment>();
    PlannerEntryDependencies planner;
    planner.prescriptions = [prescriptions] { return firstRowsOrEmpty(prescriptions); };
    planner.invoices = [invoices] { return firstRowsOrEmpty(invoices); };
    planner.treatments = [treatments] { return firstRowsOrEmpty(treatments); };
    planner.links = locator.getSharedIfRegistered<UniversalAssociationService>();

    patient_detail::PatientDetailScreen::Services services;
    services.toasts = locator.getShared<ToastService>();
    services.openPlanner = [planner](QWidget* context, PatientWithDetails patient) {
        // Runs detached, so the context is wrapped in a QPointer that notices if the widget goes
        // away.
        detach(openPlannerFor(planner, std::move(patient), QPointer<QWidget>(context)));
    };
    services.pushPage = [](QWidget* context, QString name, std::function<QWidget*()> build) {
        detach(pushPage(context, std::move(name), std::move(build)));
    };
    // The locator is captured by reference here and in sendMessage, and both callbacks may run at
    // any time while the screen exists.
    services.sentEmailDetail = [&locator](const SentEmail& email, const SentEmailRecipientInfo& recipient) {
        // The one recipient serves twice: its name becomes the patient name, and it is the only
        // entry in the list of recipients.
        return createSentEmailDetailScreen(locator, {.email = email, .patientName = recipient.name, .recipients = {recipient}});
    };
    services.sendMessage = [&locator](const Patient& patient) { return createSendMessageScreen(locator, patient); };
    services.openTherapist = [](QWidget* context, qint64 therapistId) {
        detach(openTherapistDetailById(context, therapistId));
    };
    // The page the history dialog opens over; set once the screen exists.
    const auto page = std::make_shared<QPointer<QWidget>>();
    if (const auto permissions = locator.getSharedIfRegistered<PermissionService>()) {
        // Asked once while the page is built, so a later change of rights does not reach this
        // page. Without a permission service canViewHistory keeps its default and openHistory
        // stays empty.
        services.canViewHistory = permissions->can(OfficePermission::viewHistory);
        if (services.canViewHistory) {
            services.openHistory = [page, history = historySectionDependencies(locator)](const QString& tableName,
                                                                                          qint64 recordId) {
                // The pointer is null until the screen has been stored in it and again after the
                // screen is destroyed; in both cases no dialog opens.
                if (*page)
                    detach(showRecordHistoryDialog(page->data(), history, recordId, tableName));
            };
        }
    }
    if (const auto clock = locator.getSharedIfRegistered<Clock>()) {
        // A raw pointer is all that is kept, and the shared one ends with this block, so the clock
        // must be held elsewhere for the life of the screen. The scheduler below is treated the
        // same way.
        services.clock = clock.get();
        planner.clock = clock.get();
    }
    if (const auto scheduler = locator.getSharedIfRegistered<Scheduler>())
        services.scheduler = scheduler.get();
    if (const auto cameras = locator.getSharedIfRegistered<CameraViewSource>())
        services.cameraViews = cameras->views;
    // Uses services.toasts, which therefore has to be set further up.
    services.scanner.capture = systemCaptureDependencies(locator, services.toasts);
    // The lambda owns the helper, and each call passes a further share to the coroutine, so a
    // correction under way survives the lambda.
    services.scanner.correctMirroring = [helper = std::make_shared<ScanOrientationHelper>(locator.getShared<BackendClient>())](
                                            QByteArray bytes) { return correctMirroringWith(helper, std::move(bytes)); };
    // services is moved away here and must not be used afterwards. Storing the screen in page
    // right after this gives the history callback the widget it opens over.
    auto* screen = new patient_detail::PatientDetailScreen(createPatientDetailViewModel(locator, args), std::move(services));
    *page = screen;
    // No parent was given to the screen here, so the caller has to take it over.
    return screen;
}
