#include "platform/lifecycle/app_lifecycle.h"

#include <utility>

Subscription AppLifecycle::addObserver(Observer observer)
{
    const quint64 id = ++nextId_;
    observers_->emplace(id, std::move(observer));
    std::weak_ptr<std::map<quint64, Observer>> weakObservers = observers_;
    return Subscription([weakObservers, id] {
        if (const auto observers = weakObservers.lock())
            observers->erase(id);
    });
}

void AppLifecycle::notify(AppLifecycleState state)
{
    const std::map<quint64, Observer> current = *observers_;
    for (const auto& [id, observer] : current) {
        if (observers_->contains(id))
            observer(state);
    }
}

AppLifecycle& AppLifecycle::instance()
{
    static AppLifecycle lifecycle;
    return lifecycle;
}
