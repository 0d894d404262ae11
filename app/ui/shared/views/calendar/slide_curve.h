#pragma once

// The ease-out curve (0, 0, 0.58, 1) the calendar's pages slide with.

#include <QEasingCurve>

// The cubic Bézier curve from (0, 0) over (x1, y1) and (x2, y2) to (1, 1).
inline QEasingCurve cubicCurve(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

inline QEasingCurve calendarSlideCurve()
{
    return cubicCurve(0, 0, 0.58, 1);
}
