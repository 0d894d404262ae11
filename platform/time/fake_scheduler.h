#pragma once

#include <map>
#include <memory>

#include "platform/async/life_guard.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

// Virtual time for tests: timers fire only inside advance(), in due order, with the FakeClock set to each
// timer's due time. Queued Qt events (stream deliveries, resumed coroutines) are processed before and after
// every fired timer, so a chain of timers and deliveries unfolds as it would in real time, only instantly.
class FakeScheduler final : public Scheduler {
public:
    explicit FakeScheduler(FakeClock& clock) : clock_(clock) {}
    ~FakeScheduler() override;

    Subscription singleShot(Duration delay, std::function<void()> callback) override;
    Subscription periodic(Duration interval, std::function<void()> callback) override;

    // Moves virtual time forward by `by`, firing every timer that falls due on the way (also timers that
    // callbacks schedule within the window).
    void advance(Duration by);
    // Fires what is due now (zero-delay timers) and processes queued events.
    void flush() { advance(Duration::zero()); }

    FakeClock& clock() { return clock_; }
    std::size_t pendingTimers() const { return timers_.size(); }

private:
    struct Timer {
        std::function<void()> callback;
        Duration interval;
        bool periodic;
        quint64 id;
    };
    using Key = std::pair<qint64, quint64>; // due time in µs, then creation order
    Subscription add(Duration delay, std::function<void()> callback, bool periodic);
    void drainQueuedEvents();

    FakeClock& clock_;
    std::map<Key, Timer> timers_;
    quint64 nextId_ = 1;
    LifeGuard alive_;
};
