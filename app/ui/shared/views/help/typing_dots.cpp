/*
 * Plays a vector animation by rendering one frame at a time into an image, which the paint event
 * then copies to the widget. The constructor loads and recolours the animation, sets the timer's
 * pace and renders frame 0. Each timeout advances the frame, renders it and requests a repaint.
 * The timer runs only while the widget is shown.
 */
#include "app/ui/shared/views/help/typing_dots.h"

#include <rlottie.h>

#include <QFile>
#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"
#include "platform/log/dev_log.h"

TypingDots::TypingDots(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    QFile file(kAsset);
    // Qt reads the file because the path is a Qt resource, which rlottie cannot open. The final
    // false turns off rlottie's model cache for this load.
    if (file.open(QIODevice::ReadOnly))
        animation_ = rlottie::Animation::loadFromData(file.readAll().toStdString(), kAsset.toStdString(), "", false);
    // A file that did not open and data that did not parse both end here, with no timer connection
    // and a null frame.
    if (!animation_) {
        devLog(QStringLiteral("⚠️ Animation %1 nicht lesbar").arg(kAsset));
        return;
    }
    // White on the accent-coloured bubble, whatever colours the file carries.
    animation_->setValue<rlottie::Property::FillColor>("**", rlottie::Color(1, 1, 1));
    animation_->setValue<rlottie::Property::StrokeColor>("**", rlottie::Color(1, 1, 1));
    // A rate of zero or less falls back to 30, which avoids a division by zero; 30 frames per
    // second give an interval of 33 ms.
    const double rate = animation_->frameRate() > 0 ? animation_->frameRate() : 30.0;
    timer_.setInterval(int(1000.0 / rate));
    connect(&timer_, &QTimer::timeout, this, &TypingDots::nextFrame);
    render(0);
}

TypingDots::~TypingDots() = default;

void TypingDots::nextFrame()
{
    if (!animation_)
        return;
    // At least 1, so the modulo never divides by zero. With 60 frames, 59 is followed by 0.
    const std::size_t total = std::max<std::size_t>(animation_->totalFrame(), 1);
    frameNumber_ = (frameNumber_ + 1) % total;
    render(frameNumber_);
    update();
}

void TypingDots::render(std::size_t frameNumber)
{
    // The animation draws at the device's pixel ratio, so the dots stay sharp on a fine screen.
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 1.5 the image is 144 × 84 pixels. It is reallocated only when that size
    // changes.
    const QSize pixels(qRound(kWidth * ratio), qRound(kHeight * ratio));
    if (frame_.size() != pixels)
        frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    frame_.fill(ThemeHelpers::transparent());
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(frame_.bits()), std::size_t(pixels.width()),
                             std::size_t(pixels.height()), std::size_t(frame_.bytesPerLine()));
    // The file's own box is 96 × 56: drawn into the whole box it covers it.
    animation_->renderSync(frameNumber, surface, false);
    // Tells the painter that the image is high-resolution, so it still covers 96 × 56 logical
    // units.
    frame_.setDevicePixelRatio(ratio);
}

void TypingDots::paintEvent(QPaintEvent*)
{
    if (frame_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), frame_);
}

void TypingDots::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (animation_)
        timer_.start();
}

// Stopping keeps frameNumber_, so the next show carries on from the same frame.
void TypingDots::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}
