#pragma once

// Shows a waiting time: rebuilds its child once a second with the time left until `until`, down to zero,
// then stops. Without `until`, or with one already past, it builds once with zero and starts no timer.

#include <chrono>
#include <functional>
#include <optional>

#include <QWidget>

#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/date_time.h"

class CooldownBuilder final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(std::chrono::microseconds remaining)>;

    CooldownBuilder(std::optional<DateTime> until, Builder builder, const Clock& clock = Clock::system(),
                    Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    // A new point in time (compared by equality) restarts the count.
    void setUntil(std::optional<DateTime> until);
    std::chrono::microseconds remaining() const { return remaining_; }
    bool isTicking() const { return ticking_; }
    QWidget* child() const { return child_; }

private:
    std::chrono::microseconds timeLeft() const;
    void start();
    void tick();
    void rebuild();

    std::optional<DateTime> until_;
    Builder builder_;
    const Clock* clock_;
    Scheduler* scheduler_;
    Subscription timer_;
    bool ticking_ = false;
    std::chrono::microseconds remaining_{0};
    QWidget* child_ = nullptr;
};
