/*
 * Draws the outline clockwise, four edges joined by quarter arcs, from radii cut beforehand so
 * that neighbouring arcs cannot overlap.
 */
#include "app/ui/shared/views/layout/rounded_path.h"

#include <algorithm>

QPainterPath roundedRectPath(const QRectF& rect, const CornerRadii& radii)
{
    // In a 100 by 40 rectangle the limit is 20, so a radius of 30 becomes 20.
    const qreal limit = std::min(rect.width(), rect.height()) / 2.0;
    const auto cut = [limit](qreal r) { return std::clamp(r, 0.0, limit); };
    const qreal tl = cut(radii.topLeft), tr = cut(radii.topRight), br = cut(radii.bottomRight), bl = cut(radii.bottomLeft);
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    // Qt's angles start at three o'clock and grow counter-clockwise: 90 is the top, a sweep of -90
    // goes clockwise.
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}
