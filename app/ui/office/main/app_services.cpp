#include "app/ui/office/main/app_services.h"

#include <memory>

#include "app/data/crypto/database_key_service.h"
#include "app/data/services/mail/mail_job_runner.h"
#include "app/data/services/mail/practice_mail_delivery.h"
#include "app/data/services/mail/practice_mail_settings.h"
#include "app/data/services/mail/queued_mail_sender.h"
#include "app/data/database/daos/office_dao.h"
#include "app/data/database/daos/patient_image_dao.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/database/daos/sent_email_dao.h"
#include "app/data/database/daos/sync_state_dao.h"
#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/database/provider/database_provider.h"
#include "app/data/di/app_environment.h"
#include "app/ui/office/main/database_services.h"
#include "app/data/di/service_locator.h"
#include "app/data/billing/billing_service_registration.h"
#include "app/data/documents/day_plan_pdf/day_plan_pdf_service.h"
#include "app/data/documents/fee_agreement_pdf/fee_agreement_pdf_service.h"
#include "app/data/documents/gkv_back_side_pdf/gkv_back_side_pdf_service.h"
#include "app/data/documents/gkv_co_payment_pdf/gkv_co_payment_pdf_service.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/documents/lawyer_export/lawyer_export_service.h"
#include "app/data/documents/pdf/pdf_output.h"
#include "app/data/documents/pdf_flatten_service.h"
#include "app/data/documents/practice_document_pdf/practice_document_pdf_service.h"
#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_service.h"
#include "app/data/services/appointments/report_draft_service.h"
#include "app/data/services/access/access_services_registration.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/audit/audit_actor_service.h"
#include "app/data/services/audit/audit_service.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/communication/avatar_generator_service.h"
#include "app/data/services/communication/help_assistant_service.h"
#include "app/data/services/communication/unsubscribe_import_service.h"
#include "app/data/services/complaints/complaint_services_registration.h"
#include "app/data/services/device/device_registry_service.h"
#include "app/data/services/appointmentfinder/scheduling_registration.h"
#include "app/data/services/appointments/calendar_registration.h"
#include "app/data/services/devices/card_reader_registration.h"
#include "app/data/services/devices/scanner_service.h"
#include "app/data/services/office/office_image_uploader.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/office/office_service_impl.h"
#include "app/data/services/patients/import/patient_import_service_provider.h"
#include "app/data/services/patients/patient_services_registration.h"
#include "app/data/services/patients/salutation_service.h"
#include "app/data/services/prescriptions/prescription_services_registration.h"
#include "app/data/services/prescriptions/scan/prescription_scan_registration.h"
#include "app/data/services/questionnaire/signature_verification_service.h"
#include "app/data/services/communication/communication_flags.h"
#include "app/data/services/onboarding/onboarding_flags.h"
#include "app/data/services/onboarding/onboarding_services_registration.h"
#include "app/data/services/storage/storage_object_urls.h"
#include "app/data/services/sync/connectivity_service_impl.h"
#include "app/data/services/sync/import_mode_service_impl.h"
#include "app/data/services/sync/subscription_service_service_impl.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/data/services/sync/sync_state_service_impl.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/data/services/universal/universal_service_providers.h"
#include "app/data/services/waitlist/waitlist_registration.h"
#include "app/ui/office/main/force_update/force_update_service_impl.h"
#include "app/ui/office/main/logout_utils.h"
#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/office/screens/appointments/appointment_screens_registration.h"
#include "app/ui/office/screens/shared/calendar_session.h"
#include "app/ui/office/screens/onboarding/onboarding_screen_registration.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_gate.h"
#include "app/ui/office/screens/profile/profile_registration.h"
#include "app/ui/office/session/session_actions.h"
#include "app/ui/shared/main/dialog_parent.h"
#include "app/ui/shared/main/file_dialog_image_picker.h"
#include "app/ui/shared/main/public_config_service.h"
#include "app/ui/shared/main/shell_services_registration.h"
#include "app/ui/shared/main/toast_service_impl.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "app/ui/shared/views/pdf/qt_pdf_output.h"
#include "backend/function_registry.h"
#include "platform/backend/server_function_host.h"
#include "platform/connectivity/network_information_probe.h"
#include "platform/errors/errors.h"
#include "platform/prefs/preferences.h"

