/*
 * Turns a route and the registered services into the practice editor page: the route's optional
 * practice and focus field go into a new view model, which the returned screen takes over.
 */
#include "app/ui/office/screens/office/detail/office_detail_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/office/detail/office_detail_screen.h"

QWidget* createOfficeDetailScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const OfficeDetailRouteArgs* args = route.argsAs<OfficeDetailRouteArgs>();
    std::optional<Office> office;
    std::optional<QString> focusField;
    // Without arguments, or without a practice in them, the view model starts with blank fields; a
    // missing focus field makes it focus the name.
    if (args) {
        if (args->office)
            office = *args->office;
        focusField = args->focusField;
    }
    OfficeDetailViewModel::Dependencies d{
        .office = locator.getShared<OfficeService>(),
        .entities = locator.getShared<UniversalEntityService>(),
        .address = locator.getSharedIfRegistered<AddressService>(),
        .toasts = locator.getShared<ToastService>(),
    };
    auto viewModel = std::make_shared<OfficeDetailViewModel>(std::move(d), std::move(office), std::move(focusField));
    // Built without a parent, so the caller has to own it or give it one.
    return new OfficeDetailScreen(std::move(viewModel));
}
