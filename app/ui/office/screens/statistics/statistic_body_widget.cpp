/*
 * Draws pain strokes as a heat map over a body silhouette. The constructor fixes the widget's size
 * from its height, and each repaint scales the fractional points to that area before handing them
 * to paintStrokes. There the strokes first gather in a transparent layer of their own, are cut to
 * the body's outline and only then reach the target painter, so the mask and the blend mode act on
 * the strokes as a whole.
 */
#include "app/ui/office/screens/statistics/statistic_body_widget.h"

#include <cmath>

#include <QImage>

#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/shared/theme/theme_helpers.h"

namespace {

QColor faintError()
{
    // One pass covers 1 %; fifty overlapping passes add up to about 39 % (1 − 0.99^50).
    QColor colour = ThemeHelpers::error();
    colour.setAlphaF(0.01f);
    return colour;
}

// Each segment on its own, so overlaps add up; an isolated point is a round dot.
void drawSegments(QPainter& painter, const StatisticBodyWidget::Points& pixels)
{
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        if (!pixels[i])
            continue;
        // The last point of a longer stroke draws nothing here, since the segment before it
        // already ended there.
        if (i + 1 < pixels.size() && pixels[i + 1])
            painter.drawLine(*pixels[i], *pixels[i + 1]);
        else if (i == 0 || !pixels[i - 1])
            painter.drawPoint(*pixels[i]);
    }
}

} // namespace

StatisticBodyWidget::StatisticBodyWidget(Points points, qreal strokeWidth, int height, std::optional<QColor> colour,
                                         QPainter::CompositionMode blendMode, QWidget* parent)
    : QWidget(parent), points_(std::move(points)), strokeWidth_(strokeWidth), height_(height),
      colour_(colour.value_or(faintError())), blendMode_(blendMode)
{
    setObjectName(QStringLiteral("StatisticBodyWidget"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize StatisticBodyWidget::sizeHint() const
{
    return {int(std::ceil(BodyWidget::widthFor(height_))), height_};
}

void StatisticBodyWidget::paintStrokes(QPainter& painter, const QSizeF& size, const Points& pixels,
                                       const QColor& colour, qreal strokeWidth, QPainter::CompositionMode blendMode,
                                       qreal pixelRatio)
{
    // Rounded up so that a fractional size loses no edge pixels: 100.5 wide at ratio 2 gives 201.
    const QSize device(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio)));
    if (device.isEmpty())
        return;
    QImage layer(device, QImage::Format_RGBA32FPx4_Premultiplied);
    layer.setDevicePixelRatio(pixelRatio);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn onto the target.
        QPainter strokes(&layer);
        strokes.setRenderHint(QPainter::Antialiasing);
        strokes.setPen(QPen(colour, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawSegments(strokes, pixels);
        // Only what lies on the body stays.
        strokes.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // DestinationIn keeps the strokes in proportion to the picture's alpha, so only its
        // opacity matters, not its colours.
        strokes.drawImage(QPointF(0, 0), BodyWidget::bodyPicture(size, pixelRatio));
    }
    painter.save();
    painter.setCompositionMode(blendMode);
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

void StatisticBodyWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QSizeF area(BodyWidget::widthFor(height_), height_);
    // The body as the patient record shows it: without it the faint strokes float on the dark card.
    painter.drawImage(QPointF(0, 0), silhouette_.picture(area, devicePixelRatioF(), ThemeHelpers::onPrimary()));
    paintStrokes(painter, area, BodyWidget::scaled(points_, area), colour_, strokeWidth_, blendMode_,
                 devicePixelRatioF());
}
