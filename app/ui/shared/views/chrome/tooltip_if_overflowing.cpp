/*
 * Switches the inherited hover tooltip on and off by its wait duration: each resize measures the
 * text against the new width and sets a wait of zero or kNever.
 */
#include "app/ui/shared/views/chrome/tooltip_if_overflowing.h"

#include <cmath>

#include <QFontMetricsF>
#include <QTextLayout>

// The base gets a blank for an empty text, while text_ stays empty and so never counts as
// overflowing. Until the first resize the wait is kNever.
TooltipIfOverflowing::TooltipIfOverflowing(const QString& text, QWidget* child, Scheduler& scheduler, QWidget* parent)
    : TooltipDefault(child, text.isEmpty() ? QStringLiteral(" ") : text, {.waitDuration = kNever, .radius = 24},
                     scheduler, parent),
      text_(text)
{
}

bool TooltipIfOverflowing::textOverflows(const QString& text, const QFont& font, qreal availableWidth)
{
    if (text.isEmpty() || std::isnan(availableWidth) || std::isinf(availableWidth) || availableWidth <= 0)
        return false;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text this line takes, so it must be set before the next
        // createLine.
        line.setLineWidth(availableWidth);
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    return lines > 1 || widest > availableWidth + 0.5;
}

void TooltipIfOverflowing::resizeEvent(QResizeEvent* event)
{
    TooltipDefault::resizeEvent(event);
    overflows_ = textOverflows(text_, font(), width());
    // Read at the next enterEvent; a wait already running keeps its old length.
    setWaitDuration(overflows_ ? std::chrono::milliseconds(0) : kNever);
}
