#pragma once

#include <algorithm>

#include <QPainterPath>
#include <QRectF>

#include "app/ui/shared/views/layout/practice_size.h"

// The shape of every filter chip: a rounded rectangle with the large radius on every corner and no border
// line of its own.
struct PracticeRoundedLShape {
    static constexpr qreal radius = PracticeBorderRadius::l;

    static QPainterPath path(const QRectF& rect)
    {
        QPainterPath shape;
        const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
        shape.addRoundedRect(rect, r, r);
        return shape;
    }
};
