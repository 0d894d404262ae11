#pragma once

#include <functional>

#include <QEasingCurve>

#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

// A value moving from one end to the other over a duration, in frames of about 16 ms on the Scheduler
// (virtual time in tests). The last frame always lands exactly on the target; a new start or a cancel ends
// the running one.
class TimedTransition {
public:
    static constexpr Scheduler::Duration kFrame = std::chrono::milliseconds(16);

    explicit TimedTransition(Scheduler& scheduler) : scheduler_(&scheduler) {}

    // Calls `onValue` with from … to (eased by `curve`) on every frame; `onDone` after the last.
    void start(qreal from, qreal to, Scheduler::Duration duration, QEasingCurve curve, std::function<void(qreal)> onValue,
               std::function<void()> onDone = {});
    void cancel() { ticks_.cancel(); }
    bool isRunning() const { return running_; }

private:
    Scheduler* scheduler_;
    Subscription ticks_;
    bool running_ = false;
};

// The decelerating curve the kit's size transitions use: cubic (0.215, 0.61, 0.355, 1).
QEasingCurve easeOutCubicCurve();
