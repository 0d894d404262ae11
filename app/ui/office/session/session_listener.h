#pragma once

// Follows the backend's sign-in state from start-up on and moves the root router accordingly. Attached
// once, after the first frame has been scheduled (initSupabase), and never detached.
//
// Once per access token it accepts the practice invitations of the user's address, refreshes the session
// (so that it carries a membership just accepted), empties the local data of a different previous user,
// refreshes the public configuration, restarts the practice's realtime channels with one load of what
// changed since the last row seen, and starts the device registry. It navigates to the calendar (through
// the guards to the no-practice page) on sign-in and for a session found at start, and to the password
// set-up on a recovery link.
//
// Decided: the data of two accounts never meet on one device. When the last user handled here was another
// one, that user's local data is emptied before anything is shown or loaded; when that fails the new
// user is told so and signed out on this device, and the stored id keeps naming the previous user, so
// the next sign-in tries again.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QObject>

#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"
#include "platform/prefs/preferences.h"
#include "platform/reactive/subscription.h"

class ServiceLocator;

class SessionListener final : public QObject {
    Q_OBJECT
public:
    // The preference naming the backend user whose session was last handled on this device.
    static const QString kLastAuthenticatedUserIdKey; // "last_authenticated_user_id"

    // Services are looked up in `locator` when a session is handled; `preferences` keep the last user.
    SessionListener(std::shared_ptr<BackendClient> client, ServiceLocator& locator,
                    std::shared_ptr<Preferences> preferences, QObject* parent = nullptr);
    ~SessionListener() override;

    // Attaches the listener; completes once it is attached.
    QCoro::Task<void> initSupabase();

    // Empties the local data when `userId` is not the user last handled here, and then names it as that
    // user. False when emptying failed (logged); the stored id then stays as it was.
    QCoro::Task<bool> clearCacheOnUserChange(QString userId);

    // Started, without waiting, once per established session (the public configuration's refresh).
    void setPublicConfigRefresh(std::function<void()> refresh) { refreshPublicConfig_ = std::move(refresh); }
    // The application's sign-out, for a session refused here; without it only the backend session ends.
    void setSignOut(std::function<QCoro::Task<void>(SignOutScope)> signOut) { signOut_ = std::move(signOut); }

private:
    void onAuthChange(const AuthChange& change);
    void onAuthError(std::exception_ptr error);
    QCoro::Task<void> handleSession(AuthSession session);
    // handleSession with its failure logged after `failurePrefix`.
    QCoro::Task<void> handleSessionLogged(AuthSession session, QString failurePrefix);
    // Accepts invitations and refreshes the session; false when the refresh was refused (signed out).
    QCoro::Task<bool> joinInvitedPractices();
    // After the previous user's data could not be emptied: the user is told and signed out here.
    QCoro::Task<void> refuseSession();
    bool previousUserDiffers(const QString& userId) const;
    // To the calendar tab, unless the invitation landing page is on top.
    void navigateHome();

    std::shared_ptr<BackendClient> client_;
    ServiceLocator& locator_;
    std::shared_ptr<Preferences> preferences_;
    std::function<void()> refreshPublicConfig_;
    std::function<QCoro::Task<void>(SignOutScope)> signOut_;
    Subscription authChanges_;
    bool attached_ = false;
    // The one-time work runs once per access token; the initial load once per user until signed out.
    QString lastAccessToken_;
    QString lastLoadedUserId_;
    bool initialLoadRunning_ = false;
    bool initialLoadCompleted_ = false;
    LifeGuard alive_;
};
