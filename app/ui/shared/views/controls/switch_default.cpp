/*
 * A switch whose owner decides: a click only reports the wished value through onChanged_, and the
 * thumb moves when the owner answers with setValue. Painting reads value_, while the button's
 * checked state is set along with it in the constructor and in setValue.
 */
#include "app/ui/shared/views/controls/switch_default.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"

SwitchDefault::SwitchDefault(bool value, std::function<void(bool)> onChanged, bool onPrimary, QWidget* parent)
    : QAbstractButton(parent), value_(value), onChanged_(std::move(onChanged)), onPrimary_(onPrimary)
{
    setObjectName(QStringLiteral("SwitchDefault"));
    setCheckable(true);
    setChecked(value_);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchDefault::setValue(bool value)
{
    value_ = value;
    setChecked(value);
    update();
}

QColor SwitchDefault::thumbColor() const
{
    return onPrimary_ ? ThemeHelpers::onPrimary() : ThemeHelpers::primaryColor();
}

QColor SwitchDefault::trackColor() const
{
    return ThemeHelpers::withAlpha(thumbColor(), 100);
}

// Replaces the toggling that QAbstractButton does on a click, which would flip the checked state
// and leave value_ behind.
void SwitchDefault::nextCheckState()
{
    if (onChanged_)
        onChanged_(!value_);
}

void SwitchDefault::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0, 0, 0, 0);
    QPainterPath shape;
    shape.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(shape, trackColor());
    const qreal diameter = value_ ? 24 : 16;
    // The thumb's centre lies half the height in from its end: at 52 by 32 that is x = 16 when off
    // and 36 when on.
    const qreal centreX = value_ ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumbColor());
    painter.drawEllipse(QPointF(centreX, track.center().y()), diameter / 2, diameter / 2);
}
