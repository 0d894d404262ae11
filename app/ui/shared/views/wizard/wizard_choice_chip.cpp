#include "app/ui/shared/views/wizard/wizard_choice_chip.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"

namespace {

QColor at(const QColor& color, qreal opacity)
{
    return ThemeHelpers::withAlpha(color, qRound(255 * opacity));
}

} // namespace

WizardChoiceChip::WizardChoiceChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), label_(label), selected_(selected), onTap_(std::move(onTap))
{
    setObjectName(QStringLiteral("WizardChoiceChip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {

TextStyle chipStyle(bool selected)
{
    TextStyle style = ThemeHelpers::theme().textTheme.bodyLarge.withColor(selected ? ThemeHelpers::primaryColor()
                                                                                   : ThemeHelpers::onPrimaryContainer());
    style.font.setWeight(selected ? QFont::Bold : QFont::Medium);
    return style;
}

} // namespace

QSize WizardChoiceChip::sizeHint() const
{
    const QFontMetricsF metrics(chipStyle(selected_).font);
    return {int(std::ceil(metrics.horizontalAdvance(label_))) + 40, int(std::ceil(metrics.height())) + 24};
}

void WizardChoiceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(shape, selected_ ? at(ThemeHelpers::primaryColor(), 0.12) : at(ThemeHelpers::onPrimary(), 0.55));
    painter.setPen(QPen(selected_ ? ThemeHelpers::primaryColor() : at(ThemeHelpers::onPrimaryContainer(), 0.22), 1.5));
    painter.drawPath(shape);
    const TextStyle style = chipStyle(selected_);
    painter.setFont(style.font);
    painter.setPen(style.color);
    painter.drawText(rect(), Qt::AlignCenter, label_);
}

void WizardChoiceChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}
