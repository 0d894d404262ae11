#include "app/data/billing/billing_service_registration.h"

#include <memory>

#include "app/data/billing/invoice_cancellation_service.h"
#include "app/data/billing/invoice_number_service.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/backend/backend_client.h"

void registerInvoiceNumberService(ServiceLocator& locator)
{
    locator.registerSingleton<InvoiceNumberService>(
        std::make_shared<InvoiceNumberServiceImpl>(locator.getShared<BackendClient>()));
}

void registerInvoiceCancellationService(ServiceLocator& locator, Clock& clock)
{
    InvoiceCancellationServiceImpl::Dependencies dependencies;
    dependencies.entities = locator.getShared<UniversalEntityService>();
    dependencies.children = locator.getShared<UniversalOneToManyService>();
    dependencies.numbers = locator.getShared<InvoiceNumberService>();
    dependencies.clock = &clock;
    locator.registerSingleton<InvoiceCancellationService>(
        std::make_shared<InvoiceCancellationServiceImpl>(std::move(dependencies)));
}
