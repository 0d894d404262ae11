/*
 * Puts the import screen together with its view model. The view model is handed two functions and
 * the toast service, so it calls the import service only through those functions.
 */
#include "app/ui/office/screens/invoice/gkv_import/gkv_import_registration.h"

#include "app/data/billing/gkv/gkv_stammdaten_import_service.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/screens/invoice/gkv_import/gkv_stammdaten_import_screen.h"

QWidget* createGkvStammdatenImportScreen(ServiceLocator& locator)
{
    // Both lambdas capture this pointer by value, which keeps the service alive for as long as the
    // view model holds them.
    const std::shared_ptr<GkvStammdatenImportService> service = locator.getShared<GkvStammdatenImportService>();
    auto viewModel = std::make_shared<GkvStammdatenImportViewModel>(GkvStammdatenImportViewModel::Dependencies{
        .importInsurers = [service](QString csv) { return service->importInsurers(std::move(csv)); },
        .importTariffs = [service](QString csv) { return service->importTariffs(std::move(csv)); },
        .toasts = locator.getShared<ToastService>(),
    });
    return new GkvStammdatenImportScreen(std::move(viewModel));
}
