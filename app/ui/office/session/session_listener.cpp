/*
 * Reacts to the backend's sign-in changes: wipes a previous account's local data, joins invited
 * practices and moves the root router. The session found at startup and the SignedIn and
 * UserUpdated events all run through handleSessionLogged into handleSession; onAuthChange settles
 * the other events itself. A suspended coroutine may outlive the listener, so after an await the
 * code checks a LifeGuard token or works on local copies instead of members. lastAccessToken_
 * limits the one-time work, and the initial-load fields limit the restart of the subscriptions.
 */
#include "app/ui/office/session/session_listener.h"

#include <QPointer>
#include <QTimer>

#include "app/data/database/app_database.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/data/services/universal/universal_services_disposal.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "platform/async/detach.h"
#include "platform/async/timeout_error.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

// Changing this text orphans the stored id: the next sign-in would find no previous user and skip
// the wipe.
const QString SessionListener::kLastAuthenticatedUserIdKey = u"last_authenticated_user_id"_s;

namespace {

// Without a root router or a registered toast service the message is dropped silently.
void showError(ServiceLocator& locator, const QString& message)
{
    AppRouter* router = AppRouter::root();
    if (router && locator.isRegistered<ToastService>())
        locator.get<ToastService>().logError(router->view(), message);
}

} // namespace

SessionListener::SessionListener(std::shared_ptr<BackendClient> client, ServiceLocator& locator,
                                 std::shared_ptr<Preferences> preferences, QObject* parent)
    : QObject(parent), client_(std::move(client)), locator_(locator), preferences_(std::move(preferences))
{
}

SessionListener::~SessionListener()
{
    // Coroutines still suspended see their tokens turn false and leave the members alone.
    alive_.expire();
}

QCoro::Task<void> SessionListener::initSupabase()
{
    if (attached_)
        co_return;
    attached_ = true;
    // Read here because onAuthChange skips InitialSession; a session that already exists is
    // handled through the timer below.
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
            // Catches only what onAuthChange throws synchronously; the detached session handling
            // logs its own failures.
            try {
                onAuthChange(change);
            } catch (...) {
                devLog(u"❌ Unhandled error in auth state change handler: "_s + describeError(std::current_exception()));
            }
        },
        [this](std::exception_ptr error) { onAuthError(std::move(error)); });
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
        // Forgetting the user and the completed load makes the same user's next sign-in load
        // again.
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

void SessionListener::onAuthError(std::exception_ptr error)
{
    devLog(u"❌ Auth state change error: "_s + describeError(error));
    try {
        // Rethrown to recover the concrete type. Errors other than BackendError end in the empty
        // handler, as they are already logged above.
        std::rethrow_exception(error);
    } catch (const BackendError& backendError) {
        // What a user sees after opening an expired or already used sign-in link.
        if (backendError.code == u"access_denied" || backendError.code == u"otp_expired")
            showError(locator_, u"Der Login-Link ist abgelaufen oder wurde bereits verwendet. Bitte fordere einen neuen Link an."_s);
    } catch (...) {
    }
}

QCoro::Task<void> SessionListener::handleSessionLogged(AuthSession session, QString failurePrefix)
{
    // The listener lives as long as the application; the guard covers a test that ends it earlier.
    const LifeGuard::Token alive = alive_.token();
    try {
        co_await handleSession(std::move(session));
    } catch (...) {
        devLog(failurePrefix + describeError(std::current_exception()));
        // A failed restart leaves the flag set; without this reset every later session would stop
        // at the "already in progress" check.
        if (alive)
            initialLoadRunning_ = false;
    }
}

// Runs in a fixed order: wipe another account's data, navigate, then per access token join
// practices, navigate again, store the user id, refresh the configuration and load. Each step
// after an await first checks that the listener still exists.
QCoro::Task<void> SessionListener::handleSession(AuthSession session)
{
    const LifeGuard::Token alive = alive_.token();
    devLog(u"handle session"_s);
    devLog(u"🔐 Authenticated user: "_s + session.user.id);
    const QString userId = session.user.id;
    // Another account's data goes before anything is shown.
    if (previousUserDiffers(userId)) {
        const bool cleared = co_await clearCacheOnUserChange(userId);
        if (!alive)
            co_return;
        if (!cleared) {
            co_await refuseSession();
            co_return;
        }
    }
    // Comes before the token check and the network calls, so the user moves on without waiting for
    // them.
    navigateHome();
    // With token "A" handled at startup, a UserUpdated event that still carries "A" navigates and
    // ends here.
    if (session.accessToken == lastAccessToken_) {
        devLog(u"⏭️ Session already handled — skipping one-time work."_s);
        co_return;
    }
    // Recorded before the first await below, so a second event with the same token arriving
    // meanwhile stops at the check above.
    lastAccessToken_ = session.accessToken;
    // The device registry starts with the main screen.

    const bool stillSignedIn = co_await joinInvitedPractices();
    if (!alive || !stillSignedIn)
        co_return;
    // Navigates again because the refreshed session may carry a new membership, which can change
    // where the guards lead.
    navigateHome();
    // Stores the id on a device that has none: previousUserDiffers is false then, so the first
    // call was skipped. For a user already stored it returns true at once.
    const bool cleared = co_await clearCacheOnUserChange(userId);
    if (!alive)
        co_return;
    if (!cleared) {
        co_await refuseSession();
        co_return;
    }
    if (refreshPublicConfig_)
        refreshPublicConfig_();

    // A session with another token can get this far while an earlier one is still awaiting its
    // restart.
    if (initialLoadRunning_) {
        devLog(u"⏳ Initial load already in progress, skipping."_s);
        co_return;
    }
    // A new token for the user already loaded repeats the joining and the configuration refresh
    // but not the load.
    if (initialLoadCompleted_ && lastLoadedUserId_ == userId)
        co_return;
    if (!locator_.isRegistered<SubscriptionService>())
        co_return;
    // Set before the await so that a session handled meanwhile sees the load as running.
    initialLoadRunning_ = true;
    lastLoadedUserId_ = userId;
    const std::shared_ptr<SubscriptionService> sync = locator_.getShared<SubscriptionService>();
    co_await sync->restartAfterSignIn();
    if (!alive)
        co_return;
    initialLoadCompleted_ = true;
    initialLoadRunning_ = false;
}

