/*
 * Builds the reject and accept buttons and paints them by hand. Each button hands its callback to
 * ClickableSurface and draws a rounded tint, a border and the symbol from one colour, with the
 * pressed state changing only the tint. The pair sets the callbacks, colours and object names and
 * puts reject before accept.
 */
#include "app/ui/office/screens/patients/detail/shared/proposal_decision_buttons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"

namespace {

constexpr int kSize = 40;
constexpr qreal kRadius = 16;

} // namespace

ProposalDecisionButton::ProposalDecisionButton(Symbol icon, std::function<void()> onTap, QColor color, QWidget* parent)
    : ClickableSurface(std::move(onTap), parent), icon_(icon), color_(color)
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
}

void ProposalDecisionButton::tap()
{
    click();
}

void ProposalDecisionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel inwards, as the 1 wide pen runs along the middle of the path: in the 40 box the
    // path goes from 0.5 to 39.5 and the border covers 0 to 40 without being cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    QColor fill = color_;
    // A pressed button shows a stronger tint, the ink of the tap.
    fill.setAlphaF(isDown() ? 0.3f : 0.15f);
    painter.fillPath(shape, fill);
    // A copy again, as color_ has to keep its own alpha for the symbol.
    QColor border = color_;
    border.setAlphaF(0.4f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
    PracticeIcon::paint(painter, QRectF(rect()), icon_, 20, color_);
}

ProposalDecisionButtons::ProposalDecisionButtons(std::function<void()> onAccept, std::function<void()> onReject,
                                                 QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    reject_ = new ProposalDecisionButton(Symbols::close, std::move(onReject), ThemeHelpers::error(), this);
    reject_->setObjectName(QStringLiteral("proposalReject"));
    accept_ = new ProposalDecisionButton(Symbols::check, std::move(onAccept), QColor::fromRgbF(0.18f, 0.49f, 0.20f), this);
    accept_->setObjectName(QStringLiteral("proposalAccept"));
    row->addWidget(reject_);
    row->addWidget(accept_);
}
