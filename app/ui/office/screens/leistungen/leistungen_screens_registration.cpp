/*
 * Connects the catalogue page to the application's services. The registered factory calls
 * createLeistungenScreen, which fetches the services from the locator, turns them into the streams
 * and callables the view model expects, and returns a screen holding that view model. The view
 * model therefore never sees the locator.
 */
#include "app/ui/office/screens/leistungen/leistungen_screens_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/onboarding/default_treatment_import.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/screens/leistungen/leistungen_screen.h"
#include "app/ui/office/navigation/routes.h"
#include "platform/backend/backend_client.h"

void registerLeistungenTabPages(TabPageFactories& pages)
{
    // Services are looked up when the factory runs, not at registration, so they may be registered
    // later than this call. The route info is ignored.
    pages.insert(LeistungenRoute::kName, [](ServiceLocator& locator, const PageRouteInfo&) { return createLeistungenScreen(locator); });
}

QWidget* createLeistungenScreen(ServiceLocator& locator)
{
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<UniversalOneToManyService> children = locator.getShared<UniversalOneToManyService>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    // Designated initializers must follow the declaration order of the fields in Dependencies. The
    // lambdas capture shared pointers by value, which keeps the services alive as long as the
    // callables exist.
    LeistungenViewModel::Dependencies dependencies{
        .treatments = entities->observe<Treatment>(),
        .allTreatmentsIncludingDeleted = entities->observeAllIncludingDeleted<Treatment>(),
        .serviceBlocks = entities->observe<HeilpraktikerServiceBlock>(),
        .serviceBlockItems = children->observe<HeilpraktikerServiceBlockItem>(),
        .therapists = entities->observe<Therapist>(),
        .office = office->observeOffice(),
        .officeId = [office] { return office->getOfficeId(); },
        .addTreatment = [entities](Treatment treatment) { return entities->add<Treatment>(std::move(treatment)); },
        .deleteTreatment = [entities](qint64 id) { return entities->remove<Treatment>(id); },
        .deleteServiceBlock = [entities](qint64 id) { return entities->remove<HeilpraktikerServiceBlock>(id); },
        .importDefaultTreatments =
            [client, entities](std::vector<Treatment> existing, qint64 officeId) {
                return importDefaultTreatments(client, entities, std::move(existing), officeId);
            },
        .importDefaultSportTherapies =
            [client, entities](std::vector<Treatment> existing, qint64 officeId) {
                return importDefaultSportTherapies(client, entities, std::move(existing), officeId);
            },
        .initialBaseLoadDone = nullptr,
        .toasts = locator.getShared<ToastService>(),
    };
    // Without this service initialBaseLoadDone stays null, and the view model then skips its sport
    // therapy conversion.
    if (locator.isRegistered<SubscriptionService>()) {
        const std::shared_ptr<SubscriptionService> sync = locator.getShared<SubscriptionService>();
        // The aliasing constructor yields a pointer to the notifier that shares ownership of the
        // whole service, so the notifier cannot outlive its owner.
        dependencies.initialBaseLoadDone = std::shared_ptr<ValueNotifier<bool>>(sync, &sync->initialBaseLoadDone());
    }
    // The screen is created without a parent, so the caller has to take ownership or put it into a
    // widget tree.
    return new LeistungenScreen(std::make_shared<LeistungenViewModel>(std::move(dependencies)));
}
