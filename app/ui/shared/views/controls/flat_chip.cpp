/*
 * A checkable button that paints itself: QAbstractButton keeps the checked state, and its toggled
 * signal carries a change on to onSelected. sizeHint and paintEvent lay out the same label and
 * mark with the same measures, so a change to one needs the matching change in the other.
 */
#include "app/ui/shared/views/controls/flat_chip.h"

#include <cmath>

#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/practice_rounded_l_shape.h"

namespace {

constexpr int kMark = 18;

} // namespace

FlatChip::FlatChip(Options options, QWidget* parent) : QAbstractButton(parent), options_(std::move(options))
{
    setCheckable(true);
    // Set before toggled is connected, so the initial state is not reported to onSelected.
    setChecked(options_.selected);
    setText(options_.label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The palette tells what the chip paints, for assistive technology and the checks that read it.
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, options_.marked ? ThemeHelpers::onPrimary() : ThemeHelpers::titleSmall().color);
    setPalette(p);
    connect(this, &QAbstractButton::toggled, this, [this](bool selected) {
        // A marked chip grows by the check mark when selected, so the layout has to ask for its
        // size again. This runs for setChecked from code as well as for clicks.
        updateGeometry();
        if (options_.onSelected)
            options_.onSelected(selected);
    });
}

QSize FlatChip::sizeHint() const
{
    // Rounded up so that a fractional text width is not cut. With a label 40 wide, a marked chip
    // is 8 + 40 + 16 = 64 wide, and 8 + 26 + 40 + 16 = 90 when selected; an unmarked one is 64 in
    // both states.
    const int label = int(std::ceil(QFontMetricsF(ThemeHelpers::titleSmall().font).horizontalAdvance(text())));
    if (options_.marked)
        return {8 + (isChecked() ? kMark + 8 : 0) + label + 16, 32};
    return {12 + label + 12, 32};
}

void FlatChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = options_.accent.value_or(ThemeHelpers::primaryColor());
    const QColor foreground = ThemeHelpers::onPrimary();
    // Half a pixel inside the widget, so that the outline of width 1 is not clipped at the edges.
    const QPainterPath shape = PracticeRoundedLShape::path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    if (isChecked())
        painter.fillPath(shape, accent);
    else if (underMouse())
        painter.fillPath(shape, ThemeHelpers::white(0.08));
    painter.setPen(QPen(options_.marked ? accent : foreground, 1));
    painter.drawPath(shape);
    const TextStyle style = ThemeHelpers::titleSmall();
    painter.setFont(style.font);
    if (!options_.marked) {
        painter.setPen(style.color);
        painter.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    qreal x = 8;
    if (isChecked()) {
        const QRectF mark(x, (height() - kMark) / 2.0, kMark, kMark);
        PracticeIcon::paint(painter, mark, Symbols::check, kMark, foreground);
        x += kMark + 8;
    }
    painter.setPen(foreground);
    painter.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
