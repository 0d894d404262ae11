#pragma once

// Follows the backend's sign-in state from start-up on and moves the root router accordingly. Attached
// once, after the first frame has been scheduled (initSupabase), and never detached.
//
// So far it does the navigation: to the calendar (and through the guards to the no-practice page) on
// sign-in and for a session found at start, to the password set-up on a recovery link. The one-time work
// per session (invitations, session refresh, cache clearing, the initial load) is not done here yet.

#include <memory>

#include <QCoro/QCoroTask>
#include <QObject>

#include "platform/backend/backend_client.h"
#include "platform/reactive/subscription.h"

class SessionListener final : public QObject {
    Q_OBJECT
public:
    explicit SessionListener(std::shared_ptr<BackendClient> client, QObject* parent = nullptr);

    // Attaches the listener; completes once it is attached.
    QCoro::Task<void> initSupabase();

private:
    void onAuthChange(const AuthChange& change);
    void handleSession(const AuthSession& session);
    // To the calendar tab, unless the invitation landing page is on top.
    void navigateHome();

    std::shared_ptr<BackendClient> client_;
    Subscription authChanges_;
    bool attached_ = false;
};
