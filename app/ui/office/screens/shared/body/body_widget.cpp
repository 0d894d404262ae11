/*
 * Draws two figures side by side with strokes on top and turns mouse drags into points. Points are
 * fractions of the area from 0 to 1, and an empty entry ends a stroke. A drag only reports points
 * through onPoint; the widget does not add them to its own list, so a stroke appears once the
 * owner passes the new list to setPoints. The tinted silhouette is cached and the strokes go onto
 * a copy of it at each paint. BodyMapBox lays the drawing widget over the same silhouette in the
 * error colour.
 */
#include "app/ui/office/screens/shared/body/body_widget.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPixmap>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// One standing figure, in fractions of its own box (half the area's width).
QPainterPath figure(const QRectF& box)
{
    // Both helpers turn fractions into coordinates of the box: in a box with left 100 and width
    // 100, x = 0.28 lands at 128.
    const auto at = [&box](qreal x, qreal y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };
    const auto rect = [&box](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(box.left() + x * box.width(), box.top() + y * box.height(), w * box.width(), h * box.height());
    };
    QPainterPath path;
    // The parts overlap, for example the legs from 0.48 and the torso down to 0.50. Odd-even
    // filling would leave holes there.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(rect(0.38, 0.02, 0.24, 0.12));                   // head
    // The corner radii are absolute lengths and do not scale with the box, so limbs look rounder
    // in a small area.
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
    // Merges the overlapping parts into one outline without inner edges.
    return path.simplified();
}

// The pen of the symbol font.
constexpr Symbol kPenSymbol{0xE3C9};

} // namespace

