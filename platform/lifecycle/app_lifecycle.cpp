/*
 * Stores each reported state before telling the observers, so one that asks lastState() reads the
 * new state.
 */
#include "platform/lifecycle/app_lifecycle.h"

AppLifecycle& AppLifecycle::instance()
{
    static AppLifecycle lifecycle;
    return lifecycle;
}

Subscription AppLifecycle::addObserver(Observer observer)
{
    return observers_.add(std::move(observer));
}

void AppLifecycle::report(AppLifecycleState state)
{
    last_ = state;
    observers_.notify(state);
}
