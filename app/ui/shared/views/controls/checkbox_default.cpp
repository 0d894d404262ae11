/*
 * Draws a small check box whose state belongs to its owner. A click passes the opposite of value_
 * to the callback and changes nothing here; the box looks different only once the owner calls
 * setValue.
 */
#include "app/ui/shared/views/controls/checkbox_default.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"

CheckboxDefault::CheckboxDefault(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QAbstractButton(parent), value_(value), onChanged_(std::move(onChanged))
{
    setObjectName(QStringLiteral("CheckboxDefault"));
    setCheckable(true);
    setChecked(value_);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Keeps value_, which is painted, and the button's checked state in step. It does not call
// onChanged_, so the owner can call it from within that callback.
void CheckboxDefault::setValue(bool value)
{
    value_ = value;
    setChecked(value);
    update();
}

void CheckboxDefault::setColors(const QColor& border, const QColor& tick)
{
    border_ = border;
    tick_ = tick;
    update();
}

// Replaces the base behaviour, which would toggle the checked state by itself on a click.
void CheckboxDefault::nextCheckState()
{
    // The owner decides: the box reports and shows what it is given.
    const bool next = !value_;
    if (onChanged_)
        onChanged_(next);
}

void CheckboxDefault::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF((width() - kSize) / 2.0, (height() - kSize) / 2.0), QSizeF(kSize, kSize));
    const QColor border = border_.value_or(ThemeHelpers::onPrimary());
    QPainterPath shape;
    // The 2-pixel pen is centred on the path, so the inset of 1 keeps the border within the
    // 18-pixel box.
    shape.addRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    if (value_) {
        painter.fillPath(shape, border);
        PracticeIcon::paint(painter, box, Symbols::check, kSize, tick_.value_or(ThemeHelpers::primaryColor()));
    }
    painter.setPen(QPen(border, 2));
    painter.drawPath(shape);
}
