#include "app/ui/shared/views/controls/choice_check_tile.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainterPath>
#include <QTextLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

constexpr int kTick = 22;
constexpr QMargins kPadding(16, 12, 16, 12);

QColor at(const QColor& color, qreal opacity)
{
    return ThemeHelpers::withAlpha(color, qRound(255 * opacity));
}

TextStyle labelStyle(bool selected)
{
    TextStyle style = ThemeHelpers::theme().textTheme.bodyLarge.withColor(ThemeHelpers::onPrimaryContainer());
    style.font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    return style;
}

} // namespace

void paintChoiceTick(QPainter& painter, const QRectF& circle, bool selected)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = circle.adjusted(1, 1, -1, -1);
    if (selected) {
        painter.setPen(QPen(ThemeHelpers::primaryColor(), 2));
        painter.setBrush(ThemeHelpers::primaryColor());
        painter.drawEllipse(ring);
        PracticeIcon::paint(painter, circle, Symbols::check, 15, ThemeHelpers::onPrimary());
    } else {
        painter.setPen(QPen(at(ThemeHelpers::onPrimaryContainer(), 0.3), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
    }
    painter.restore();
}

ChoiceCheckTile::ChoiceCheckTile(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), label_(label), selected_(selected), onTap_(std::move(onTap))
{
    setObjectName(QStringLiteral("ChoiceCheckTile"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QColor ChoiceCheckTile::backgroundColor() const
{
    return selected_ ? at(ThemeHelpers::primaryColor(), 0.1) : at(ThemeHelpers::onPrimary(), 0.55);
}

int ChoiceCheckTile::heightForWidth(int width) const
{
    const int textWidth = std::max(1, width - kPadding.left() - kPadding.right() - 10 - kTick);
    const TextStyle style = labelStyle(selected_);
    const QStringList lines = layoutTextLines(label_, style.font, textWidth, std::nullopt, TextOverflow::clip);
    const int text = int(std::ceil(lines.size() * QFontMetricsF(style.font).lineSpacing()));
    return kPadding.top() + std::max(kTick, text) + kPadding.bottom();
}

QSize ChoiceCheckTile::sizeHint() const
{
    const int width = 320;
    return {width, heightForWidth(width)};
}

void ChoiceCheckTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal borderWidth = selected_ ? 2 : 1.5;
    const QColor border = selected_ ? ThemeHelpers::primaryColor() : at(ThemeHelpers::onPrimaryContainer(), 0.22);
    const QRectF area = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(area, 16, 16);
    painter.fillPath(shape, backgroundColor());
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(shape);

    const QRect content = rect().marginsRemoved(kPadding);
    const QRectF tick(content.right() + 1 - kTick, content.center().y() - kTick / 2.0 + 0.5, kTick, kTick);
    paintChoiceTick(painter, tick, selected_);
    const TextStyle style = labelStyle(selected_);
    const int textWidth = std::max(1, content.width() - 10 - kTick);
    const QStringList lines = layoutTextLines(label_, style.font, textWidth, std::nullopt, TextOverflow::clip);
    const qreal lineHeight = QFontMetricsF(style.font).lineSpacing();
    qreal y = content.center().y() + 0.5 - lines.size() * lineHeight / 2;
    painter.setFont(style.font);
    painter.setPen(style.color);
    for (const QString& line : lines) {
        painter.drawText(QRectF(content.left(), y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

void ChoiceCheckTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}
