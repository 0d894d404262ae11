#pragma once

// A drag with the left button held, in steps on a fake clock: for gestures that judge the pointer's speed.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/time/clock.h"

namespace calendar_test {

// Presses at `from`, moves `by` in `steps` equal steps `microsPerStep` apart and lets go at the end, all
// sent to `widget` (as Qt sends them to the widget the press went down on).
inline void swipe(QWidget* widget, QPointF from, QPointF by, int steps, qint64 microsPerStep, FakeClock& clock)
{
    const auto send = [&](QEvent::Type type, const QPointF& at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from);
    for (int step = 1; step <= steps; ++step) {
        clock.advanceMicros(microsPerStep);
        send(step < steps ? QEvent::MouseMove : QEvent::MouseButtonRelease, from + by * step / steps);
    }
}

} // namespace calendar_test
