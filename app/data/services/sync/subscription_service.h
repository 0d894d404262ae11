#pragma once

#include <QCoro/QCoroTask>

#include "platform/reactive/change_notifier.h"

// The sync orchestrator: loads every synchronised table of the signed-in practice (in full the first time,
// weekly and after a server-side data reset; else only the changes), keeps one realtime channel per table
// open, and reacts to the application returning to the foreground, the network coming back and data
// imports on the server.
class SubscriptionService {
public:
    virtual ~SubscriptionService() = default;

    // Runs the load of all tables; a call while a run is in flight joins that run. Fails when the run failed.
    virtual QCoro::Task<void> initialLoad() = 0;
    // After a sign-in or a change of practice: every realtime channel joins anew under the new session, then
    // one run loads what changed since the last row seen, whatever the resume throttle says. Fails when the
    // run failed.
    virtual QCoro::Task<void> restartAfterSignIn() = 0;
    // Forgets every sync marker and loads everything again, with the progress overlay.
    virtual QCoro::Task<void> forceFullResync() = 0;
    // At sign-out: screens wait for the next load again.
    virtual void resetInitialBaseLoad() = 0;
    // True once a load run ended (also a failed or skipped one); screens wait on it.
    virtual ValueNotifier<bool>& initialBaseLoadDone() = 0;
};
