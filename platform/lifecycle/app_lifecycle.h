#pragma once

// The application's lifecycle as the services see it: resumed (in front and active), inactive, hidden,
// paused, detached. The shell maps the windowing system's state changes onto it in one place and calls
// notify(); services that act on a resume add an observer for as long as they run.

#include <functional>
#include <map>
#include <memory>

#include <QtGlobal>

#include "platform/reactive/subscription.h"

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycle {
public:
    using Observer = std::function<void(AppLifecycleState)>;

    AppLifecycle() = default;
    AppLifecycle(const AppLifecycle&) = delete;
    AppLifecycle& operator=(const AppLifecycle&) = delete;

    // The observer hears every later state until the subscription ends.
    [[nodiscard]] Subscription addObserver(Observer observer);
    // Tells every observer, in the order they were added. An observer added or removed meanwhile takes
    // effect from the next state on.
    void notify(AppLifecycleState state);
    std::size_t observerCount() const { return observers_->size(); }

    // The application's own instance.
    static AppLifecycle& instance();

private:
    std::shared_ptr<std::map<quint64, Observer>> observers_ = std::make_shared<std::map<quint64, Observer>>();
    quint64 nextId_ = 0;
};
