#pragma once

// The body picture complaints are drawn on: front and back view side by side, 800 : 1100, drawn by us as
// simple silhouettes. Points are fractions of the area; a null ends a stroke. Strokes show only inside the
// body's outline, in the error colour. This read-only form draws; it takes no input.

#include <optional>

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

class BodyWidget final : public QWidget {
    Q_OBJECT
public:
    using Points = QList<std::optional<QPointF>>;

    BodyWidget(Points points, qreal strokeWidth, int height, QWidget* parent = nullptr);

    static qreal widthFor(int height) { return height / 1100.0 * 800.0; }
    // The outline of both views in an area of that size.
    static QPainterPath bodyOutline(const QSizeF& area);
    // The points in pixels of an area of that size; none for an empty area.
    static Points scaled(const Points& points, const QSizeF& area);

    const Points& points() const { return points_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Points points_;
    qreal strokeWidth_;
    int height_;
};
