/*
 * Turns a route into the editor page: it reads the optional block from the route's arguments,
 * collects the services from the locator, and hands both to a view model that the new screen
 * shares. The catalogue is passed as a function, so the view model decides when it is loaded.
 */
#include "app/ui/office/screens/office/serviceblock/service_block_editor_registration.h"

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_loader.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/office/serviceblock/service_block_editor_screen.h"
#include "platform/backend/backend_client.h"

namespace {

// The client is taken by value so that the coroutine's own frame keeps it alive across the
// co_await; a reference could dangle once the caller is gone.
QCoro::Task<QList<HeilpraktikerCatalogEntry>> loadCatalog(std::shared_ptr<BackendClient> client)
{
    co_return co_await HeilpraktikerCatalogLoader::load(*client);
}

} // namespace

QWidget* createServiceBlockEditorScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    // Missing arguments, or arguments without a block, leave `block` empty, and the screen then
    // opens for a new block.
    const ServiceBlockEditorRouteArgs* args = route.argsAs<ServiceBlockEditorRouteArgs>();
    std::optional<HeilpraktikerServiceBlock> block;
    if (args && args->block)
        block = *args->block;
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    ServiceBlockEditorViewModel::Dependencies d{
        .office = locator.getShared<OfficeService>(),
        .entities = locator.getShared<UniversalEntityService>(),
        .children = locator.getShared<UniversalOneToManyService>(),
        .loadCatalog = [client] { return loadCatalog(client); },
        .toasts = locator.getShared<ToastService>(),
    };
    auto viewModel = std::make_shared<ServiceBlockEditorViewModel>(std::move(d), std::move(block));
    return new ServiceBlockEditorScreen(std::move(viewModel));
}
