#include "app/ui/office/screens/statistics/germany_map_widget.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWheelEvent>

#include "app/ui/office/screens/statistics/offline_germany_layers.h"
#include "app/ui/shared/theme/theme_helpers.h"

using namespace germany_map;

namespace {

const QColor kBackground(0xEE, 0xF2, 0xF1);
constexpr double kMarkerSize = 42;
constexpr double kMarkerIconSize = 24;
constexpr char32_t kLocationIcon = 0xE0C8;
// One wheel notch (120 eighths of a degree) zooms by half a level.
constexpr double kZoomPerNotch = 0.5;

} // namespace

GermanyMapWidget::GermanyMapWidget(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), layers_(std::make_unique<OfflineGermanyLayers>())
{
    camera_ = {options_.center, options_.zoom, QSizeF(size())};
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
}

GermanyMapWidget::~GermanyMapWidget() = default;

void GermanyMapWidget::setCamera(const MapCamera& camera)
{
    camera_ = camera;
    camera_.size = QSizeF(size());
    update();
}

void GermanyMapWidget::setHeatMapShown(bool shown)
{
    heatShown_ = shown;
    update();
}

void GermanyMapWidget::setCityLabelsShown(bool shown)
{
    labelsShown_ = shown;
    update();
}

void GermanyMapWidget::resizeEvent(QResizeEvent* event)
{
    camera_.size = QSizeF(size());
    QWidget::resizeEvent(event);
}

void GermanyMapWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    camera_.size = QSizeF(size());
    if (options_.cornerRadius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), options_.cornerRadius, options_.cornerRadius);
        painter.setClipPath(clip);
    }
    painter.fillRect(rect(), kBackground);
    layers_->paintStates(painter, camera_);
    if (labelsShown_)
        layers_->paintCityLabels(painter, camera_);
    if (heatShown_)
        paintHeatMap(painter);
    paintMarker(painter);
}

void GermanyMapWidget::paintHeatMap(QPainter& painter)
{
    if (options_.heatPoints.empty() || width() <= 0 || height() <= 0)
        return;
    const QPoint origin(int(std::floor(camera_.origin().x())), int(std::floor(camera_.origin().y())));
    const QRect view(origin, size());
    const std::uint64_t key = heatPointsKey(options_.heatPoints);
    if (key != heatKey_ || camera_.zoom != heatZoom_ || !heatArea_.contains(view)) {
        // The image reaches a quarter of the view beyond each edge, so that short drags reuse it; more
        // would make every zoom step pay for pixels nobody sees.
        // Computed at half the resolution (a zoom level less: half the world pixels, spots of half the
        // radius) and drawn twice as large: the heat is a soft blur, so the quarter of the pixels looks the
        // same, and each zoom step pays a quarter of the work. Even edges keep the halves whole pixels.
        const int marginX = width() / 4;
        const int marginY = height() / 4;
        heatArea_ = view.adjusted(-marginX, -marginY, marginX, marginY);
        heatArea_.setLeft(heatArea_.left() & ~1);
        heatArea_.setTop(heatArea_.top() & ~1);
        heatArea_.setWidth((heatArea_.width() + 1) & ~1);
        heatArea_.setHeight((heatArea_.height() + 1) & ~1);
        const QRect halfArea(heatArea_.topLeft() / 2, heatArea_.size() / 2);
        HeatmapStyle half;
        half.radius /= 2;
        heatImage_ = heatmapImage(options_.heatPoints, camera_.zoom - 1, halfArea, half);
        heatKey_ = key;
        heatZoom_ = camera_.zoom;
        ++heatImageBuilds_;
    }
    // Whole pixels of the view: the image's half pixels are found by halving the offset.
    const QPointF offset = QPointF(heatArea_.topLeft()) - camera_.origin();
    const QPoint at(int(std::lround(offset.x())), int(std::lround(offset.y())));
    const QRectF source(QPointF(rect().translated(-at).topLeft()) / 2, QSizeF(size()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), heatImage_, source);
    painter.restore();
}

void GermanyMapWidget::paintMarker(QPainter& painter) const
{
    if (!options_.marker)
        return;
    const QPointF at = camera_.toScreen(*options_.marker);
    const double radius = kMarkerSize / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow 4 below: black at 20 % fading out over the blur of 8.
    const QPointF shadowAt = at + QPointF(0, 4);
    QRadialGradient shadow(shadowAt, radius + 8);
    shadow.setColorAt(0, ThemeHelpers::black(0.2));
    shadow.setColorAt(radius / (radius + 8), ThemeHelpers::black(0.2 * 0.5));
    shadow.setColorAt(1, ThemeHelpers::black(0));
    painter.setBrush(shadow);
    painter.drawEllipse(shadowAt, radius + 8, radius + 8);
    painter.setBrush(ThemeHelpers::primaryColor());
    painter.drawEllipse(at, radius, radius);
    painter.setFont(ThemeHelpers::symbolFont(SymbolStyle::outlined, kMarkerIconSize));
    painter.setPen(ThemeHelpers::white());
    painter.drawText(QRectF(at.x() - radius, at.y() - radius, kMarkerSize, kMarkerSize), Qt::AlignCenter,
                     QString::fromUcs4(&kLocationIcon, 1));
    painter.restore();
}

void GermanyMapWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragFrom_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void GermanyMapWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragFrom_)
        return QWidget::mouseMoveEvent(event);
    const QPoint now = event->position().toPoint();
    camera_ = camera_.panned(QPointF(now - *dragFrom_));
    dragFrom_ = now;
    update();
    event->accept();
}

void GermanyMapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragFrom_)
        return QWidget::mouseReleaseEvent(event);
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

void GermanyMapWidget::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return QWidget::wheelEvent(event);
    camera_ = camera_.zoomedAround(event->position(), notches * kZoomPerNotch);
    update();
    event->accept();
}
