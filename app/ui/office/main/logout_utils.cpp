#include "app/ui/office/main/logout_utils.h"

#include "app/data/billing/invoice_seen_state_service.h"
#include "app/data/database/app_database.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/appointments/report_draft_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/data/services/universal/universal_services_disposal.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/views/chrome/sync_overlay.h"
#include "platform/async/yield.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

void toast(ServiceLocator& locator, const QPointer<AppRouter>& router, const QString& message)
{
    if (router && locator.isRegistered<ToastService>())
        locator.get<ToastService>().logInfo(router->view(), message);
}

// The one sign-out overlay of the process: a second sign-out that starts while it shows adds none.
QPointer<LogoutOverlayView>& logoutOverlay()
{
    static QPointer<LogoutOverlayView> overlay;
    return overlay;
}

// Over the root router's window, above every page; nothing without a router.
void showLogoutOverlay(const QPointer<AppRouter>& router)
{
    if (logoutOverlay() || !router || !router->view())
        return;
    QWidget* window = router->view()->window();
    auto* overlay = new LogoutOverlayView(Scheduler::system(), window);
    overlay->setGeometry(window->rect());
    overlay->raise();
    overlay->show();
    logoutOverlay() = overlay;
}

void removeLogoutOverlay()
{
    if (LogoutOverlayView* overlay = logoutOverlay().data()) {
        overlay->hide();
        overlay->deleteLater();
    }
    logoutOverlay() = nullptr;
}

} // namespace

LogoutOverlayView* shownLogoutOverlay()
{
    return logoutOverlay().data();
}

QCoro::Task<void> logoutSupabase(SignOutScope scope)
{
    return logoutSupabase(getIt(), AppRouter::root(), scope);
}

QCoro::Task<void> logoutSupabase(ServiceLocator& locator, QPointer<AppRouter> router, SignOutScope scope)
{
    showLogoutOverlay(router);
    try {
        if (locator.isRegistered<DeviceRegistryService>()) {
            const std::shared_ptr<DeviceRegistryService> registry = locator.getShared<DeviceRegistryService>();
            co_await registry->markSignedOut();
            co_await registry->stop();
        }
        co_await disposeUniversalServices(locator);
        const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
        co_await client->signOut(scope);
        const std::shared_ptr<AppDatabase> database = locator.getShared<AppDatabase>();
        co_await database->clearAllTables();
        if (locator.isRegistered<SubscriptionService>())
            locator.get<SubscriptionService>().resetInitialBaseLoad();
        if (locator.isRegistered<InvoiceSeenStateService>()) {
            const std::shared_ptr<InvoiceSeenStateService> seenState = locator.getShared<InvoiceSeenStateService>();
            co_await seenState->clearAll();
        }
        // Unsaved report drafts are health data: they do not outlive the session.
        if (locator.isRegistered<ReportDraftService>())
            locator.get<ReportDraftService>().clearAll();
        devLog(u"✅ Logout completed: subscriptions torn down + session + local cache cleared"_s);
        if (router) {
            router->replaceAll({LoginRoute()});
            // The toast belongs over the login page, once it is shown.
            co_await yieldToEventLoop();
            toast(locator, router, u"Erfolgreich ausgeloggt."_s);
        }
    } catch (...) {
        devLog(u"❌ Logout failed: "_s + describeError(std::current_exception()));
        toast(locator, router, u"Ausloggen fehlgeschlagen."_s);
    }
    removeLogoutOverlay();
}

DeviceRegistryService::Environment deviceRegistryEnvironment()
{
    DeviceRegistryService::Environment environment;
    environment.hasNavigatorContext = [] { return AppRouter::root() != nullptr; };
    environment.signOut = [](SignOutScope scope) { return logoutSupabase(scope); };
    return environment;
}
