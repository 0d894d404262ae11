#pragma once

// Where the application stands in its life on the screen, and the observers that react to it (the sync
// orchestrator, the connectivity poll). The states are produced in one place, the application's
// lifecycle bridge (app/ui/shared/main/app_lifecycle_bridge.h), from Qt's application state and window
// events; everything else only observes.

#include <functional>

#include <QString>

#include "platform/reactive/change_notifier.h"
#include "platform/reactive/subscription.h"

enum class AppLifecycleState {
    resumed,  // visible and focused (on the desktop also: a window of the application got the focus again)
    inactive, // visible, no window focused
    hidden,   // every window minimised or hidden
    paused,   // suspended by the system
    detached, // shutting down
};

class AppLifecycle {
public:
    using Observer = std::function<void(AppLifecycleState)>;

    AppLifecycle() = default;
    AppLifecycle(const AppLifecycle&) = delete;
    AppLifecycle& operator=(const AppLifecycle&) = delete;

    // The process-wide instance the bridge feeds.
    static AppLifecycle& instance();

    // Observers hear every reported state, in the order they were added.
    [[nodiscard]] Subscription addObserver(Observer observer);
    // Tells every observer; the state need not differ from the last one (a focus change reports resumed
    // again).
    void report(AppLifecycleState state);
    AppLifecycleState lastState() const { return last_; }

private:
    ListenerList<AppLifecycleState> observers_;
    AppLifecycleState last_ = AppLifecycleState::resumed;
};
