#pragma once

// The statistics' complaints map: every pain area the filtered patients drew, on the front and back body
// views, each segment painted on its own in a faint colour so that regions many patients (or many strokes)
// marked show stronger. The strokes gather in a float layer (8 bits would round each faint segment up) and
// are kept only where the body is, over the body's light silhouette.

#include <optional>

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QWidget>

#include "app/ui/office/screens/shared/body/body_widget.h"

class StatisticBodyWidget final : public QWidget {
    Q_OBJECT
public:
    using Points = QList<std::optional<QPointF>>;

    // Points are fractions of the picture's width and height; a null separates strokes. The colour is the
    // theme's error colour at 1 % when none.
    StatisticBodyWidget(Points points, qreal strokeWidth = 18, int height = 368,
                        std::optional<QColor> colour = std::nullopt,
                        QPainter::CompositionMode blendMode = QPainter::CompositionMode_SourceOver,
                        QWidget* parent = nullptr);

    const Points& points() const { return points_; }
    QColor colour() const { return colour_; }
    QSize sizeHint() const override;

    // The strokes for an area of `size` (points in pixels), masked by the body outline of that area.
    static void paintStrokes(QPainter& painter, const QSizeF& size, const Points& pixels, const QColor& colour,
                             qreal strokeWidth, QPainter::CompositionMode blendMode, qreal pixelRatio = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Points points_;
    qreal strokeWidth_;
    int height_;
    QColor colour_;
    QPainter::CompositionMode blendMode_;
    TintedBodyCache silhouette_;
};
