/*
 * Translates Qt application states and window events into AppLifecycle reports. Both the
 * applicationStateChanged signal and the application-wide event filter end in report, which drops
 * a repeated resumed. The filter only observes and never consumes an event.
 */
#include "app/ui/shared/main/app_lifecycle_bridge.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

AppLifecycleState lifecycleStateFor(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    // Reached for a value outside the enumerators; inactive is the fallback.
    return AppLifecycleState::inactive;
}

AppLifecycleBridge::AppLifecycleBridge(AppLifecycle& lifecycle, QObject* parent) : QObject(parent), lifecycle_(lifecycle)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycleBridge::applicationStateChanged);
        // Installed on the application object, the filter sees events for all its objects, hence
        // the early exits in eventFilter.
        app->installEventFilter(this);
    }
}

AppLifecycleBridge::~AppLifecycleBridge() = default;

void AppLifecycleBridge::applicationStateChanged(Qt::ApplicationState state)
{
    report(lifecycleStateFor(state));
}

bool AppLifecycleBridge::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWindowType())
        return false;
    auto* window = static_cast<QWindow*>(watched);
    // Child windows say nothing about the application as a whole.
    if (window->parent())
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        report(AppLifecycleState::resumed);
        break;
    case QEvent::WindowStateChange:
        if ((window->windowStates() & Qt::WindowMinimized) && everyWindowMinimised())
            report(AppLifecycleState::hidden);
        break;
    default:
        break;
    }
    return false;
}

void AppLifecycleBridge::report(AppLifecycleState state)
{
    // Window activation and the application state both announce one return to the foreground; focus moving
    // between our own windows is no return at all.
    if (state == AppLifecycleState::resumed && reported_ && lifecycle_.lastState() == AppLifecycleState::resumed)
        return;
    // Lets the first resumed through even when lastState() already says resumed.
    reported_ = true;
    lifecycle_.report(state);
}

bool AppLifecycleBridge::everyWindowMinimised()
{
    // Windows that are not visible do not count. With two visible windows, minimising one reports
    // nothing; minimising the second reports hidden.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && !(window->windowStates() & Qt::WindowMinimized))
            return false;
    }
    return true;
}
