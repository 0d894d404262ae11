/*
 * Checks how Qt's application states and window events become lifecycle states for the observers.
 * Both sources feed the same lifecycle, so a change announced by one and repeated by the other
 * must be heard once.
 */
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "app/ui/shared/main/app_lifecycle_bridge.h"

namespace {

// The members depend on their order: the bridge refers to the lifecycle, and the observer writes
// into the list, so it is declared last and goes first. The observer keeps a pointer to this
// object, which therefore must not be copied or moved.
struct Bridged {
    AppLifecycle lifecycle;
    AppLifecycleBridge bridge{lifecycle};
    std::vector<AppLifecycleState> heard;
    Subscription observer = lifecycle.addObserver([this](AppLifecycleState state) { heard.push_back(state); });
};

using S = AppLifecycleState;

} // namespace

TEST(AppLifecycleBridge, MapsTheApplicationStates)
{
    EXPECT_EQ(lifecycleStateFor(Qt::ApplicationActive), S::resumed);
    EXPECT_EQ(lifecycleStateFor(Qt::ApplicationInactive), S::inactive);
    EXPECT_EQ(lifecycleStateFor(Qt::ApplicationHidden), S::hidden);
    EXPECT_EQ(lifecycleStateFor(Qt::ApplicationSuspended), S::paused);
}

TEST(AppLifecycleBridge, FocusComingBackIsOneResumeWhicheverSignalSaysItFirst)
{
    Bridged b;
    QWindow window;
    b.bridge.applicationStateChanged(Qt::ApplicationInactive);
    QEvent activate(QEvent::WindowActivate);
    // Sent to the window and not to the bridge, which has to notice events meant for other
    // objects.
    QCoreApplication::sendEvent(&window, &activate); // the window got the focus back
    b.bridge.applicationStateChanged(Qt::ApplicationActive); // and the application state says the same
    QCoreApplication::sendEvent(&window, &activate);        // focus moving between our windows
    EXPECT_EQ(b.heard, (std::vector<S>{S::inactive, S::resumed}));

    b.bridge.applicationStateChanged(Qt::ApplicationInactive);
    b.bridge.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(b.heard, (std::vector<S>{S::inactive, S::resumed, S::inactive, S::resumed}));
}

// The event carries only the former state. The new one stands on the window, so it has to be set
// before the event is sent.
TEST(AppLifecycleBridge, MinimisingTheLastWindowHidesTheApplication)
{
    Bridged b;
    QWindow window;
    window.setWindowStates(Qt::WindowMinimized);
    QWindowStateChangeEvent changed(Qt::WindowNoState);
    QCoreApplication::sendEvent(&window, &changed);
    EXPECT_EQ(b.heard, (std::vector<S>{S::hidden}));

    window.setWindowStates(Qt::WindowNoState); // restored: no hiding
    // The same event again, still with its old state: now the window is no longer minimised, and
    // nothing is added.
    QCoreApplication::sendEvent(&window, &changed);
    EXPECT_EQ(b.heard, (std::vector<S>{S::hidden}));
}
