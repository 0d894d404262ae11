#pragma once

// The ease-out curve (0, 0, 0.58, 1) the calendar's pages slide with.

#include <QEasingCurve>

inline QEasingCurve calendarSlideCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}