// The registration order is fixed: an eager service may look up only what is registered above it, and a
// lazy one what exists by its first lookup. Each service is added at its place in the list below when it
// is built; the comments name the places still empty (E = created at once, L = created on first lookup).

ServiceLocator& getIt()
{
    // Never destroyed: services may hold Qt objects that must not outlive the application object, and
    // process exit needs no orderly teardown of them.
    static ServiceLocator* const locator = new ServiceLocator;
    return *locator;
}

void provideLogging(ServiceLocator& locator)
{
    // The user-message channel comes first: every later service may report through it. (No snack-bar
    // service of a view-model library is registered before it: the view models here have none.)
    locator.registerSingleton<ToastService>(std::make_shared<ToastServiceImpl>());
}

QCoro::Task<void> registerAppServices(ServiceLocator& locator, AppEnvironment environment)
{
    if (!environment.backend)
        throw StateError(QStringLiteral("The backend client must be initialised before the services."));
    if (!environment.preferences)
        throw StateError(QStringLiteral("The preferences must be opened before the services."));
    Clock& clock = *environment.clock;
    Scheduler& scheduler = *environment.scheduler;

    provideLogging(locator);

    // The one time source of the process; screens' factories hand it to their view models, so a test's fake
    // clock reaches every rule that depends on "now". Not owned: the environment outlives the locator.
    locator.registerSingleton<Clock>(std::shared_ptr<Clock>(&clock, [](Clock*) {}));
    locator.registerSingleton<Scheduler>(std::shared_ptr<Scheduler>(&scheduler, [](Scheduler*) {}));

    // The client the start-up initialised, for every service that talks to the backend; stored image URLs
    // resolve through it until the services are set up again.
    bindStorageUrlClient(environment.backend);
    locator.registerSingleton<BackendClient>(environment.backend,
                                             [](BackendClient&) { bindStorageUrlClient(nullptr); });

    // The preferences the start-up opened, for the screens that keep per-device choices.
    locator.registerSingleton<Preferences>(environment.preferences);

    // On a practice server every device prepares its mails; the ones holding the mail server's password send
    // what is queued (the embedded backend keeps the device's own mail settings: initBackendClient). Behind
    // the practice server process the server prepares and sends; the device asks it to send what waits.
    if (ServerFunctionHost* host = functionHostOf(*environment.backend); host && host->sharesPractice()) {
        auto password = DeviceMailPassword::fromPreferences(environment.preferences.get(), environment.secureStore);
        registerPracticeMailFunctions(*host, password);
        locator.registerSingleton<QueuedMailSender>(std::make_shared<QueuedMailSender>(environment.backend, password));
        locator.registerSingleton<PracticeMailSettingsService>(std::make_shared<PracticeMailSettingsService>(environment.backend));
    } else if (!host) {
        locator.registerSingleton<QueuedMailSender>(std::make_shared<QueuedMailSender>(environment.backend, nullptr));
        locator.registerSingleton<PracticeMailSettingsService>(
            std::make_shared<PracticeMailSettingsService>(environment.backend, PracticeMailSettingsService::Sender::PracticeServer));
    }

    // The practice's reminders and greetings, from the running program (the main scaffold starts it once
    // signed in); where the backend cannot send mails, its answer says why.
    locator.registerSingleton<MailJobRunner>(std::make_shared<MailJobRunner>(environment.backend, scheduler));

    // A second instance beside the one the version gate at start-up used.
    locator.registerSingleton<ForceUpdateService>(
        std::make_shared<ForceUpdateServiceImpl>(environment.backend, environment.installedVersion));

    locator.registerSingleton<DatabaseKeyService>(std::make_shared<DatabaseKeyService>(environment.secureStore));

    locator.registerSingleton<ImportModeService>(std::make_shared<ImportModeServiceImpl>(environment.backend, clock, scheduler));

    // The encrypted database and one data-access object per table — before every service that reads tables.
    // Named, not a temporary inside the co_await: g++ 12 destroys the members of an aggregate temporary
    // there once too often.
    const DatabaseLocation location{environment.databasesDirectory, environment.legacyDatabasePath};
    const std::shared_ptr<AppDatabase> database
        = co_await provideDatabase(locator.getShared<DatabaseKeyService>(), location);
    registerDatabaseServices(locator, database, clock);

    // Ahead of its place among the sync services: the generic services are built with it.
    locator.registerSingleton<SyncStateService>(std::make_shared<SyncStateServiceImpl>(locator.getShared<SyncStateDao>()));

    // The generic per-table services — before every domain service.
    provideUniversalEntityService(locator, clock, scheduler);
    provideUniversalAssociationService(locator, clock, scheduler);
    provideUniversalOneToManyService(locator, clock, scheduler);
    const auto details = std::make_shared<UniversalDetailsService>(scheduler);
    locator.registerSingleton<UniversalDetailsService>(details);
    // The public configuration is registered further down (lazily); read when the lock state is computed.
    const std::shared_ptr<AppLockServiceImpl> appLock = registerAppLockService(locator, clock, scheduler, [&locator] {
        return locator.isRegistered<PublicConfigService>() && locator.get<PublicConfigService>().isTestPractice();
    });
    // Started first, so that the very first request already names who is at the device.
    const auto auditActor = std::make_shared<AuditActorService>(environment.backend, appLock);
    auditActor->start();
    locator.registerSingleton<AuditActorService>(auditActor);
    locator.registerLazySingleton<QuestionnaireGate>([&locator] {
        return std::make_shared<QuestionnaireGate>(QuestionnaireGate::Dependencies{
            .appLock = locator.getSharedIfRegistered<AppLockService>(),
            .preferences = locator.getShared<Preferences>(),
            .toasts = locator.getShared<ToastService>(),
        });
    });
    locator.registerLazySingleton<AuditService>([client = environment.backend, clock = environment.clock] {
        return std::make_shared<AuditService>(client, *clock);
    });
    OfficeServiceImpl::Dependencies officeDependencies;
    officeDependencies.client = environment.backend;
    officeDependencies.officeDao = locator.getShared<OfficeDao>();
    officeDependencies.userProfileDao = locator.getShared<UserProfileDao>();
    officeDependencies.entities = locator.getShared<UniversalEntityService>();
    officeDependencies.imagePicker = std::make_shared<FileDialogImagePicker>();
    const auto office = std::make_shared<OfficeServiceImpl>(std::move(officeDependencies), clock, scheduler);
    locator.registerSingleton<OfficeService>(office);
    // Link writes need the practice id, and the practice service comes after the generic services.
    locator.get<UniversalAssociationService>().setOfficeIdSource([office] { return office->getOfficeId(); });
    registerPublicConfigService(locator);
    locator.registerLazySingleton<TrackingService>([client = environment.backend, version = environment.installedVersion] {
        return std::make_shared<TrackingService>(client, version);
    });
    registerSmallBusinessService(locator, clock);
    registerAdminFeedbackSeenService(locator);
    registerComplaintService(locator, clock);
    registerPainAreaService(locator);
    registerFeedbackAndConsentServices(locator, environment.preferences);
    // Made here for the media service; registered at its own place below.
    const auto pdfFlatten = std::make_shared<PdfFlattenService>(environment.backend);
    locator.registerSingleton<PatientImageService>(std::make_shared<PatientImageServiceImpl>(
        environment.backend, locator.getShared<PatientImageDao>(), office, pdfFlatten, clock));
    registerPatientService(locator, clock);
    registerCalendarGlobals(locator, clock);
    registerCommunicationFlags(locator);
    registerCalendarSession(locator, scheduler);
    registerTherapistService(locator, std::make_shared<OfficeImageUploader>(environment.backend, office,
                                                                            std::make_shared<FileDialogImagePicker>()));
    // LetterService (E).
    registerUserProfileService(locator, environment.backend, office);
    registerAppointmentService(locator, clock, practiceDocumentVersionFor);
    registerTherapistReassignmentService(locator, clock);
    registerPrescriptionService(locator);
    registerSlotBooking(locator, clock);
    registerNewAppointmentsMail(locator);
    registerBankServices(locator);
    // InvoicePdfService (E) follows the PdfOutput it is given.
    registerInvoiceNumberService(locator);
    locator.registerSingleton<PdfFlattenService>(pdfFlatten);
    // Where every document is printed, shared or saved; the document services get it through their
    // constructors.
    locator.registerSingleton<PdfOutput>(std::make_shared<QtPdfOutput>(QtPdfOutput::Dependencies{
        .toasts = locator.getShared<ToastService>(),
        .context = [] { return DialogParent::global().current(); },
    }));
    locator.registerSingleton<InvoicePdfService>(
        std::make_shared<InvoicePdfServiceImpl>(environment.backend, locator.getShared<PdfOutput>(), clock));
    registerInvoiceCancellationService(locator, clock);
    // The PDF services, each owning a new renderer of its own: PrescriptionAppointmentsPdfService (E),
    // DayPlanPdfService, GkvCoPaymentPdfService, GkvBackSidePdfService (no renderer) (E),
    // FeeAgreementPdfService, PracticeDocumentPdfService; then LawyerExportService (E).
    // The printed patient documents print through the program's output and file into the patient's
    // documents; a failed filing is told over the current page.
    const PrintedDocumentArchive::Dependencies printedArchive{
        .output = locator.getShared<PdfOutput>(),
        .images = locator.getShared<PatientImageService>(),
        .toasts = locator.getShared<ToastService>(),
        .context = [] { return DialogParent::global().current(); },
    };
    locator.registerSingleton<PrescriptionAppointmentsPdfService>(
        std::make_shared<PrescriptionAppointmentsPdfServiceImpl>(office, environment.backend, printedArchive, clock));
    locator.registerSingleton<DayPlanPdfService>(std::make_shared<DayPlanPdfServiceImpl>(
        office, environment.backend, locator.getShared<PdfOutput>(), clock));
    // The salutation service is made on first use, after this one; it is asked only when a letter is built.
    locator.registerSingleton<GkvCoPaymentPdfService>(std::make_shared<GkvCoPaymentPdfServiceImpl>(
        GkvCoPaymentPdfServiceImpl::Dependencies{
            .office = office,
            .client = environment.backend,
            .archive = printedArchive,
            .pickSalutation =
                [&locator](const QString& informal, const QString& formal) {
                    return locator.get<SalutationService>().pick(informal, formal);
                }},
        clock));
    locator.registerSingleton<GkvBackSidePdfService>(
        std::make_shared<GkvBackSidePdfServiceImpl>(office, environment.backend, printedArchive, clock));
    locator.registerSingleton<FeeAgreementPdfService>(std::make_shared<FeeAgreementPdfServiceImpl>(
        office, environment.backend, locator.getShared<PatientImageService>()));
    locator.registerSingleton<PracticeDocumentPdfService>(std::make_shared<PracticeDocumentPdfServiceImpl>(
        environment.backend, locator.getShared<PatientImageService>()));
    locator.registerSingleton<LawyerExportService>(std::make_shared<LawyerExportService>(LawyerExportService::Dependencies{
        .office = office,
        .entities = locator.getShared<UniversalEntityService>(),
        .prescriptions = locator.getShared<PrescriptionService>(),
        .sentEmails = locator.getShared<SentEmailDao>(),
        .signatures = locator.getShared<PatientSignatureDao>(),
        .invoicePdfs = locator.getShared<InvoicePdfService>(),
        .client = environment.backend,
    }));
    registerAvailabilityServices(locator, environment.backend, clock, scheduler);
    locator.registerSingleton<AiInputLogService>(std::make_shared<AiInputLogService>(environment.backend, office));
    locator.registerSingleton<AvatarGeneratorService>(std::make_shared<AvatarGeneratorService>(environment.backend));
    locator.registerLazySingleton<SignatureVerificationService>(
        [client = environment.backend] { return std::make_shared<SignatureVerificationServiceImpl>(client); });
    registerHolidayService(locator);
    registerAppointmentSuggestionsService(locator);
    locator.registerSingleton<ConnectivityService>(
        std::make_shared<ConnectivityServiceImpl>(std::make_shared<NetworkInformationProbe>(), scheduler,
                                                  AppLifecycle::instance(), environment.backend->reachabilityChanges()));
    if (const auto toasts = std::dynamic_pointer_cast<ToastServiceImpl>(locator.getShared<ToastService>()))
        toasts->setServerUnreachable([backend = std::weak_ptr<BackendClient>(environment.backend)] {
            const std::shared_ptr<BackendClient> client = backend.lock();
            return client && client->serverUnreachable();
        });
    registerAppointmentFinderPreviewService(locator, clock);
    registerAddressService(locator, scheduler);
    registerDatevExportService(locator, clock);
    registerGkvStammdatenImportService(locator);
    providePatientImportService(locator, clock);
    registerUnsubscribeImportService(locator);
    registerCalendarImportService(locator, clock);
    registerGkvBillingService(locator, clock);
    locator.registerLazySingleton<ScannerService>(
        [messenger = environment.messenger] { return std::make_shared<ScannerService>(messenger); });
    registerPrescriptionScanService(locator, environment.backend, environment.messenger, clock);
    registerCardReaderService(locator, environment.messenger);
    locator.registerLazySingleton<HelpAssistantService>([&locator, client = environment.backend] {
        // Both backends of this program answer the assistant with "not available": known before the first call.
        const bool absent = unavailableFunctionMessage(HelpAssistantService::kDefaultFunction).has_value();
        return std::make_shared<HelpAssistantService>(
            client,
            [&locator] {
                return locator.isRegistered<SalutationService>()
                    && locator.get<SalutationService>().current() == Salutation::formal;
            },
            absent);
    });
    registerCalendarPreferencesService(locator, environment.preferences);
    locator.registerLazySingleton<ReportDraftService>(
        [preferences = environment.preferences] { return std::make_shared<ReportDraftService>(preferences); });
    registerUnlockPinService(locator);
    locator.registerSingleton<SessionActions>(std::make_shared<SessionActions>(
        SessionActions{.signOut = [](SignOutScope scope) { return logoutSupabase(scope); }}));
    locator.registerLazySingleton<DeviceRegistryService>(
        [client = environment.backend, preferences = environment.preferences, office, clock = environment.clock,
         scheduler = environment.scheduler] {
            return DeviceRegistryService::create(client, preferences, office, deviceRegistryEnvironment(), *clock,
                                                 *scheduler);
        });
    registerPermissionService(locator);
    registerCalendarConnectionService(locator);
    // (SyncStateService is registered above, before the generic services.)
    locator.registerSingleton<SyncProgressService>(std::make_shared<SyncProgressService>());
    // The sync orchestrator opens the table channels and the connectivity watch as it is made.
    SubscriptionServiceServiceImpl::Dependencies syncDependencies;
    syncDependencies.client = environment.backend;
    syncDependencies.database = database;
    syncDependencies.syncState = locator.getShared<SyncStateService>();
    syncDependencies.progress = locator.getShared<SyncProgressService>();
    syncDependencies.importMode = locator.getShared<ImportModeService>();
    syncDependencies.connectivity = locator.getShared<ConnectivityService>();
    syncDependencies.office = office;
    syncDependencies.entities = locator.getShared<UniversalEntityService>();
    syncDependencies.links = locator.getShared<UniversalAssociationService>();
    syncDependencies.children = locator.getShared<UniversalOneToManyService>();
    syncDependencies.details = details;
    syncDependencies.showPartialLoadMessage = warningOnCurrentPage(locator.getShared<ToastService>());
    locator.registerSingleton<SubscriptionService>(
        std::make_shared<SubscriptionServiceServiceImpl>(std::move(syncDependencies), clock, scheduler));
    registerWaitlistMatchingService(locator, clock, scheduler);
    registerPublicDataService(locator);
    // BookingService, BookingDraftService (empty list).
    registerOfficeContextService(locator);
    registerSalutationService(locator);
    // SignatureVerificationService (L).
    registerOnboardingFlags(locator);
    registerOnboardingServices(
        locator, clock,
        [&locator](const QString& event, Row properties) {
            locator.get<TrackingService>().track(event, std::move(properties));
        },
        practiceDocumentVersionFor);
    registerOnboardingScreen(locator);

    // Always the last registration.
    locator.registerSingleton<DetailNavigationManager>(std::make_shared<DetailNavigationManager>());
}

QCoro::Task<void> initServiceLocator(AppEnvironment environment)
{
    co_await registerAppServices(getIt(), std::move(environment));
    co_await getIt().allReady();
}
