/*
 * Turns the backend client's sign-in events into navigation on the root router. initSupabase looks
 * once for a session that is already there and then subscribes to later changes; both ways lead
 * through handleSession to navigateHome. Each entry point catches and logs its exceptions, so none
 * escapes into the event loop or the event stream.
 */
#include "app/utils/session_listener.h"

#include <QPointer>
#include <QTimer>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

SessionListener::SessionListener(std::shared_ptr<BackendClient> client, QObject* parent)
    : QObject(parent), client_(std::move(client))
{
}

QCoro::Task<void> SessionListener::initSupabase()
{
    if (attached_)
        co_return;
    // Set before the rest of the work, so a repeated call returns early and cannot subscribe
    // twice.
    attached_ = true;
    const std::optional<AuthSession> session = client_->currentSession();
    if (!session) {
        devLog(u"🔒 No existing session on startup – staying on login screen"_s);
    } else {
        devLog(u"🔐 Existing session found on startup: "_s + session->user.id);
        // After the next frame: the router of the first frame is in place by then.
        QTimer::singleShot(0, this, [this, found = *session] {
            // `found` is a copy, as the local session is gone when the timer fires. With the
            // listener as the timer's context object, the call is dropped if the listener is
            // destroyed first.
            try {
                handleSession(found);
            } catch (...) {
                devLog(u"❌ Startup handleSession failed: "_s + describeError(std::current_exception()));
            }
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
        // The guards act on the next navigation.
        return;
    case AuthChangeEvent::PasswordRecovery:
        if (AppRouter* router = AppRouter::root())
            router->replaceAll({SetPasswordRoute()});
        return;
    // Neither event may navigate: a token refresh in the middle of work would throw the user back
    // to the calendar, and the initial session was already taken care of by initSupabase.
    case AuthChangeEvent::TokenRefreshed:
    case AuthChangeEvent::InitialSession:
        devLog(u"⏭️ "_s + event + u" – skipping (handled at startup or irrelevant)."_s);
        return;
    case AuthChangeEvent::SignedIn:
    case AuthChangeEvent::UserUpdated:
        // An event that carries no session is ignored.
        if (change.session)
            handleSession(*change.session);
        return;
    }
}

void SessionListener::handleSession(const AuthSession& session)
{
    devLog(u"handle session"_s);
    devLog(u"🔐 Authenticated user: "_s + session.user.id);
    navigateHome();
}

void SessionListener::navigateHome()
{
    AppRouter* router = AppRouter::root();
    if (!router)
        return;
    // Looks at the topmost route alone; with the landing page further down the stack, the calendar
    // still replaces everything.
    if (const std::optional<PageRouteInfo> top = router->top(); top && top->name == InviteAcceptedRoute::kName) {
        devLog(u"🛑 Einladungs-Landingpage aktiv — Auto-Navigation unterdrückt."_s);
        return;
    }
    devLog(u"🧭 Navigating to Praxis CalendarRoute"_s);
    router->replaceAll({CalendarRoute()});
}
