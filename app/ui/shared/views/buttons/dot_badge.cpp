/*
 * Paints a small status dot and a one-pixel divider line, both as transparent widgets drawn by
 * hand in their paint events. The dot's size depends on whether it has a ring, so the constructor
 * fixes it once and painting reads the same diameter. The divider keeps geometry apart from
 * drawing: one method gives the span, another turns its width into gradient positions, and the
 * paint event combines the two.
 */
#include "app/ui/shared/views/buttons/dot_badge.h"

#include <algorithm>

#include <QLinearGradient>
#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"

DotBadge::DotBadge(const QColor& color, std::optional<QColor> ringColor, QWidget* parent)
    : QWidget(parent), color_(color), ringColor_(std::move(ringColor))
{
    setFixedSize(diameter(), diameter());
    setAttribute(Qt::WA_TranslucentBackground);
}

DotBadge* DotBadge::fromTone(MainNavBadgeTone tone, std::optional<QColor> ringColor, QWidget* parent)
{
    return new DotBadge(colorForTone(tone), std::move(ringColor), parent);
}

QColor DotBadge::colorForTone(MainNavBadgeTone tone)
{
    switch (tone) {
    case MainNavBadgeTone::success:
        return ThemeHelpers::statusGreen();
    case MainNavBadgeTone::error:
    case MainNavBadgeTone::warning:
        break;
    }
    return ThemeHelpers::error();
}

void DotBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    const QRectF area(0, 0, diameter(), diameter());
    painter.drawEllipse(area);
    // The 2-pixel pen is centred on its path, so insetting by 1 keeps the ring inside the widget.
    // It covers the outer 2 pixels of the 12, which leaves 8 of the fill showing, as wide as a dot
    // without a ring.
    if (ringColor_) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(*ringColor_, 2));
        painter.drawEllipse(area.adjusted(1, 1, -1, -1));
    }
}

DividerColored::DividerColored(const QColor& color, bool fadedEnds, int sideInset, QWidget* parent)
    : QWidget(parent), color_(color), fadedEnds_(fadedEnds), sideInset_(sideInset)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

std::array<qreal, 4> DividerColored::fadeStops(qreal width)
{
    // The check for no width avoids a division by zero. A width of 64 gives 0.25 and 0.75 as inner
    // stops; a width of 20 gives 0.8, held at 0.5, so both inner stops meet in the middle instead
    // of crossing.
    const qreal f = width <= 0 ? 0.0 : std::clamp(16.0 / width, 0.0, 0.5);
    return {0.0, f, 1.0 - f, 1.0};
}

QRectF DividerColored::lineRect() const
{
    if (!fadedEnds_)
        return QRectF(0, 0, width(), 1);
    // Without the lower bound an inset of 8 in a widget 10 wide would give a width of -6.
    return QRectF(sideInset_, 0, std::max(0, width() - 2 * sideInset_), 1);
}

void DividerColored::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF line = lineRect();
    if (!fadedEnds_) {
        painter.fillRect(line, color_);
        return;
    }
    const std::array<qreal, 4> stops = fadeStops(line.width());
    QLinearGradient gradient(line.topLeft(), line.topRight());
    gradient.setColorAt(stops[0], ThemeHelpers::withAlpha(color_, 0));
    gradient.setColorAt(stops[1], color_);
    gradient.setColorAt(stops[2], color_);
    gradient.setColorAt(stops[3], ThemeHelpers::withAlpha(color_, 0));
    painter.fillRect(line, gradient);
}
