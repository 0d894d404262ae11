/*
 * Measures, paints and activates a button from a style record. The size methods build on one
 * measurement of icon, gap and label, and painting uses that same measurement to centre the
 * content, so a change to spacing has to be made in both. When the button is narrower than its
 * content, the label is either broken into lines or cut with an ellipsis, depending on the wrap
 * width; a resize then decides whether the full text is offered as a tooltip. Clicks arrive
 * through QAbstractButton and run the stored callback.
 */
#include "app/ui/shared/views/buttons/kit_button.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"

namespace {

QColor faded(QColor color, qreal opacity)
{
    // Scales the alpha the colour already has, so a half-transparent colour at opacity 0.5 ends at
    // a quarter and a transparent background stays transparent when disabled.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

KitButton::KitButton(const QString& label, std::optional<Symbol> icon, KitButtonStyle style,
                     std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), style_(std::move(style)), onPressed_(std::move(onPressed))
{
    setText(label);
    setFont(style_.textStyle.font);
    // The constructor body reads the members, because the style and callback parameters have
    // already been moved from. The enabled state and the cursor are both derived from the callback
    // here, once.
    setEnabled(bool(onPressed_));
    setCursor(onPressed_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // As wide as its content, as a button is; a shrinkable label lets it give way in a narrow row.
    setSizePolicy(style_.labelMayShrink ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_)
            onPressed_();
    });
}

void KitButton::setIconWidget(QWidget* widget)
{
    iconWidget_ = widget;
    if (widget) {
        // Parenting makes the button own the widget, and letting mouse events through keeps clicks
        // and presses on the icon working as clicks on the button. The QPointer turns null if the
        // widget is destroyed elsewhere, after which the symbol, if there is one, is used again.
        widget->setParent(this);
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget->show();
    }
    updateGeometry();
}

QColor KitButton::shownBackground() const
{
    return isEnabled() ? style_.background : faded(style_.background, style_.disabledBackgroundOpacity);
}

QColor KitButton::shownForeground() const
{
    return isEnabled() ? style_.foreground : faded(style_.foreground, style_.disabledForegroundOpacity);
}

int KitButton::iconExtent() const
{
    if (iconWidget_)
        return iconWidget_->sizeHint().width();
    return icon_ ? style_.iconSize : 0;
}

QSize KitButton::contentSize() const
{
    const QFontMetricsF metrics(style_.textStyle.font);
    // The line height comes from the font's pixel size, so the style's font must be set in pixels;
    // Qt reports -1 for one set in points.
    const qreal lineHeight = style_.textStyle.font.pixelSize() * style_.textStyle.height;
    const int labelWidth = text().isEmpty() ? 0
                                            : int(std::ceil(metrics.horizontalAdvance(text()))) + style_.labelPadding.left()
                                                  + style_.labelPadding.right();
    const int icon = iconExtent();
    // The gap counts only between two present parts: an 18-pixel icon, a gap of 8 and a 60-pixel
    // label make 86, the icon alone 18.
    const int width = icon + (icon > 0 && labelWidth > 0 ? style_.gap : 0) + labelWidth;
    const int labelHeight = text().isEmpty() ? 0
                                             : int(std::ceil(lineHeight)) + style_.labelPadding.top()
                                                   + style_.labelPadding.bottom();
    const int iconHeight = iconWidget_ ? iconWidget_->sizeHint().height() : (icon_ ? style_.iconSize : 0);
    return {width, std::max(labelHeight, iconHeight)};
}

QSize KitButton::sizeHint() const
{
    const QSize content = contentSize();
    const int width = std::max(style_.minimumWidth, content.width() + style_.padding.left() + style_.padding.right());
    // The natural one-line width is tried first. Only when it exceeds the wrap width is the hint
    // held at that width, with the height taken from the lines the label then needs.
    if (style_.labelWrapWidth > 0 && width > style_.labelWrapWidth)
        return {style_.labelWrapWidth, heightForWidth(style_.labelWrapWidth)};
    return {width, std::max(style_.minimumHeight, content.height() + style_.padding.top() + style_.padding.bottom())};
}

qreal KitButton::labelHeight(qreal width) const
{
    const qreal lineHeight = style_.textStyle.font.pixelSize() * style_.textStyle.height;
    if (style_.labelWrapWidth <= 0 || text().isEmpty())
        return lineHeight;
    const QFontMetricsF metrics(style_.textStyle.font);
    const QRectF needed = metrics.boundingRect(QRectF(0, 0, std::max<qreal>(1, width), 1e6),
                                               Qt::TextWordWrap | Qt::AlignHCenter, text());
    // Qt measures with the font's own line spacing, while the style sets its own line height. The
    // measured height is therefore only used to count lines: 32 high at a spacing of 16 is 2
    // lines, which at a style height of 20 gives 40.
    const int lines = std::max(1, int(std::lround(needed.height() / metrics.lineSpacing())));
    return lines * lineHeight;
}

int KitButton::heightForWidth(int width) const
{
    const int icon = iconExtent();
    // Takes away everything beside the text, the same parts contentSize adds up. The result may be
    // negative for a very narrow button; labelHeight raises it to at least 1 before measuring.
    const qreal labelWidth = width - style_.padding.left() - style_.padding.right() - icon
                             - (icon > 0 ? style_.gap : 0) - style_.labelPadding.left() - style_.labelPadding.right();
    const int label = int(std::ceil(labelHeight(labelWidth))) + style_.labelPadding.top() + style_.labelPadding.bottom();
    const int iconHeight = iconWidget_ ? iconWidget_->sizeHint().height() : (icon_ ? style_.iconSize : 0);
    return std::max(style_.minimumHeight, std::max(label, iconHeight) + style_.padding.top() + style_.padding.bottom());
}

QSize KitButton::minimumSizeHint() const
{
    if (!style_.labelMayShrink && style_.labelWrapWidth <= 0)
        return sizeHint();
    // A label that may shrink or wrap does not count towards the minimum width, so a layout can
    // squeeze the button down to its icon and padding.
    return {std::max(style_.minimumWidth, iconExtent() + style_.padding.left() + style_.padding.right()),
            sizeHint().height()};
}

namespace {

// The label cut short by its ellipsis shows in full on hover; a tooltip the owner set stays.
void updateShortenedTooltip(KitButton& button)
{
    static const char* const kShortened = "kitShortenedTooltip";
    const QString previous = button.property(kShortened).toString();
    // The property remembers the tooltip set here last time. A current tooltip that differs from
    // it came from the owner and is left alone; an equal one may be replaced or cleared as the
    // width changes.
    if (!button.toolTip().isEmpty() && button.toolTip() != previous)
        return;
    // One missing pixel is tolerated: at a hint of 100, a width of 99 counts as full and 98 as
    // shortened. Labels that wrap get no such tooltip.
    const bool shortened = button.buttonStyle().labelWrapWidth <= 0 && !button.text().isEmpty()
                           && button.width() + 1 < button.sizeHint().width();
    const QString tooltip = shortened ? button.text() : QString();
    button.setProperty(kShortened, tooltip);
    button.setToolTip(tooltip);
}

} // namespace

void KitButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    updateShortenedTooltip(*this);
    update();
}

void KitButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    const qreal radius = area.height() / 2.0;
    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    painter.fillPath(shape, shownBackground());
    if (isEnabled()) {
        // Press wins over hover, but a pressed button whose style has no press overlay still shows
        // the hover one.
        if (isDown() && style_.pressedOverlay)
            painter.fillPath(shape, *style_.pressedOverlay);
        else if (underMouse() && style_.hoverOverlay)
            painter.fillPath(shape, *style_.hoverOverlay);
    }
    if (style_.border) {
        // Inside the edge.
        painter.setPen(QPen(isEnabled() ? *style_.border : faded(*style_.border, style_.disabledForegroundOpacity), 1));
        const QRectF inner = area.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inner, inner.height() / 2.0, inner.height() / 2.0);
    }
    if (hasFocus() && isEnabled()) {
        // Under a light label the focused ground darkens: lightened, white on the teal fell below 4.5 : 1.
        const QColor foreground = shownForeground();
        painter.fillPath(shape, relativeLuminance(foreground) > 0.5 ? ThemeHelpers::black(0.12)
                                                                    : ThemeHelpers::withAlpha(foreground, 25));
    }

    // Content centred within the padding; the label is cut when the button is narrower than the content.
    const QSize content = contentSize();
    const QRect inside = rect().marginsRemoved(style_.padding);
    const int contentWidth = std::min(content.width(), inside.width());
    // Centres the content in the space inside the padding: 60 wide in 100 starts 20 from the left.
    // Content that is too wide is held to the inside width and starts at its left edge.
    qreal x = inside.left() + (inside.width() - contentWidth) / 2.0;
    const QColor foreground = shownForeground();
    const int icon = iconExtent();
    if (iconWidget_) {
        const QSize hint = iconWidget_->sizeHint();
        // The icon widget is in no layout; painting is what places it, at the spot where the
        // symbol would be drawn.
        iconWidget_->setGeometry(int(x), int(area.center().y() - hint.height() / 2.0), hint.width(), hint.height());
    } else if (icon_) {
        PracticeIcon::paint(painter, QRectF(x, area.center().y() - icon / 2.0, icon, icon), *icon_, icon, foreground);
    }
    if (icon > 0 && !text().isEmpty())
        x += icon + style_.gap;
    if (text().isEmpty())
        return;
    // The last term cancels the centring offset already contained in x. With 60 of content in 100,
    // an 18-pixel icon and a gap of 8, x is 46 from the left, and 60 - 46 + 20 leaves 34 for the
    // label, which is 60 less the 26 before it.
    const qreal labelWidth = inside.left() + contentWidth - x - style_.labelPadding.left() - style_.labelPadding.right()
                             + (inside.width() - contentWidth) / 2.0;
    const qreal lineHeight = labelHeight(labelWidth);
    const QRectF labelRect(x + style_.labelPadding.left(), area.center().y() - lineHeight / 2.0, std::max<qreal>(0, labelWidth),
                           lineHeight);
    painter.setFont(style_.textStyle.font);
    painter.setPen(foreground);
    // Wrapping applies only when the content does not fit on one line; otherwise even a wrapping
    // label is drawn left-aligned after its icon.
    if (style_.labelWrapWidth > 0 && content.width() > inside.width()) {
        painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text());
        return;
    }
    // The extra pixel keeps rounding from putting an ellipsis on a label that just fits.
    const QString shown = QFontMetricsF(style_.textStyle.font).elidedText(text(), Qt::ElideRight, labelRect.width() + 1);
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