// Accepting invitations is best effort: a failure is logged and the refresh still follows. Only a
// BackendError from the refresh yields false; a timeout keeps the user signed in, and other
// exceptions pass to handleSessionLogged.
QCoro::Task<bool> SessionListener::joinInvitedPractices()
{
    // The local copy keeps the client usable after the awaits even if the listener has gone.
    const std::shared_ptr<BackendClient> client = client_;
    try {
        co_await client->rpc(u"accept_office_invitation_by_email"_s, Row::object());
    } catch (...) {
        devLog(u"ℹ️ accept_office_invitation_by_email: "_s + describeError(std::current_exception()));
    }
    const std::optional<AuthSession> current = client->currentSession();
    if (!current || current->refreshToken.isEmpty())
        co_return true;
    // The refreshed session carries a membership just accepted.
    bool refused = false;
    try {
        co_await client->refreshSession();
    } catch (const TimeoutError& error) {
        devLog(u"📴 Session refresh übersprungen (offline): "_s + error.message());
    } catch (const BackendError& error) {
        devLog(u"❌ Session refresh failed: "_s + error.message() + u" ("_s + error.code + u')');
        refused = true;
    }
    // Signed out here rather than in the handler above because C++ forbids co_await inside a catch
    // block.
    if (refused)
        co_await client->signOut(SignOutScope::Global);
    co_return !refused;
}

// Missing preferences or no stored id count as no difference: with nothing stored, user "u2" gives
// false; with "u1" stored, "u2" gives true.
bool SessionListener::previousUserDiffers(const QString& userId) const
{
    if (!preferences_)
        return false;
    const std::optional<QString> previous = preferences_->getString(kLastAuthenticatedUserIdKey);
    return previous && *previous != userId;
}

QCoro::Task<bool> SessionListener::clearCacheOnUserChange(QString userId)
{
    if (!preferences_)
        co_return true;
    const std::optional<QString> previous = preferences_->getString(kLastAuthenticatedUserIdKey);
    // An empty optional never equals a user id, so a first sign-in falls through and stores its id
    // without a wipe.
    if (previous == userId)
        co_return true;
    // Local references and copies, because the listener may be destroyed during the awaits below.
    ServiceLocator& locator = locator_;
    const std::shared_ptr<Preferences> preferences = preferences_;
    try {
        if (previous) {
            devLog(u"🧹 Anderer Zugang als zuletzt ("_s + *previous + u" → "_s + userId
                   + u") — lokalen Cache leeren."_s);
            co_await disposeUniversalServices(locator);
            const std::shared_ptr<AppDatabase> database = locator.getShared<AppDatabase>();
            co_await database->clearAllTables();
        }
        // Written last: an exception from the disposal or the wipe skips it, so the next sign-in
        // still sees the previous user.
        preferences->setString(kLastAuthenticatedUserIdKey, userId);
    } catch (...) {
        devLog(u"⚠️ Cache-Aufraeumen beim Kontowechsel fehlgeschlagen: "_s + describeError(std::current_exception()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> SessionListener::refuseSession()
{
    ServiceLocator& locator = locator_;
    showError(locator, u"Die Daten des zuvor angemeldeten Kontos konnten nicht von diesem Gerät entfernt werden. "
                       "Bitte melde dich erneut an."_s);
    // A QPointer, since the router may be destroyed while the sign-out is awaited; it then reads
    // as null.
    const QPointer<AppRouter> router = AppRouter::root();
    // Local scope ends the session on this device and leaves the user's other sessions alone.
    if (signOut_)
        co_await signOut_(SignOutScope::Local);
    else
        co_await client_->signOut(SignOutScope::Local);
    // Sign-out stops at the wipe that failed here already, before it shows the login page.
    if (router && (!router->top() || router->top()->name != LoginRoute::kName))
        router->replaceAll({LoginRoute()});
}

void SessionListener::navigateHome()
{
    // Looked up on each call, as there may be no root router yet; navigation is then skipped.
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
