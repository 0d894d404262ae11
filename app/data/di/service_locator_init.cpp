#include <memory>

#include "app/data/database/crypto/database_key_service.h"
#include "app/data/di/service_locator.h"
#include "app/ui/shared/main/toast_service_impl.h"
#include "platform/secure/keychain_secure_store.h"

// One block per service, in dependency order: each block may look up only what is registered above it.

void ServiceLocator::provideLogging()
{
    getIt().registerSingleton<ToastService>(std::make_shared<ToastServiceImpl>());
}

QCoro::Task<void> ServiceLocator::init()
{
    ServiceLocator& locator = getIt();

    provideLogging();

    // The keyring entry name older releases stored their device key under.
    locator.registerSingleton<DatabaseKeyService>(std::make_shared<DatabaseKeyService>(
        std::make_shared<KeychainSecureStore>(QStringLiteral("flutter_secure_storage_service"))));

    co_return;
}
