/*
 * Paints icons as text: the symbol's code point becomes a one-character string, drawn in the
 * symbol font by the static paint, which the widget's own paintEvent uses too.
 */
#include "app/ui/shared/views/icons/practice_icon.h"

#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"

PracticeIcon::PracticeIcon(Symbol symbol, int size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), color_(std::move(color))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

// The fallback is looked up at each call, so an icon without its own colour takes the theme's
// current one at the next repaint.
QColor PracticeIcon::color() const
{
    return color_.value_or(ThemeHelpers::onPrimary());
}

void PracticeIcon::setColor(std::optional<QColor> color)
{
    color_ = std::move(color);
    update();
}

void PracticeIcon::paint(QPainter& painter, const QRectF& rect, Symbol symbol, qreal size, const QColor& color)
{
    // A default Symbol has code point 0 and draws nothing.
    if (symbol.codePoint == 0 || size <= 0)
        return;
    // The painter belongs to the caller, so its font, pen and hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(ThemeHelpers::symbolFont(symbol.style, size));
    painter.setPen(color);
    const char32_t codePoint = symbol.codePoint;
    painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&codePoint, 1));
    painter.restore();
}

void PracticeIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), symbol_, size_, color());
}
