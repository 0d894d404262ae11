/*
 * Lays one content widget out with fixed margins and paints the dashed frame behind it; the tap
 * callback goes to ClickableSurface.
 */
#include "app/ui/shared/views/wizard/dotted_border_box.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"

DottedBorderBox::DottedBorderBox(QWidget* content, std::function<void()> onTap, QWidget* parent)
    : ClickableSurface(std::move(onTap), parent)
{
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 34, 20, 34);
    // Without content the box keeps only its margins.
    if (content)
        layout->addWidget(content);
}

void DottedBorderBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = ThemeHelpers::onPrimaryContainer();
    QPainterPath shape;
    // Half the 1.5 wide pen lies outside the path, so an inset of 0.75 keeps the whole stroke
    // inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 16, 16);
    painter.fillPath(shape, ThemeHelpers::withAlpha(text, qRound(255 * 0.04)));
    QPen pen(ThemeHelpers::withAlpha(text, qRound(255 * 0.35)), 1.5);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawPath(shape);
}