void BodyMapPainter::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(blendMode_);
    QColor color = color_;
    // Replaces whatever alpha the given colour had.
    color.setAlphaF(0.1);
    painter.setPen(QPen(color, strokeWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Joins neighbours only if both hold a point: A, B, none, C draws A–B and nothing for C. Lists
    // of zero or one entry draw nothing, so a single click leaves no mark.
    for (qsizetype i = 0; i + 1 < pixels_.size(); ++i) {
        if (pixels_[i] && pixels_[i + 1])
            painter.drawLine(*pixels_[i], *pixels_[i + 1]);
    }
    painter.restore();
}

// Rebuilds the picture only when the area, the pixel ratio or the colour differs from the last
// call. The reference points at the cache itself, so a caller that wants to draw on the picture
// must copy it first.
const QImage& TintedBodyCache::picture(const QSizeF& area, qreal devicePixelRatio, const QColor& color)
{
    if (picture_.isNull() || area != area_ || devicePixelRatio != devicePixelRatio_ || color != color_) {
        picture_ = BodyWidget::tinted(BodyWidget::bodyPicture(area, devicePixelRatio), color);
        area_ = area;
        devicePixelRatio_ = devicePixelRatio;
        color_ = color;
    }
    return picture_;
}

BodyWidget::BodyWidget(Points points, qreal strokeWidth, int height, QWidget* parent)
    : BodyWidget(std::move(points), Options{.strokeWidth = strokeWidth, .height = height}, parent)
{
}

BodyWidget::BodyWidget(Points points, Options options, QWidget* parent)
    : QWidget(parent), points_(std::move(points)), options_(std::move(options))
{
    setObjectName(u"BodyWidget"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    if (options_.drawingEnabled) {
        setCursor(Qt::CrossCursor);
        setAttribute(Qt::WA_AcceptTouchEvents);
    }
}

QSize BodyWidget::sizeHint() const
{
    // The width follows from the height and is rounded up so that no part is cut off; a negative
    // height counts as 0.
    return {int(std::ceil(widthFor(options_.height))), std::max(options_.height, 0)};
}

QPainterPath BodyWidget::bodyOutline(const QSizeF& area)
{
    // An area 200 wide gives one figure from 0 to 100 and the other from 100 to 200.
    const qreal half = area.width() / 2;
    QPainterPath path = figure(QRectF(0, 0, half, area.height()));
    path.addPath(figure(QRectF(half, 0, half, area.height())));
    return path;
}

QImage BodyWidget::bodyPicture(const QSizeF& area, qreal devicePixelRatio)
{
    if (area.width() <= 0 || area.height() <= 0)
        return {};
    // Rounded up to whole device pixels: 101 at a ratio of 1.5 is 151.5 and becomes 152.
    const QSize pixels(int(std::ceil(area.width() * devicePixelRatio)), int(std::ceil(area.height() * devicePixelRatio)));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter opens, so that the outline can be drawn in logical units.
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // White is a placeholder; only the coverage matters, as tinted() replaces the colour.
    painter.fillPath(bodyOutline(area), Qt::white);
    return picture;
}

QImage BodyWidget::tinted(const QImage& picture, const QColor& color)
{
    QImage result = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    // SourceIn keeps the alpha already in the picture and swaps the colour, so the smooth edges
    // survive and the surroundings stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), result.deviceIndependentSize()), color);
    return result;
}

// The reverse of normalised(): (0.5, 0.25) on 200 × 400 becomes (100, 100). Empty entries are
// kept, otherwise separate strokes would be joined.
BodyWidget::Points BodyWidget::scaled(const Points& points, const QSizeF& area)
{
    if (area.width() <= 0 || area.height() <= 0)
        return {};
    Points result;
    for (const std::optional<QPointF>& point : points)
        result.append(point ? std::optional<QPointF>(QPointF(point->x() * area.width(), point->y() * area.height()))
                            : std::nullopt);
    return result;
}

std::optional<QPointF> BodyWidget::normalised(const QPointF& local, const QSizeF& area)
{
    if (area.width() <= 0 || area.height() <= 0)
        return std::nullopt;
    // A drag beyond the edge sticks to it: x = 250 on a width of 200 gives 1.0.
    return QPointF(std::clamp(local.x() / area.width(), 0.0, 1.0), std::clamp(local.y() / area.height(), 0.0, 1.0));
}

void BodyWidget::setPoints(const Points& points)
{
    if (points == points_)
        return;
    points_ = points;
    update();
}

void BodyWidget::paintEvent(QPaintEvent*)
{
    const QSizeF box = area();
    if (box.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // This copy shares its data with the cache until the painter below opens on it and detaches
    // it, so strokes never reach the cached silhouette.
    QImage layer = silhouette_.picture(box, ratio, ThemeHelpers::onPrimary());
    {
        // Painting into the layer confines the blend mode to silhouette and strokes, apart from
        // what lies behind the widget. The block closes this painter before the layer is drawn.
        QPainter strokes(&layer);
        BodyMapPainter(scaled(points_, box), ThemeHelpers::error(), options_.strokeWidth, options_.blendMode)
            .paint(strokes);
    }
    QPainter painter(this);
    painter.setClipRect(QRectF(QPointF(0, 0), box));
    painter.drawImage(QPointF(0, 0), layer);
}

void BodyWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (options_.drawingEnabled && !cursorRequested_) {
        // Set before the attempt, so the pen is tried once, on the first show, even if the font
        // lacks it.
        cursorRequested_ = true;
        initCursor();
    }
}

void BodyWidget::initCursor()
{
    // The pen of the bundled symbol font; the cross cursor stays when the font lacks it.
    const QFont font = ThemeHelpers::symbolFont(kPenSymbol.style, 32);
    const QFontMetricsF metrics(font);
    if (!metrics.inFontUcs4(kPenSymbol.codePoint)) {
        devLog(u"⚠️ Stift-Cursor nicht verfuegbar: "_s + u"Das Symbol fehlt in der Schrift "_s + font.family());
        return;
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(ThemeHelpers::error());
        painter.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QString::fromUcs4(&kPenSymbol.codePoint, 1));
    }
    // The hot spot lies near the lower left corner, so points are taken there and not at the
    // pixmap's centre.
    setCursor(QCursor(pixmap, 2, 29));
    hasPenCursor_ = true;
}

void BodyWidget::report(std::optional<QPointF> point)
{
    if (options_.onPoint)
        options_.onPoint(point);
}

void BodyWidget::handlePoint(const QPointF& local)
{
    if (const std::optional<QPointF> point = normalised(local, area()))
        report(point);
}

void BodyWidget::mousePressEvent(QMouseEvent* event)
{
    if (!options_.drawingEnabled || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Leaves before drawing_ is set, so the moves that follow are not taken for a stroke.
    if (area().isEmpty())
        return;
    drawing_ = true;
    // If the list still ends in a point, a break goes out first; otherwise the painter would
    // connect that point with the new one.
    if (!points_.isEmpty() && points_.last())
        report(std::nullopt);
    handlePoint(event->position());
}

void BodyWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!options_.drawingEnabled || !drawing_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    handlePoint(event->position());
}

void BodyWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!options_.drawingEnabled || !drawing_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    drawing_ = false;
    report(std::nullopt);
}

bool BodyWidget::event(QEvent* event)
{
    // A drag the window loses (another grab, a cancelled touch) ends the stroke like a release.
    if (drawing_ && (event->type() == QEvent::UngrabMouse || event->type() == QEvent::TouchCancel)) {
        // Cleared first, so a release that still arrives does not report a second end. The event
        // goes on to the base class either way.
        drawing_ = false;
        report(std::nullopt);
    }
    return QWidget::event(event);
}

// The height is copied before the options are moved into the child; reading them afterwards would
// be wrong.
BodyMapBox::BodyMapBox(BodyWidget::Points points, BodyWidget::Options options, QWidget* parent)
    : QWidget(parent), height_(options.height)
{
    setObjectName(u"BodyMapBox"_s);
    body_ = new BodyWidget(std::move(points), std::move(options), this);
    setFixedSize(body_->sizeHint());
}

QSize BodyMapBox::sizeHint() const
{
    return body_->sizeHint();
}

void BodyMapBox::paintEvent(QPaintEvent*)
{
    const QSizeF area(BodyWidget::widthFor(height_), height_);
    if (area.isEmpty())
        return;
    QPainter painter(this);
    // A parent paints before its children, so this silhouette shows only where the layer of the
    // child lets it through.
    painter.drawImage(QPointF(0, 0), silhouette_.picture(area, devicePixelRatioF(), ThemeHelpers::error()));
}

void BodyMapBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    body_->move(0, 0);
}
