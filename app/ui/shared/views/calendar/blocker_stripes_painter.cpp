#include "app/ui/shared/views/calendar/blocker_stripes_painter.h"

#include <QPainter>
#include <QPainterPath>

void BlockerStripesPainter::paint(QPainter& painter, const QRectF& rect, const QColor& color, double radius)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(color, strokeWidth));
    // Lines from the bottom edge up to the right; start left of the box so its lower-left corner is covered.
    for (double x = rect.left() - rect.height(); x < rect.right(); x += spacing)
        painter.drawLine(QPointF(x, rect.bottom()), QPointF(x + rect.height(), rect.top()));
    painter.restore();
}
