/*
 * Turns a scheduler's periodic ticks into eased values for a callback.
 */
#include "app/ui/shared/views/layout/timed_transition.h"

#include <algorithm>
#include <memory>

#include <QPointF>

void TimedTransition::start(qreal from, qreal to, Scheduler::Duration duration, QEasingCurve curve,
                            std::function<void(qreal)> onValue, std::function<void()> onDone)
{
    ticks_.cancel();
    running_ = true;
    if (duration.count() <= 0) {
        running_ = false;
        onValue(to);
        if (onDone)
            onDone();
        return;
    }
    // Shared, as the lambda is not mutable and its copies must count the same time.
    auto elapsed = std::make_shared<Scheduler::Duration>(0);
    ticks_ = scheduler_->periodic(kFrame, [this, elapsed, from, to, duration, curve, onValue, onDone] {
        *elapsed += kFrame;
        // Time is counted in frames: 100 ms takes 7 of them, as 112 / 100 is cut to 1.
        const qreal progress = std::min<qreal>(1.0, qreal(elapsed->count()) / qreal(duration.count()));
        onValue(from + (to - from) * curve.valueForProgress(progress));
        if (progress >= 1.0) {
            // Both steps come before onDone, so it sees isRunning false and a transition it starts
            // is not cancelled here.
            running_ = false;
            ticks_.cancel();
            if (onDone)
                onDone();
        }
    });
}

QEasingCurve easeOutCubicCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
    return curve;
}
