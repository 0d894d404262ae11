/*
 * Paints two identical standing silhouettes side by side and lays the complaint strokes over them,
 * clipped to the body. The constructor fixes the widget's size from the given height. Each paint
 * derives one area from that same height; bodyOutline builds the shape for it and scaled turns the
 * stored fractions into its pixels, so strokes keep their place on the body at any height.
 */
#include "app/ui/office/screens/patients/complaints/body_widget.h"

#include <cmath>

#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"

namespace {

// One standing figure, in fractions of its own box (half the area's width).
QPainterPath figure(const QRectF& box)
{
    const auto at = [&box](qreal x, qreal y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };
    const auto rect = [&box](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(box.left() + x * box.width(), box.top() + y * box.height(), w * box.width(), h * box.height());
    };
    QPainterPath path;
    // Head and neck overlap, as do torso and legs (the torso ends at 0.50, the legs begin at
    // 0.48). The default odd-even rule would leave holes there; winding fill counts them as body,
    // and simplified() below merges the parts so that no inner seams get drawn.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(rect(0.38, 0.02, 0.24, 0.12));                   // head
    path.addRoundedRect(rect(0.45, 0.13, 0.10, 0.04), 4, 4);         // neck
    QPainterPath torso;
    torso.moveTo(at(0.28, 0.17));
    torso.lineTo(at(0.72, 0.17));
    torso.lineTo(at(0.68, 0.50));
    torso.lineTo(at(0.32, 0.50));
    torso.closeSubpath();
    path.addPath(torso);
    path.addRoundedRect(rect(0.14, 0.18, 0.13, 0.34), 12, 12);       // right arm
    path.addRoundedRect(rect(0.73, 0.18, 0.13, 0.34), 12, 12);       // left arm
    path.addRoundedRect(rect(0.32, 0.48, 0.16, 0.48), 12, 12);       // right leg
    path.addRoundedRect(rect(0.52, 0.48, 0.16, 0.48), 12, 12);       // left leg
    return path.simplified();
}

} // namespace

BodyWidget::BodyWidget(Points points, qreal strokeWidth, int height, QWidget* parent)
    : QWidget(parent), points_(std::move(points)), strokeWidth_(strokeWidth), height_(height)
{
    setObjectName(QStringLiteral("BodyWidget"));
    setFixedSize(sizeHint());
}

QSize BodyWidget::sizeHint() const
{
    // Rounded up so the fractional area still fits: height 500 gives 363.6, hence 364 pixels.
    return {int(std::ceil(widthFor(height_))), height_};
}

QPainterPath BodyWidget::bodyOutline(const QSizeF& area)
{
    const qreal half = area.width() / 2;
    QPainterPath path = figure(QRectF(0, 0, half, area.height()));
    path.addPath(figure(QRectF(half, 0, half, area.height())));
    return path;
}

BodyWidget::Points BodyWidget::scaled(const Points& points, const QSizeF& area)
{
    if (area.width() <= 0 || area.height() <= 0)
        return {};
    Points result;
    // Nulls are carried over in place, because paintEvent needs them to see where a stroke ends.
    for (const std::optional<QPointF>& point : points)
        result.append(point ? std::optional<QPointF>(QPointF(point->x() * area.width(), point->y() * area.height()))
                            : std::nullopt);
    return result;
}

void BodyWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF area(widthFor(height_), height_);
    const QPainterPath outline = bodyOutline(area);
    QColor body = ThemeHelpers::onPrimary();
    body.setAlphaF(0.22);
    painter.fillPath(outline, body);
    painter.setPen(QPen(ThemeHelpers::white(0.45), 1.2));
    painter.drawPath(outline);

    // Clipping starts after the outline is drawn; set earlier, it would cut away the outer half of
    // the outline's pen.
    painter.setClipPath(outline);
    QColor stroke = ThemeHelpers::error();
    painter.setPen(QPen(stroke, strokeWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const Points pixels = scaled(points_, area);
    // A line needs two neighbouring points: A, B, null, C, D draws AB and CD but nothing from B to
    // C. An empty list or a single point draws nothing.
    for (qsizetype i = 0; i + 1 < pixels.size(); ++i) {
        if (pixels[i] && pixels[i + 1])
            painter.drawLine(*pixels[i], *pixels[i + 1]);
    }
}
