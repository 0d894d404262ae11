/*
 * Puts the message flags and the one-time hint memory into the service locator, the second through
 * a factory that looks up its own dependencies when it runs.
 */
#include "app/data/services/communication/communication_flags.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/communication/one_time_hint_memory.h"
#include "platform/prefs/preferences.h"

void registerCommunicationFlags(ServiceLocator& locator)
{
    locator.registerSingleton<CommunicationFlags>(std::make_shared<CommunicationFlags>());
    // The factory keeps a reference to the locator, which therefore has to outlive it.
    locator.registerLazySingleton<OneTimeHintMemory>([&locator] {
        const std::shared_ptr<AppLockService> appLock = locator.getSharedIfRegistered<AppLockService>();
        OneTimeHintMemory::LockState lockState = [appLock]() -> std::optional<AppLockState> {
            // No lock service gives nullopt, not a made-up state.
            if (!appLock)
                return std::nullopt;
            return appLock->state();
        };
        return std::make_shared<OneTimeHintMemory>(locator.getShared<Preferences>(), std::move(lockState));
    });
}
