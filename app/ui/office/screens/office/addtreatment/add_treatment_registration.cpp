/*
 * Turns a route into the treatment editor: optional route arguments supply a treatment to edit and
 * a therapy type, the locator supplies the three services, and the resulting view model is handed
 * to the new screen. Without arguments both values stay empty and the editor starts as a new
 * treatment.
 */
#include "app/ui/office/screens/office/addtreatment/add_treatment_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/office/addtreatment/add_or_update_treatment_screen.h"

QWidget* createAddOrUpdateTreatmentScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const AddOrUpdateTreatmentRouteArgs* args = route.argsAs<AddOrUpdateTreatmentRouteArgs>();
    std::optional<Treatment> treatment;
    std::optional<QString> therapyType;
    if (args) {
        if (args->treatment)
            treatment = *args->treatment;
        therapyType = args->therapyType;
    }
    AddTreatmentViewModel::Dependencies d{
        .office = locator.getShared<OfficeService>(),
        .entities = locator.getShared<UniversalEntityService>(),
        .toasts = locator.getShared<ToastService>(),
    };
    // Treatment and therapy type are copied into the view model, not moved, because heroTagFor()
    // below still reads both.
    auto viewModel = std::make_shared<AddTreatmentViewModel>(std::move(d), therapyType, treatment);
    return new AddOrUpdateTreatmentScreen(std::move(viewModel),
                                          AddOrUpdateTreatmentScreen::heroTagFor(treatment, therapyType));
}
