/*
 * Paints a pill whose fill fades between two colours while its border, text colour and font weight
 * switch at once. setSelected() stores the new state, reports a new size and starts the
 * transition; its steps write surfaceShown_, which backgroundColor() mixes by. sizeHint() and
 * paintEvent() take the font from the same chipStyle(), so the measured and the drawn label agree.
 */
#include "app/ui/shared/views/wizard/wizard_choice_chip.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"

namespace {

QColor at(const QColor& color, qreal opacity)
{
    return ThemeHelpers::withAlpha(color, qRound(255 * opacity));
}

} // namespace

WizardChoiceChip::WizardChoiceChip(const QString& label, bool selected, std::function<void()> onTap, Scheduler& scheduler,
                                   QWidget* parent)
    : ClickableSurface(std::move(onTap), parent), label_(label), selected_(selected), surfaceShown_(selected ? 1 : 0),
      surfaceChange_(scheduler)
{
    setObjectName(QStringLiteral("WizardChoiceChip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {

// The weight changes with the selection, and with it the label's width; setSelected therefore has
// to renew the geometry.
TextStyle chipStyle(bool selected)
{
    TextStyle style = ThemeHelpers::theme().textTheme.bodyLarge.withColor(selected ? ThemeHelpers::primaryColor()
                                                                                   : ThemeHelpers::onPrimaryContainer());
    style.font.setWeight(selected ? QFont::Bold : QFont::Medium);
    return style;
}

} // namespace

void WizardChoiceChip::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    // The size policy is fixed, so the chip's width comes from sizeHint(), which now measures the
    // other font weight; without this call the layout would keep the old width.
    updateGeometry();
    surfaceChange_.start(surfaceShown_, selected ? 1 : 0, kSurfaceChange, QEasingCurve(QEasingCurve::Linear),
                         [this](qreal value) {
                             surfaceShown_ = value;
                             update();
                         });
    // Shows the new border and label now, without waiting for the transition's first step.
    update();
}

QColor WizardChoiceChip::backgroundColor() const
{
    return mixColor(at(ThemeHelpers::onPrimary(), 0.55), at(ThemeHelpers::primaryColor(), 0.12), surfaceShown_);
}

QSize WizardChoiceChip::sizeHint() const
{
    const QFontMetricsF metrics(chipStyle(selected_).font);
    // Leaves 20 on the left and right and 12 above and below the centred label; a label 51.3 wide
    // gives 52 + 40 = 92.
    return {int(std::ceil(metrics.horizontalAdvance(label_))) + 40, int(std::ceil(metrics.height())) + 24};
}

void WizardChoiceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 wide pen, so the border is not cut off at the widget's edge.
    const QRectF area = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    // A radius of half the height makes both ends half circles.
    shape.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(shape, backgroundColor());
    painter.setPen(QPen(selected_ ? ThemeHelpers::primaryColor() : at(ThemeHelpers::onPrimaryContainer(), 0.22), 1.5));
    painter.drawPath(shape);
    const TextStyle style = chipStyle(selected_);
    painter.setFont(style.font);
    painter.setPen(style.color);
    painter.drawText(rect(), Qt::AlignCenter, label_);
}

