/*
 * Hands the locator a factory for each of the shell's small services. Construction waits for the
 * first lookup, but the dependencies do not: getShared() runs in the lambda captures, during
 * registration, so the order of registration matters. Each factory then keeps its captured
 * pointers alive for as long as it exists itself.
 */
#include "app/ui/shared/main/shell_services_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/office/office_service.h"
#include "app/ui/shared/main/feedback_service.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/ui/shared/main/public_config_service.h"
#include "app/ui/shared/main/public_data_service.h"
#include "platform/prefs/preferences.h"

void registerPublicConfigService(ServiceLocator& locator)
{
    locator.registerLazySingleton<PublicConfigService>(
        [client = locator.getShared<BackendClient>()] { return std::make_shared<PublicConfigService>(client); });
}

void registerAdminFeedbackSeenService(ServiceLocator& locator)
{
    locator.registerLazySingleton<AdminFeedbackSeenService>([] { return std::make_shared<AdminFeedbackSeenService>(); });
}

void registerFeedbackAndConsentServices(ServiceLocator& locator, std::shared_ptr<Preferences> preferences)
{
    // Both dependencies are fetched at this point, even if nobody ever asks for the service.
    locator.registerLazySingleton<FeedbackService>(
        [client = locator.getShared<BackendClient>(), office = locator.getShared<OfficeService>()] {
            return std::make_shared<FeedbackService>(client, office);
        });
    // The pointer is moved into the factory, so the parameter is empty after this statement.
    locator.registerLazySingleton<PrivacyConsentService>(
        [preferences = std::move(preferences)] { return std::make_shared<PrivacyConsentService>(preferences); });
}

void registerPublicDataService(ServiceLocator& locator)
{
    // Registered under the interface type, so lookups ask for PublicDataService and not for the
    // implementation.
    locator.registerLazySingleton<PublicDataService>(
        [client = locator.getShared<BackendClient>()] { return std::make_shared<PublicDataServiceImpl>(client); });
}
