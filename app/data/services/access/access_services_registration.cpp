/*
 * Builds the lock, PIN-copy and permission services and enters them in the service locator. The
 * lock service is constructed on the spot from collaborators looked up in the locator, while the
 * other two leave factories to run later. What a factory captures decides when its lookups happen:
 * the client is resolved during registration, the optional services only when the factory runs.
 */
#include "app/data/services/access/access_services_registration.h"

#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/access/unlock_pin_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"

std::shared_ptr<AppLockServiceImpl> registerAppLockService(ServiceLocator& locator, Clock& clock, Scheduler& scheduler,
                                                           std::function<bool()> isTestPractice)
{
    AppLockServiceImpl::Dependencies dependencies;
    dependencies.client = locator.getShared<BackendClient>();
    dependencies.entities = locator.getShared<UniversalEntityService>();
    dependencies.userProfiles = locator.getShared<UserProfileDao>();
    dependencies.isTestPractice = std::move(isTestPractice);
    // Registered lazily further down the order, so looked up only when a PIN is set.
    dependencies.unlockPins = [&locator]() -> std::shared_ptr<UnlockPinService> {
        // A null answer makes writePin() skip the readable copy; the PIN's hash is stored all the
        // same.
        return locator.isRegistered<UnlockPinService>() ? locator.getShared<UnlockPinService>() : nullptr;
    };
    const auto appLock = std::make_shared<AppLockServiceImpl>(std::move(dependencies), clock, scheduler);
    // Entered under the interface while the caller gets the concrete type; both refer to one
    // object.
    locator.registerSingleton<AppLockService>(appLock);
    return appLock;
}

void registerUnlockPinService(ServiceLocator& locator)
{
    // The capture looks the client up now, not at the first use of the service.
    locator.registerLazySingleton<UnlockPinService>(
        [client = locator.getShared<BackendClient>()] { return std::make_shared<UnlockPinService>(client); });
}

void registerPermissionService(ServiceLocator& locator)
{
    locator.registerLazySingleton<PermissionService>(
        [&locator] {
            // Stays null when no lock service is registered by the time this factory runs.
            std::shared_ptr<AppLockService> appLock;
            if (locator.isRegistered<AppLockService>())
                appLock = locator.getShared<AppLockService>();
            std::shared_ptr<OfficeService> office;
            if (locator.isRegistered<OfficeService>())
                office = locator.getShared<OfficeService>();
            return std::make_shared<PermissionService>(std::move(appLock), std::move(office));
        },
        [](PermissionService& service) { service.dispose(); });
}
