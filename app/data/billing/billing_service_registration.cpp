#include "app/data/billing/billing_service_registration.h"

#include <memory>

#include "app/data/billing/invoice_cancellation_service.h"
#include "app/data/billing/invoice_number_service.h"
#include "app/data/billing/small_business_service.h"
#include "app/data/database/daos/invoice_item_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/appointmentfinder/scheduling_registration.h"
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
        dependencies.appointments = schedulingDataSource(locator);
        dependencies.clock = &clock;
        return std::make_shared<SmallBusinessService>(std::move(dependencies));
    });
}
