#include <memory>

#include "app/data/database/crypto/database_key_service.h"
#include "app/data/database/database_provider.h"
#include "app/data/database/daos/sync_state_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/sync/sync_state_service_impl.h"
#include "app/data/services/universal/universal_service_providers.h"
#include "app/ui/office/main/force_update/force_update_service_impl.h"
#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/shared/main/toast_service_impl.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/errors/errors.h"

// The registration order is fixed: an eager service may look up only what is registered above it, and a
// lazy one what exists by its first lookup. Each service is added at its place in the list below when it
// is built; the comments name the places still empty (E = created at once, L = created on first lookup).

void ServiceLocator::provideLogging()
{
    // The user-message channel comes first: every later service may report through it. (No snack-bar
    // service of a view-model library is registered before it: the view models here have none.)
    getIt().registerSingleton<ToastService>(std::make_shared<ToastServiceImpl>());
}

QCoro::Task<void> ServiceLocator::init(AppEnvironment environment)
{
    ServiceLocator& locator = getIt();
    if (!environment.backend)
        throw StateError(QStringLiteral("The backend client must be initialised before the services."));

    provideLogging();

    // The client the start-up initialised, for every service that talks to the backend.
    locator.registerSingleton<BackendClient>(environment.backend);

    // A second instance beside the one the version gate at start-up used.
    locator.registerSingleton<ForceUpdateService>(
        std::make_shared<ForceUpdateServiceImpl>(environment.backend, environment.installedVersion));

    locator.registerSingleton<DatabaseKeyService>(std::make_shared<DatabaseKeyService>(environment.secureStore));

    // ImportModeService (E).

    // The encrypted database and one data-access object per table — before every service that reads tables.
    // Named, not a temporary inside the co_await: g++ 12 destroys the members of an aggregate temporary
    // there once too often.
    const DatabaseLocation location{environment.databasesDirectory, environment.legacyDatabasePath};
    const std::shared_ptr<AppDatabase> database
        = co_await provideDatabase(locator.getShared<DatabaseKeyService>(), location);
    registerDatabaseServices(locator, database);

    // Ahead of its place among the sync services: the generic services are built with it.
    locator.registerSingleton<SyncStateService>(std::make_shared<SyncStateServiceImpl>(locator.getShared<SyncStateDao>()));

    // The generic per-table services — before every domain service.
    provideUniversalEntityService(locator);
    provideUniversalAssociationService(locator);
    provideUniversalOneToManyService(locator);
    // UniversalDetailsService (E).
    // AppLockService (E); AuditActorService (E, started before it is registered); AuditService (L).
    // OfficeService (E, with the OfficeDao) — before the first lookup of PublicConfigService (L, with the
    // OfficeService).
    locator.registerLazySingleton<TrackingService>([client = environment.backend, version = environment.installedVersion] {
        return std::make_shared<TrackingService>(client, version);
    });
    // SmallBusinessService, AdminFeedbackSeenService (L).
    // PainAreaService (E, with the ComplaintDao); ComplaintService (E); FeedbackService,
    // PrivacyConsentService (L).
    // PatientImageService, PatientService, TherapistService, LetterService, UserProfileService,
    // TherapistReassignmentService, AppointmentService, PrescriptionService (E).
    // BankTransactionService (E, with the generic entity service); BankApiDebugService, InvoicePdfService,
    // InvoiceNumberService, PdfFlattenService, InvoiceCancellationService (E).
    // The PDF services, each owning a new renderer of its own: PrescriptionAppointmentsPdfService,
    // DayPlanPdfService, GkvCoPaymentPdfService, GkvBackSidePdfService (no renderer),
    // FeeAgreementPdfService, PracticeDocumentPdfService; then LawyerExportService (E).
    // AvailabilityServiceGemini, AvailabilityService, AiInputLogService, HolidayService (E) — before
    // AppointmentSuggestionsService (E, with AvailabilityService and AvailabilityServiceGemini).
    // ConnectivityService (E); AppointmentFinderPreviewService (E, with HolidayService).
    // AddressService, DatevExportService, GkvStammdatenImportService, PatientImportService,
    // UnsubscribeImportService, CalendarImportService (with the generic entity service), GkvBillingService,
    // ScannerService, PrescriptionScanService (owning its recogniser, parser and helper), CardReaderService,
    // HelpAssistantService, CalendarPreferencesService, ReportDraftService, UnlockPinService,
    // DeviceRegistryService (L).
    // PermissionService (L; its dispose callback calls PermissionService::dispose on reset()).
    // CalendarConnectionService (L).
    // (SyncStateService is registered above, before the generic services.) SyncProgressService (E, not
    // syncing, 0 of 0 steps, "Synchronisiere Daten"); SubscriptionService (E, the sync orchestrator, which
    // starts its sub-services).
    // WaitlistMatchingService (E, owning an AvailabilityService of its own).
    // PublicDataService, BookingService, BookingDraftService (empty list), OfficeContextService,
    // SalutationService (informal at first), SignatureVerificationService (L).

    // Always the last registration.
    locator.registerSingleton<DetailNavigationManager>(std::make_shared<DetailNavigationManager>());
}
