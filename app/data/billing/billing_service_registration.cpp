#include "app/data/billing/billing_service_registration.h"

#include <memory>

#include "app/data/billing/bank_api_debug_service.h"
#include "app/data/billing/bank_transaction_service.h"
#include "app/data/billing/datev_export_service.h"
#include "app/data/billing/invoice_cancellation_service.h"
#include "app/data/billing/invoice_number_service.h"
#include "app/data/billing/small_business_service.h"
#include "app/data/database/daos/invoice_item_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/appointmentfinder/scheduling_data_source.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/backend/backend_client.h"

void registerInvoiceNumberService(ServiceLocator& locator)
{
    locator.registerSingleton<InvoiceNumberService>(
        std::make_shared<InvoiceNumberServiceImpl>(locator.getShared<BackendClient>()));
}

void registerInvoiceCancellationService(ServiceLocator& locator, const Clock& clock)
{
    InvoiceCancellationServiceImpl::Dependencies dependencies;
    dependencies.entities = locator.getShared<UniversalEntityService>();
    dependencies.children = locator.getShared<UniversalOneToManyService>();
    dependencies.numbers = locator.getShared<InvoiceNumberService>();
    dependencies.clock = &clock;
    locator.registerSingleton<InvoiceCancellationService>(
        std::make_shared<InvoiceCancellationServiceImpl>(std::move(dependencies)));
}

void registerSmallBusinessService(ServiceLocator& locator, const Clock& clock)
{
    locator.registerLazySingleton<SmallBusinessService>([&locator, &clock] {
        SmallBusinessService::Dependencies dependencies;
        dependencies.entities = locator.getShared<UniversalEntityService>();
        dependencies.invoiceItems = locator.getShared<InvoiceItemDao>();
        dependencies.appointments = std::make_shared<UniversalSchedulingDataSource>(
            dependencies.entities, locator.getShared<UniversalOneToManyService>(),
            locator.getShared<UniversalAssociationService>());
        dependencies.clock = &clock;
        return std::make_shared<SmallBusinessService>(std::move(dependencies));
    });
}

void registerBankServices(ServiceLocator& locator)
{
    locator.registerSingleton<BankTransactionService>(
        std::make_shared<BankTransactionServiceImpl>(locator.getShared<UniversalEntityService>()));
    locator.registerSingleton<BankApiDebugService>(
        std::make_shared<BankApiDebugService>(locator.getShared<BackendClient>()));
}

void registerDatevExportService(ServiceLocator& locator, const Clock& clock)
{
    locator.registerLazySingleton<DatevExportService>([&clock] { return std::make_shared<DatevExportService>(clock); });
}
