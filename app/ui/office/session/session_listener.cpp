#include "app/ui/office/session/session_listener.h"

#include <QPointer>
#include <QTimer>

#include "app/data/di/service_locator.h"
#include "app/data/services/device/device_registry_service.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

SessionListener::SessionListener(std::shared_ptr<BackendClient> client, ServiceLocator& locator, QObject* parent)
    : QObject(parent), client_(std::move(client)), locator_(locator)
{
}

QCoro::Task<void> SessionListener::initSupabase()
{
    if (attached_)
        co_return;
    attached_ = true;
    const std::optional<AuthSession> session = client_->currentSession();
    if (!session) {
        devLog(u"🔒 No existing session on startup – staying on login screen"_s);
    } else {
        devLog(u"🔐 Existing session found on startup: "_s + session->user.id);
        // After the next frame: the router of the first frame is in place by then.
        QTimer::singleShot(0, this, [this, found = *session] {
            detach(handleSessionLogged(found, u"❌ Startup handleSession failed: "_s));
        });
    }
    authChanges_ = client_->authStateChanges().listen(
        [this](const AuthChange& change) {
            try {
                onAuthChange(change);
            } catch (...) {
                devLog(u"❌ Unhandled error in auth state change handler: "_s + describeError(std::current_exception()));
            }
        },
        [](std::exception_ptr error) { devLog(u"❌ Auth state change error: "_s + describeError(error)); });
    co_return;
}

void SessionListener::onAuthChange(const AuthChange& change)
{
    const QString event = authChangeEventName(change.event);
    devLog(u"🔄 Auth state change: "_s + event);
    switch (change.event) {
    case AuthChangeEvent::SignedOut:
        // The guards act on the next navigation; the next sign-in does the one-time work again.
        lastAccessToken_.clear();
        lastLoadedUserId_.clear();
        initialLoadCompleted_ = false;
        return;
    case AuthChangeEvent::PasswordRecovery:
        if (AppRouter* router = AppRouter::root())
            router->replaceAll({SetPasswordRoute()});
        return;
    case AuthChangeEvent::TokenRefreshed:
    case AuthChangeEvent::InitialSession:
        devLog(u"⏭️ "_s + event + u" – skipping (handled at startup or irrelevant)."_s);
        return;
    case AuthChangeEvent::SignedIn:
    case AuthChangeEvent::UserUpdated:
        if (change.session)
            detach(handleSessionLogged(*change.session, u"❌ Unhandled error in auth state change handler: "_s));
        return;
    }
}

QCoro::Task<void> SessionListener::handleSessionLogged(AuthSession session, QString failurePrefix)
{
    // The listener lives as long as the application; the guard covers a test that ends it earlier.
    const QPointer<SessionListener> self(this);
    try {
        co_await handleSession(std::move(session));
    } catch (...) {
        devLog(failurePrefix + describeError(std::current_exception()));
        if (self)
            self->initialLoadRunning_ = false;
    }
}

QCoro::Task<void> SessionListener::handleSession(AuthSession session)
{
    devLog(u"handle session"_s);
    devLog(u"🔐 Authenticated user: "_s + session.user.id);
    navigateHome();
    if (session.accessToken == lastAccessToken_) {
        devLog(u"⏭️ Session already handled — skipping one-time work."_s);
        co_return;
    }
    lastAccessToken_ = session.accessToken;
    // Stands in for the main screen, which starts the registry once it is shown; starting twice is harmless.
    if (locator_.isRegistered<DeviceRegistryService>())
        detach(locator_.getShared<DeviceRegistryService>()->ensureStarted());

    if (initialLoadRunning_) {
        devLog(u"⏳ Initial load already in progress, skipping."_s);
        co_return;
    }
    if (initialLoadCompleted_ && lastLoadedUserId_ == session.user.id)
        co_return;
    if (!locator_.isRegistered<SubscriptionService>())
        co_return;
    initialLoadRunning_ = true;
    lastLoadedUserId_ = session.user.id;
    const QPointer<SessionListener> self(this);
    const std::shared_ptr<SubscriptionService> sync = locator_.getShared<SubscriptionService>();
    co_await sync->initialLoad();
    if (!self)
        co_return;
    initialLoadCompleted_ = true;
    initialLoadRunning_ = false;
}

void SessionListener::navigateHome()
{
    AppRouter* router = AppRouter::root();
    if (!router)
        return;
    if (const std::optional<PageRouteInfo> top = router->top(); top && top->name == InviteAcceptedRoute::kName) {
        devLog(u"🛑 Einladungs-Landingpage aktiv — Auto-Navigation unterdrückt."_s);
        return;
    }
    devLog(u"🧭 Navigating to Praxis CalendarRoute"_s);
    router->replaceAll({CalendarRoute()});
}
