/*
 * Connects the billing services to the locator in two ways. Services created at once look up their
 * dependencies during the registration call, so those must be registered earlier. Lazy ones store
 * a factory that does its lookups on first use, so their dependencies may be registered later. The
 * factories capture the locator and the clock by reference, so both must still exist when a
 * factory runs.
 */
#include "app/data/billing/billing_service_registration.h"

#include <memory>

#include "app/data/billing/bank_api_debug_service.h"
#include "app/data/billing/bank_transaction_service.h"
#include "app/data/billing/datev_export_service.h"
#include "app/data/billing/gkv/gkv_billing_service.h"
#include "app/data/billing/gkv/gkv_stammdaten_import_service.h"
#include "app/data/billing/invoice_cancellation_service.h"
#include "app/data/billing/invoice_number_service.h"
#include "app/data/billing/small_business_service.h"
#include "app/data/database/daos/appointment_treatment_dao.h"
#include "app/data/database/daos/gkv_tariff_dao.h"
#include "app/data/database/daos/health_insurer_dao.h"
#include "app/data/database/daos/invoice_item_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/appointmentfinder/scheduling_data_source.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/appointmentfinder/scheduling_registration.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/backend/backend_client.h"

void registerInvoiceNumberService(ServiceLocator& locator)
{
    // Registered under the interface type, so callers look up InvoiceNumberService and never name
    // the implementation.
    locator.registerSingleton<InvoiceNumberService>(
        std::make_shared<InvoiceNumberServiceImpl>(locator.getShared<BackendClient>()));
}

void registerInvoiceCancellationService(ServiceLocator& locator, const Clock& clock)
{
    InvoiceCancellationServiceImpl::Dependencies dependencies;
    dependencies.entities = locator.getShared<UniversalEntityService>();
    dependencies.children = locator.getShared<UniversalOneToManyService>();
    // This lookup fixes the order: registerInvoiceNumberService has to run before this function.
    dependencies.numbers = locator.getShared<InvoiceNumberService>();
    // Only the address is handed over, so the caller's clock must outlive the service. The same
    // holds for the other services that receive the clock as a pointer.
    dependencies.clock = &clock;
    locator.registerSingleton<InvoiceCancellationService>(
        std::make_shared<InvoiceCancellationServiceImpl>(std::move(dependencies)));
}

void registerSmallBusinessService(ServiceLocator& locator, const Clock& clock)
{
    // Nothing is looked up yet; the body runs on the first request for the service.
    locator.registerLazySingleton<SmallBusinessService>([&locator, &clock] {
        SmallBusinessService::Dependencies dependencies;
        dependencies.entities = locator.getShared<UniversalEntityService>();
        dependencies.invoiceItems = locator.getShared<InvoiceItemDao>();
        // Takes the whole locator instead of one service. The therapist and appointment services
        // are needed through this call, as no other line here asks for them.
        dependencies.appointments = schedulingDataSource(locator);
        dependencies.clock = &clock;
        return std::make_shared<SmallBusinessService>(std::move(dependencies));
    });
}

void registerGkvStammdatenImportService(ServiceLocator& locator)
{
    // Captures no clock, unlike the neighbouring factories, because none of these dependencies
    // needs one.
    locator.registerLazySingleton<GkvStammdatenImportService>([&locator] {
        GkvStammdatenImportService::Dependencies dependencies;
        dependencies.entities = locator.getShared<UniversalEntityService>();
        dependencies.office = locator.getShared<OfficeService>();
        dependencies.client = locator.getShared<BackendClient>();
        dependencies.insurerDao = locator.getShared<HealthInsurerDao>();
        dependencies.tariffDao = locator.getShared<GkvTariffDao>();
        return std::make_shared<GkvStammdatenImportService>(std::move(dependencies));
    });
}

void registerGkvBillingService(ServiceLocator& locator, const Clock& clock)
{
    // The lookups sit inside the factory, so this registration may come before the entity service,
    // the office service and the link DAO are registered.
    locator.registerLazySingleton<GkvBillingService>([&locator, &clock] {
        GkvBillingService::Dependencies dependencies;
        dependencies.entities = locator.getShared<UniversalEntityService>();
        dependencies.office = locator.getShared<OfficeService>();
        dependencies.appointmentTreatments = locator.getShared<AppointmentTreatmentDao>();
        dependencies.clock = &clock;
        return std::make_shared<GkvBillingService>(std::move(dependencies));
    });
}

void registerBankServices(ServiceLocator& locator)
{
    // Registered under its interface, while the debug service below, which has none, is registered
    // under its own class. Both are built now, so the entity service and the backend client must
    // already be there.
    locator.registerSingleton<BankTransactionService>(
        std::make_shared<BankTransactionServiceImpl>(locator.getShared<UniversalEntityService>()));
    locator.registerSingleton<BankApiDebugService>(
        std::make_shared<BankApiDebugService>(locator.getShared<BackendClient>()));
}

void registerDatevExportService(ServiceLocator& locator, const Clock& clock)
{
    // The clock is the only dependency, so the factory captures no locator and this call can stand
    // anywhere in the registration order.
    locator.registerLazySingleton<DatevExportService>([&clock] { return std::make_shared<DatevExportService>(clock); });
}
