/*
 * Draws a playback bar and turns mouse positions into seeks. It stores no position of its own:
 * painting asks the Player callbacks each time, so the owner has to call update() when playback
 * moves on.
 */
#include "app/ui/office/screens/patients/viewer/rounded_video_progress.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kBarHeight = 6;
constexpr int kPadding = 8;

} // namespace

RoundedVideoProgress::RoundedVideoProgress(Player player, QColor played, QWidget* parent)
    : QWidget(parent), player_(std::move(player)), played_(played)
{
    setObjectName(QStringLiteral("RoundedVideoProgress"));
    setMinimumHeight(kBarHeight + 2 * kPadding);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A missing callback counts as 0, and an unknown duration gives 0 instead of a division by zero.
// 15000 of 60000 ms gives 0.25.
double RoundedVideoProgress::playedFraction() const
{
    const qint64 duration = player_.duration ? player_.duration() : 0;
    if (duration <= 0)
        return 0;
    return std::clamp(double(player_.position ? player_.position() : 0) / double(duration), 0.0, 1.0);
}

void RoundedVideoProgress::seekToRelative(double fraction)
{
    const qint64 duration = player_.duration ? player_.duration() : 0;
    // Without a known duration a fraction has no target, so the request is dropped.
    if (player_.seek && duration > 0)
        player_.seek(qint64(std::clamp(fraction, 0.0, 1.0) * double(duration)));
}

double RoundedVideoProgress::fractionAt(double x) const
{
    return std::clamp(x / std::max(1, width()), 0.0, 1.0);
}

void RoundedVideoProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 200 by 22 the bar starts at (8, 8) and is 184 wide; a share of 0.25 fills 46 of it.
    const QRectF bar(kPadding, (height() - kBarHeight) / 2.0, width() - 2 * kPadding, kBarHeight);
    QPainterPath track;
    track.addRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
    painter.fillPath(track, QColor(255, 255, 255, 61));
    const double share = playedFraction();
    if (share > 0) {
        QPainterPath played;
        played.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * share, kBarHeight), kBarHeight / 2.0,
                              kBarHeight / 2.0);
        painter.fillPath(played, played_);
    }
}

void RoundedVideoProgress::mousePressEvent(QMouseEvent* event)
{
    seekToRelative(fractionAt(event->position().x()));
    // Accepted so that the press does not travel on to the parent widget.
    event->accept();
}

void RoundedVideoProgress::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        seekToRelative(fractionAt(event->position().x()));
    event->accept();
}
