/*
 * Signs the user out by awaiting one step after another inside a single try block, so a step that
 * throws skips all later ones and lands in the shared catch. The short overload fills in the
 * application-wide locator and a null window, which leaves it with log lines but no toast.
 */
#include "app/utils/logout_utils.h"

#include "app/data/database/app_database.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/device/device_registry_service.h"
#include "app/ui/shared/main/toast_service.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

void toast(ServiceLocator& locator, const QPointer<QWidget>& context, const QString& message)
{
    // The window may be closed while the sign-out is suspended; the QPointer is null by then and
    // the message is dropped.
    if (context && locator.isRegistered<ToastService>())
        locator.get<ToastService>().logInfo(context.data(), message);
}

} // namespace

QCoro::Task<void> logoutSupabase(SignOutScope scope)
{
    return logoutSupabase(getIt(), scope, nullptr);
}

QCoro::Task<void> logoutSupabase(ServiceLocator& locator, SignOutScope scope, QPointer<QWidget> rootContext)
{
    try {
        if (locator.isRegistered<DeviceRegistryService>()) {
            const std::shared_ptr<DeviceRegistryService> registry = locator.getShared<DeviceRegistryService>();
            co_await registry->markSignedOut();
            co_await registry->stop();
        }
        // The local shared_ptr keeps the client alive across the suspension, even if the locator
        // lets go of it meanwhile.
        const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
        co_await client->signOut(scope);
        const std::shared_ptr<AppDatabase> database = locator.getShared<AppDatabase>();
        co_await database->clearAllTables();
        devLog(u"✅ Logout completed: subscriptions torn down + session + local cache cleared"_s);
        toast(locator, rootContext, u"Erfolgreich ausgeloggt."_s);
    } catch (...) {
        devLog(u"❌ Logout failed: "_s + describeError(std::current_exception()));
        toast(locator, rootContext, u"Ausloggen fehlgeschlagen."_s);
    }
}
