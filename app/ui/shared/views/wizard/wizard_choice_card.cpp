/*
 * Paints a whole card by hand, without child widgets, and computes its height from the wrapped
 * text. setSelected() starts two transitions that write surfaceShown_ and boxShown_ and ask for a
 * repaint; the colour getters and paintEvent read these values. heightForWidth() and paintEvent()
 * share the styles, the text width and the line height, so a change to one must be made in the
 * other. A tap goes to onTap and leaves selected_ alone until the owner calls setSelected().
 */
#include "app/ui/shared/views/wizard/wizard_choice_card.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

constexpr int kPadding = 16;
constexpr int kIconBox = 44;
constexpr int kTick = 22;

// Turns an opacity of 0 … 1 into an alpha of 0 … 255: 0.55 gives qRound(140.25) = 140.
QColor at(const QColor& color, qreal opacity)
{
    return ThemeHelpers::withAlpha(color, qRound(255 * opacity));
}

TextStyle titleStyle()
{
    TextStyle style = ThemeHelpers::titleSmall().withColor(ThemeHelpers::onPrimaryContainer());
    style.font.setWeight(QFont::DemiBold);
    return style;
}

TextStyle subtitleStyle()
{
    TextStyle style = ThemeHelpers::bodySmall().withColor(at(ThemeHelpers::onPrimaryContainer(), 0.66));
    style.height = 1.35;
    return style;
}

// style.height is a factor on the font size, so the font must be sized in pixels: pixelSize()
// returns -1 for one sized in points.
qreal lineHeight(const TextStyle& style)
{
    return style.font.pixelSize() * style.height;
}

// What the icon, the tick, the padding and the gaps of 14 and 10 leave for the text: a width of
// 360 gives 360 - 32 - 44 - 14 - 10 - 22 = 238. The lower limit of 1 keeps a very narrow card from
// asking for a zero or negative width.
int textWidthFor(int width)
{
    return std::max(1, width - 2 * kPadding - kIconBox - 14 - 10 - kTick);
}

} // namespace

WizardChoiceCard::WizardChoiceCard(Symbol icon, const QString& title, const QString& subtitle, bool selected,
                                   std::function<void()> onTap, Scheduler& scheduler, QWidget* parent)
    : ClickableSurface(std::move(onTap), parent), icon_(icon), title_(title), subtitle_(subtitle), selected_(selected),
      surfaceShown_(selected ? 1 : 0), boxShown_(selected ? 1 : 0), surfaceChange_(scheduler),
      boxChange_(scheduler)
{
    setObjectName(QStringLiteral("WizardChoiceCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WizardChoiceCard::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    const qreal target = selected ? 1 : 0;
    const QEasingCurve linear(QEasingCurve::Linear);
    // Both transitions start from the value painted now, not from 0 or 1, so a selection reversed
    // halfway turns back without a jump.
    surfaceChange_.start(surfaceShown_, target, kSurfaceChange, linear, [this](qreal value) {
        surfaceShown_ = value;
        update();
    });
    boxChange_.start(boxShown_, target, kBoxChange, linear, [this](qreal value) {
        boxShown_ = value;
        update();
    });
}

QColor WizardChoiceCard::backgroundColor() const
{
    return mixColor(at(ThemeHelpers::onPrimary(), 0.55), at(ThemeHelpers::primaryColor(), 0.1), surfaceShown_);
}

QColor WizardChoiceCard::borderColor() const
{
    return mixColor(at(ThemeHelpers::onPrimaryContainer(), 0.22), ThemeHelpers::primaryColor(), boxShown_);
}

int WizardChoiceCard::heightForWidth(int width) const
{
    const int textWidth = textWidthFor(width);
    const TextStyle title = titleStyle();
    const TextStyle subtitle = subtitleStyle();
    const auto titleLines = layoutTextLines(title_, title.font, textWidth, std::nullopt, TextOverflow::clip).size();
    const auto subtitleLines = layoutTextLines(subtitle_, subtitle.font, textWidth, std::nullopt, TextOverflow::clip).size();
    // The 3 is the gap between title and subtitle and must equal the title's gapAfter in
    // paintEvent. Rounding up keeps a fraction of a pixel from cutting the last line.
    const int text = int(std::ceil(titleLines * lineHeight(title) + 3 + subtitleLines * lineHeight(subtitle)));
    // Short text leaves the icon square to set the height: 2 * 16 + 44 = 76 at least.
    return 2 * kPadding + std::max(kIconBox, text);
}

QSize WizardChoiceCard::sizeHint() const
{
    return {360, heightForWidth(360)};
}

void WizardChoiceCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border grows from 1.5 to 2 with the transition. A pen is centred on its path, so the
    // shape moves in by half the width to keep the outer half inside the widget.
    const qreal borderWidth = 1.5 + 0.5 * boxShown_;
    const QRectF area = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(area, 16, 16);
    painter.fillPath(shape, backgroundColor());
    painter.setPen(QPen(borderColor(), borderWidth));
    painter.drawPath(shape);

    const QRectF iconBox(kPadding, kPadding, kIconBox, kIconBox);
    QPainterPath box;
    box.addRoundedRect(iconBox, 13, 13);
    // The icon and its square follow selected_ and switch at once, while the border and the tick
    // move with boxShown_.
    painter.fillPath(box, selected_ ? at(ThemeHelpers::primaryColor(), 0.16) : at(ThemeHelpers::onPrimaryContainer(), 0.07));
    PracticeIcon::paint(painter, iconBox, icon_, 23,
                        selected_ ? ThemeHelpers::primaryColor() : at(ThemeHelpers::onPrimaryContainer(), 0.8));

    const qreal textLeft = kPadding + kIconBox + 14;
    const int textWidth = textWidthFor(width());
    qreal y = kPadding;
    // Title and subtitle run through the same steps; y moves down a line height per line, then by
    // the gap after the block.
    for (const auto& [style, text, gapAfter] :
         {std::tuple{titleStyle(), title_, 3.0}, std::tuple{subtitleStyle(), subtitle_, 0.0}}) {
        painter.setFont(style.font);
        painter.setPen(style.color);
        for (const QString& line : layoutTextLines(text, style.font, textWidth, std::nullopt, TextOverflow::clip)) {
            painter.drawText(QRectF(textLeft, y, textWidth, lineHeight(style)), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight(style);
        }
        y += gapAfter;
    }
    paintChoiceTick(painter, QRectF(width() - kPadding - kTick, kPadding, kTick, kTick), boxShown_);
}

