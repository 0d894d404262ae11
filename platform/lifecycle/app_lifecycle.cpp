#include "platform/lifecycle/app_lifecycle.h"

using namespace Qt::StringLiterals;

QString appLifecycleStateName(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed:
        return u"resumed"_s;
    case AppLifecycleState::inactive:
        return u"inactive"_s;
    case AppLifecycleState::hidden:
        return u"hidden"_s;
    case AppLifecycleState::paused:
        return u"paused"_s;
    case AppLifecycleState::detached:
        return u"detached"_s;
    }
    return u"unknown"_s;
}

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
