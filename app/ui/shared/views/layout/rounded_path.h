#pragma once

#include <QPainterPath>
#include <QRectF>

// Corner radii of a card, clockwise from the top left.
struct CornerRadii {
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomRight = 0;
    qreal bottomLeft = 0;

    bool operator==(const CornerRadii&) const = default;
};

// A rectangle with its own radius on each corner (each cut to half the shorter side).
QPainterPath roundedRectPath(const QRectF& rect, const CornerRadii& radii);
