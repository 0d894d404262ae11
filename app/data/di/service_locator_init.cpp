#include <memory>

#include "app/data/database/crypto/database_key_service.h"
#include "app/data/di/service_locator.h"
#include "app/ui/shared/main/toast_service_impl.h"
#include "platform/secure/keychain_secure_store.h"

// The registration order is fixed: an eager service may look up only what is registered above it, and a
// lazy one what exists by its first lookup. Each service is added at its place in the list below when it
// is built; the comments name the places still empty (E = created at once, L = created on first lookup).

void ServiceLocator::provideLogging()
{
    // The user-message channel comes first: every later service may report through it. (No snack-bar
    // service of a view-model library is registered before it: the view models here have none.)
    getIt().registerSingleton<ToastService>(std::make_shared<ToastServiceImpl>());
}

QCoro::Task<void> ServiceLocator::init()
{
    ServiceLocator& locator = getIt();

    provideLogging();

    // ForceUpdateService (E; a second instance beside the one the version gate at start-up uses).

    // The keyring entry name older releases stored their device key under.
    locator.registerSingleton<DatabaseKeyService>(std::make_shared<DatabaseKeyService>(
        std::make_shared<KeychainSecureStore>(QStringLiteral("flutter_secure_storage_service"))));

    // ImportModeService (E).
    // The encrypted database and one data-access object per table (E, awaited) — before every service
    // that reads tables.
    // The generic per-table services: entity, association, one-to-many (E); then UniversalDetailsService (E)
    // — before every domain service.
    // AppLockService (E); AuditActorService (E, started before it is registered); AuditService (L).
    // OfficeService (E, with the OfficeDao) — before the first lookup of PublicConfigService (L, with the
    // OfficeService); TrackingService, SmallBusinessService, AdminFeedbackSeenService (L).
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
    // SyncStateService (E, with the SyncStateDao); SyncProgressService (E, not syncing, 0 of 0 steps,
    // "Synchronisiere Daten"); SubscriptionService (E, the sync orchestrator, which starts its
    // sub-services).
    // WaitlistMatchingService (E, owning an AvailabilityService of its own).
    // PublicDataService, BookingService, BookingDraftService (empty list), OfficeContextService,
    // SalutationService (informal at first), SignatureVerificationService (L).
    // DetailNavigationManager (E) — always the last registration.

    co_return;
}
