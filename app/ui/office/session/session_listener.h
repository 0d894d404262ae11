#pragma once

// Follows the backend's sign-in state from start-up on and moves the root router accordingly. Attached
// once, after the first frame has been scheduled (initSupabase), and never detached.
//
// It navigates (to the calendar, and through the guards to the no-practice page, on sign-in and for a
// session found at start; to the password set-up on a recovery link) and, once per access token, starts
// the initial load of the practice's data and the device registry. The rest of the one-time work per
// session (invitations, session refresh, cache clearing on a user change) is not done here yet.

#include <memory>

#include <QCoro/QCoroTask>
#include <QObject>

#include "platform/backend/backend_client.h"
#include "platform/reactive/subscription.h"

class ServiceLocator;

class SessionListener final : public QObject {
    Q_OBJECT
public:
    // Services are looked up in `locator` when a session is handled.
    SessionListener(std::shared_ptr<BackendClient> client, ServiceLocator& locator, QObject* parent = nullptr);

    // Attaches the listener; completes once it is attached.
    QCoro::Task<void> initSupabase();

private:
    void onAuthChange(const AuthChange& change);
    QCoro::Task<void> handleSession(AuthSession session);
    // handleSession with its failure logged after `failurePrefix`.
    QCoro::Task<void> handleSessionLogged(AuthSession session, QString failurePrefix);
    // To the calendar tab, unless the invitation landing page is on top.
    void navigateHome();

    std::shared_ptr<BackendClient> client_;
    ServiceLocator& locator_;
    Subscription authChanges_;
    bool attached_ = false;
    // The one-time work runs once per access token; the initial load once per user until signed out.
    QString lastAccessToken_;
    QString lastLoadedUserId_;
    bool initialLoadRunning_ = false;
    bool initialLoadCompleted_ = false;
};
