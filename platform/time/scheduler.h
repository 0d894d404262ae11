#pragma once

#include <chrono>
#include <functional>

#include <QCoro/QCoroTask>

#include "platform/reactive/subscription.h"

// Every wait goes through a Scheduler so that tests can run timers on virtual time instantly.
// A timer lives as long as the Subscription returned for it: cancel it or drop it and it never fires.
class Scheduler {
public:
    using Duration = std::chrono::microseconds;

    virtual ~Scheduler() = default;

    [[nodiscard]] virtual Subscription singleShot(Duration delay, std::function<void()> callback) = 0;
    [[nodiscard]] virtual Subscription periodic(Duration interval, std::function<void()> callback) = 0;

    // Resumes the awaiting coroutine after `duration` (on the event loop, or when a fake clock passes it).
    QCoro::Task<void> delay(Duration duration);

    // The production scheduler on QTimer.
    static Scheduler& system();
};
