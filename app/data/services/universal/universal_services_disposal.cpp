/*
 * Disposes the generic services one after another, each awaited before the next begins, and passes
 * over those the locator doesn't hold.
 */
#include "app/data/services/universal/universal_services_disposal.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"

namespace {

template<class Service>
QCoro::Task<void> disposeIfRegistered(ServiceLocator& locator)
{
    if (!locator.isRegistered<Service>())
        co_return;
    // The shared pointer in the coroutine frame keeps the service alive while disposeAll() is
    // suspended, even if the locator lets go of it meanwhile.
    const std::shared_ptr<Service> service = locator.getShared<Service>();
    co_await service->disposeAll();
}

} // namespace

QCoro::Task<void> disposeUniversalServices(ServiceLocator& locator)
{
    co_await disposeIfRegistered<UniversalEntityService>(locator);
    co_await disposeIfRegistered<UniversalAssociationService>(locator);
    co_await disposeIfRegistered<UniversalOneToManyService>(locator);
}
