#pragma once

// Diagonal stripes rising to the right, drawn over a box clipped to its rounded corners: blockers, absences
// and meeting bands share them.

#include <QColor>
#include <QRectF>

class QPainter;

class BlockerStripesPainter {
public:
    static constexpr double spacing = 8;
    static constexpr double strokeWidth = 1.5;

    // Stripes in `color` across `rect`, clipped to its `radius` corners; the painter's state is restored.
    static void paint(QPainter& painter, const QRectF& rect, const QColor& color, double radius = 16);
};
