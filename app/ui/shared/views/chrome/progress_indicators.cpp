/*
 * Paints a bar and a spinning arc whose movement comes from a frame counter, phase_. A Scheduler
 * callback advances the counter about every 16 ms and requests a repaint, and paintEvent() turns
 * it into a position or an angle. Ticking starts when the widget is shown and is cancelled when it
 * is hidden; the bar also stops ticking while it has a value.
 */
#include "app/ui/shared/views/chrome/progress_indicators.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr auto kFrame = std::chrono::milliseconds(16);
// Frames for one run of the indeterminate bar (about 1.8 s) and one turn of the arc (about 1.3 s).
constexpr int kBarFrames = 112;
constexpr int kArcFrames = 84;

} // namespace

LinearProgressBar::LinearProgressBar(std::optional<double> value, const QColor& trackColor, const QColor& barColor,
                                     int height, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), value_(value), trackColor_(trackColor), barColor_(barColor), height_(height), scheduler_(&scheduler)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(height_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Stores the value as given, so value() can return one outside 0 to 1; only painting clamps it.
// value_ must be set before updateTicking(), which decides by it.
void LinearProgressBar::setValue(std::optional<double> value)
{
    value_ = value;
    updateTicking();
    update();
}

void LinearProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTicking();
}

void LinearProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ticks_.cancel();
}

void LinearProgressBar::updateTicking()
{
    // A known value needs no animation and a hidden bar no frames. phase_ is not reset, so the
    // segment continues where it stopped.
    if (value_ || !isVisible()) {
        ticks_.cancel();
        return;
    }
    ticks_ = scheduler_->periodic(kFrame, [this] {
        phase_ = (phase_ + 1) % kBarFrames;
        update();
    });
}

void LinearProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    const qreal radius = area.height() / 2.0;
    // The clip rounds everything painted after it, including the ends of the moving segment.
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    painter.setClipPath(clip);
    painter.fillRect(area, trackColor_);
    if (value_) {
        // Clamping keeps the fill inside the bar: 1.3 paints it full, -0.2 paints none.
        painter.fillRect(QRectF(0, 0, area.width() * std::clamp(*value_, 0.0, 1.0), area.height()), barColor_);
        return;
    }
    const qreal segment = area.width() * 0.35;
    // The segment enters from outside the left edge and leaves at the right. In a bar 200 wide it
    // is 70 long and starts at -70 in phase 0, at 65 (centred) in phase 56 and near 198 in phase
    // 111.
    const qreal start = -segment + (area.width() + segment) * phase_ / qreal(kBarFrames);
    painter.fillRect(QRectF(start, 0, segment, area.height()), barColor_);
}

CircularProgressIndicator::CircularProgressIndicator(const QColor& color, int size, qreal strokeWidth,
                                                     Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), color_(color), size_(size), strokeWidth_(strokeWidth), scheduler_(&scheduler)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size_, size_);
}

void CircularProgressIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ticks_ = scheduler_->periodic(kFrame, [this] {
        phase_ = (phase_ + 1) % kArcFrames;
        update();
    });
}

void CircularProgressIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ticks_.cancel();
}

void CircularProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, strokeWidth_, Qt::SolidLine, Qt::FlatCap));
    // The pen is centred on its path, so half the stroke would fall outside the widget without
    // this inset; a stroke of 2 needs 1 pixel on each side.
    const qreal inset = strokeWidth_ / 2.0;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from 3 o'clock. Phase 0 starts
    // at the top, and subtracting turns the arc clockwise: phase 21 gives 1440 - 21 * 68 = 12,
    // close to 3 o'clock. The negative span draws three quarters of a circle.
    const int start = 90 * 16 - phase_ * (360 * 16 / kArcFrames);
    painter.drawArc(area, start, -270 * 16);
}
