/*
 * Paints a selectable tile and moves its look between two states. selected_ is the choice itself
 * and switches at once, while shown_ runs from 0 to 1 or back through change_, and the background,
 * border and tick are mixed from it on each repaint. The label's weight follows selected_
 * directly, so the text does not change halfway through. heightForWidth and paintEvent wrap the
 * label with the same font and width and must stay in agreement.
 */
#include "app/ui/shared/views/controls/choice_check_tile.h"

#include <algorithm>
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

// Turns an opacity from 0 to 1 into an alpha of 0 to 255: 0.55 gives 140.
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

// Mixes each channel, alpha included, in a straight line: red from 0.2 to 0.6 at t = 0.25 gives
// 0.3. A t outside 0 to 1 gives the nearer end, so no channel overshoots.
QColor mixColor(const QColor& from, const QColor& to, qreal t)
{
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

void paintChoiceTick(QPainter& painter, const QRectF& circle, qreal selected)
{
    // The pen, brush and opacity set below would otherwise carry over into what the caller paints
    // next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = circle.adjusted(1, 1, -1, -1);
    const QColor primary = ThemeHelpers::primaryColor();
    painter.setPen(QPen(mixColor(at(ThemeHelpers::onPrimaryContainer(), 0.3), primary, selected), 2));
    // The mix starts from the primary colour at alpha 0, so the fill fades in without passing
    // through another hue.
    painter.setBrush(mixColor(ThemeHelpers::withAlpha(primary, 0), primary, selected));
    painter.drawEllipse(ring);
    if (selected > 0) {
        painter.setOpacity(std::min<qreal>(1, selected));
        PracticeIcon::paint(painter, circle, Symbols::check, 15, ThemeHelpers::onPrimary());
    }
    painter.restore();
}

// shown_ starts at the end value of the given choice, so a new tile appears in its final look
// without a transition.
ChoiceCheckTile::ChoiceCheckTile(const QString& label, bool selected, std::function<void()> onTap, Scheduler& scheduler,
                                 QWidget* parent)
    : ClickableSurface(std::move(onTap), parent), label_(label), selected_(selected), shown_(selected ? 1 : 0),
      change_(scheduler)
{
    setObjectName(QStringLiteral("ChoiceCheckTile"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets layouts ask heightForWidth, as a narrower tile may need more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChoiceCheckTile::setSelected(bool selected)
{
    // Setting the same choice again leaves a running transition alone.
    if (selected == selected_)
        return;
    selected_ = selected;
    // The label's weight changes its width and may change its number of lines, and with that the
    // height.
    updateGeometry();
    // Starts from what is painted now: a choice reversed at 0.6 goes back from 0.6 to 0 without a
    // jump.
    change_.start(shown_, selected ? 1 : 0, kSelectionChange, QEasingCurve(QEasingCurve::Linear), [this](qreal value) {
        shown_ = value;
        update();
    });
}

QColor ChoiceCheckTile::backgroundColor() const
{
    // Selected: a light primary tint, opaque, so that its dark text also reads on a dark dialog.
    return mixColor(at(ThemeHelpers::onPrimary(), 0.55), mixColor(ThemeHelpers::onPrimary(), ThemeHelpers::primaryColor(), 0.1),
                    shown_);
}

int ChoiceCheckTile::heightForWidth(int width) const
{
    // Leaves room for the tick and a gap of 10: a width of 320 gives 320 - 32 - 10 - 22 = 256 for
    // the text.
    const int textWidth = std::max(1, width - kPadding.left() - kPadding.right() - 10 - kTick);
    const TextStyle style = labelStyle(selected_);
    const QStringList lines = layoutTextLines(label_, style.font, textWidth, std::nullopt, TextOverflow::clip);
    const int text = int(std::ceil(lines.size() * QFontMetricsF(style.font).lineSpacing()));
    // The tick sets the least height, 12 + 22 + 12 = 46; two lines of 20 give 64.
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
    // The border grows from 1.5 to 2 pixels, and the inset of half its width keeps it inside the
    // tile throughout.
    const qreal borderWidth = 1.5 + 0.5 * shown_;
    const QColor border = mixColor(at(ThemeHelpers::onPrimaryContainer(), 0.22), ThemeHelpers::primaryColor(), shown_);
    const QRectF area = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(area, 16, 16);
    painter.fillPath(shape, backgroundColor());
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(shape);

    const QRect content = rect().marginsRemoved(kPadding);
    // QRect::right() is the last pixel inside, so 1 is added to reach the edge; the 0.5 takes the
    // centre to the middle of its pixel row.
    const QRectF tick(content.right() + 1 - kTick, content.center().y() - kTick / 2.0 + 0.5, kTick, kTick);
    paintChoiceTick(painter, tick, shown_);
    const TextStyle style = labelStyle(selected_);
    const int textWidth = std::max(1, content.width() - 10 - kTick);
    const QStringList lines = layoutTextLines(label_, style.font, textWidth, std::nullopt, TextOverflow::clip);
    const qreal lineHeight = QFontMetricsF(style.font).lineSpacing();
    // Centres the block of lines on the tick: two lines of 20 start 20 above the middle.
    qreal y = content.center().y() + 0.5 - lines.size() * lineHeight / 2;
    painter.setFont(style.font);
    painter.setPen(style.color);
    for (const QString& line : lines) {
        painter.drawText(QRectF(content.left(), y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

