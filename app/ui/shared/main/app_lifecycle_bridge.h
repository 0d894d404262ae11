#pragma once

// The one place where Qt's view of the application becomes AppLifecycleState: the application state
// (on the desktop Qt derives it from window focus: a focused window of ours makes it active) and the
// windows' own events (activation, minimising), which also arrive where the platform reports no
// application state.

#include <QObject>

#include "platform/lifecycle/app_lifecycle.h"

class QWindow;

// Active -> resumed, Inactive -> inactive, Hidden -> hidden, Suspended -> paused.
AppLifecycleState lifecycleStateFor(Qt::ApplicationState state);

class AppLifecycleBridge final : public QObject {
    Q_OBJECT
public:
    // Watches the application object from now on (needs a QGuiApplication).
    explicit AppLifecycleBridge(AppLifecycle& lifecycle = AppLifecycle::instance(), QObject* parent = nullptr);
    ~AppLifecycleBridge() override;

    // Reports the state for an application state change.
    void applicationStateChanged(Qt::ApplicationState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(AppLifecycleState state);
    static bool everyWindowMinimised();

    AppLifecycle& lifecycle_;
    bool reported_ = false;
};
