#pragma once

// The body picture complaints are drawn on: front and back view side by side, 800 : 1100, drawn by us as
// simple silhouettes. Points are fractions of the area; a null ends a stroke.
//
// The widget paints the body tinted in the on-primary colour into a layer of its own and erases the
// strokes from that layer (clear blend mode). Every host puts a copy of the body tinted in the error colour
// directly beneath it (BodyMapBox), so the drawn places show in the error colour and only inside the
// body's outline.

#include <functional>
#include <optional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

// Paints strokes given in pixels: each pair of neighbouring points joined by a round-capped line; a lone
// point between two nulls draws nothing.
class BodyMapPainter {
public:
    using Points = QList<std::optional<QPointF>>;

    BodyMapPainter(Points pixels, QColor color, qreal strokeWidth, QPainter::CompositionMode blendMode)
        : pixels_(std::move(pixels)), color_(std::move(color)), strokeWidth_(strokeWidth), blendMode_(blendMode)
    {
    }

    void paint(QPainter& painter) const;

private:
    Points pixels_;
    QColor color_;
    qreal strokeWidth_;
    QPainter::CompositionMode blendMode_;
};

// The tinted body picture of the last paint, made again only when the size, the pixel ratio or the colour
// changes: a stroke being drawn repaints on every pointer move.
class TintedBodyCache {
public:
    const QImage& picture(const QSizeF& area, qreal devicePixelRatio, const QColor& color);

private:
    QImage picture_;
    QSizeF area_;
    qreal devicePixelRatio_ = 0;
    QColor color_;
};

class BodyWidget final : public QWidget {
    Q_OBJECT
public:
    using Points = QList<std::optional<QPointF>>;

    struct Options {
        // Hears each normalised point and each stroke end (none) while drawing is enabled.
        std::function<void(std::optional<QPointF>)> onPoint;
        bool drawingEnabled = false;
        qreal strokeWidth = 18;
        QPainter::CompositionMode blendMode = QPainter::CompositionMode_Clear;
        int height = 500;
    };

    // The read-only form.
    BodyWidget(Points points, qreal strokeWidth, int height, QWidget* parent = nullptr);
    BodyWidget(Points points, Options options, QWidget* parent = nullptr);

    static qreal widthFor(int height) { return height / 1100.0 * 800.0; }
    // The outline of both views in an area of that size.
    static QPainterPath bodyOutline(const QSizeF& area);
    // The body picture for an area of that size: the opaque silhouette on a transparent ground.
    static QImage bodyPicture(const QSizeF& area, qreal devicePixelRatio = 1.0);
    // The picture in one colour over its own alpha.
    static QImage tinted(const QImage& picture, const QColor& color);
    // The points in pixels of an area of that size; none for an empty area.
    static Points scaled(const Points& points, const QSizeF& area);
    // The pointer position as a point of an area of that size, clamped to its edges; none for an empty area.
    static std::optional<QPointF> normalised(const QPointF& local, const QSizeF& area);

    const Points& points() const { return points_; }
    void setPoints(const Points& points);
    bool isDrawingEnabled() const { return options_.drawingEnabled; }
    qreal strokeWidth() const { return options_.strokeWidth; }
    // False while the pen cursor is not made (the cross cursor shows then).
    bool hasPenCursor() const { return hasPenCursor_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QSizeF area() const { return {widthFor(options_.height), qreal(options_.height)}; }
    void handlePoint(const QPointF& local);
    void report(std::optional<QPointF> point);
    void initCursor();

    Points points_;
    Options options_;
    bool drawing_ = false;
    bool cursorRequested_ = false;
    bool hasPenCursor_ = false;
    TintedBodyCache silhouette_;
};

// The body tinted in the error colour with a BodyWidget of the same size over it: what every host of a
// body drawing shows.
class BodyMapBox final : public QWidget {
    Q_OBJECT
public:
    BodyMapBox(BodyWidget::Points points, BodyWidget::Options options, QWidget* parent = nullptr);

    BodyWidget* body() const { return body_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BodyWidget* body_;
    int height_;
    TintedBodyCache silhouette_;
};
