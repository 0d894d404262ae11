/*
 * Resolves one style per text widget and draws its lines. The constructor turns the light and dark
 * pair into style_ with colour and decoration applied; the subclasses only supply that pair.
 * Height, tooltip and painting take their lines from layoutTextLines() through linesAt(), so the
 * measured height and the drawn lines agree at the same width. A new text or size also refreshes
 * the tooltip, which depends on whether the lines end up shortened.
 */
#include "app/ui/shared/views/text/base_text.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "app/ui/shared/theme/readable_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"

namespace {

// Unset fields leave the style's font as it is, so an empty override returns the style unchanged.
TextStyle withFont(TextStyle style, const FontOverride& font)
{
    if (font.weight)
        style.font.setWeight(QFont::Weight(*font.weight));
    if (font.italic)
        style.font.setItalic(*font.italic);
    return style;
}

// Turns exactly one line on and the other two off, replacing what the style's font had; without a
// decoration the font keeps its own.
QFont decorated(QFont font, const std::optional<TextDecoration>& decoration)
{
    if (decoration) {
        font.setUnderline(*decoration == TextDecoration::underline);
        font.setStrikeOut(*decoration == TextDecoration::lineThrough);
        font.setOverline(*decoration == TextDecoration::overline);
    }
    return font;
}

} // namespace

// Lets QTextLayout break the text line by line and copies each range out of `source`. An empty
// text gives no lines at all, while an empty paragraph gives an empty string: "a\n\nb" makes three
// lines.
QStringList layoutTextLines(const QString& text, const QFont& font, int width, std::optional<int> maxLines,
                            TextOverflow overflow)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    // -1 stands for no limit; a maxLines of zero or less counts as none.
    const int limit = maxLines && *maxLines > 0 ? *maxLines : -1;
    QString source = text;
    // QTextLayout breaks at a line separator, not at "\n". The swap is one character for one, so
    // the layout's offsets stay valid in `source`.
    source.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(source, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's text length is read, as it decides where the
        // line ends. At least 1 keeps a zero or negative width out of the layout.
        line.setLineWidth(std::max(1, width));
        // The last permitted line takes all remaining text instead of its wrapped part, so the
        // elision can fill the full width. With maxLines 2 this happens when `lines` holds 1
        // entry.
        if (limit > 0 && lines.size() == limit - 1 && overflow == TextOverflow::ellipsis) {
            QString rest = source.mid(line.textStart());
            const bool more = line.textStart() + line.textLength() < source.size();
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QFontMetricsF metrics(font);
            QString last = metrics.elidedText(rest.trimmed(), Qt::ElideRight, std::max(1, width));
            // A line break inside the rest cuts the text even when the first part fits.
            if (more && !last.endsWith(QChar(0x2026)))
                last = metrics.elidedText(last + QChar(0x2026), Qt::ElideRight, std::max(1, width));
            lines.append(last);
            break;
        }
        QString part = source.mid(line.textStart(), line.textLength());
        // The separator and the spaces at a wrap belong to the layout's range but not to the
        // returned line.
        part.remove(QChar::LineSeparator);
        while (part.endsWith(QLatin1Char(' ')))
            part.chop(1);
        lines.append(part);
        if (limit > 0 && lines.size() == limit)
            break;
    }
    layout.endLayout();
    return lines;
}

// The order matters: an override colour replaces the style's first and then passes through
// ReadableColors like any other, so style() holds the resulting colour and options() the one
// passed in.
BaseText::BaseText(const QString& text, const TextStyle& lightStyle, const TextStyle& darkStyle, TextOptions options,
                   QWidget* parent)
    : QWidget(parent), text_(text), options_(std::move(options))
{
    style_ = options_.dark ? darkStyle : lightStyle;
    if (options_.color)
        style_.color = *options_.color;
    style_.color = ReadableColors::text(style_.color);
    style_.font = decorated(style_.font, options_.decoration);
    setFont(style_.font);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The tooltip is refreshed here because a new text need not bring a resize; updateGeometry() makes
// the parent layout ask for the size again.
void BaseText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateShortenedTooltip();
    updateGeometry();
    update();
}

void BaseText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateShortenedTooltip();
}

// shortenedTooltip_ remembers the tooltip set here last, so a different, non-empty one is known to
// be the owner's. When the text fits again, the own tooltip is cleared.
void BaseText::updateShortenedTooltip()
{
    // A text cut short by its ellipsis shows in full on hover; a tooltip the owner set stays.
    if (!toolTip().isEmpty() && toolTip() != shortenedTooltip_)
        return;
    const QStringList lines = shownLines();
    // A text that itself ends in "…" does not count as shortened, since its last line looks the
    // same either way.
    const bool shortened = !lines.isEmpty() && lines.last().endsWith(QChar(0x2026)) && !text_.endsWith(QChar(0x2026));
    shortenedTooltip_ = shortened ? text_ : QString();
    setToolTip(shortenedTooltip_);
}

std::optional<QColor> BaseText::decorationColor() const
{
    if (!options_.decoration)
        return std::nullopt;
    return style_.color;
}

// An explicit overflow wins over the ellipsis that maxLines implies. With neither, linesAt() falls
// back to clip.
std::optional<TextOverflow> BaseText::effectiveOverflow() const
{
    if (options_.overflow)
        return options_.overflow;
    if (options_.maxLines)
        return TextOverflow::ellipsis;
    return std::nullopt;
}

QStringList BaseText::linesAt(int width) const
{
    return layoutTextLines(text_, style_.font, width, options_.maxLines, effectiveOverflow().value_or(TextOverflow::clip));
}

// A font sized in points reports a pixel size of -1, so its metrics height serves as the size. A
// 14 pixel font with a height of 1.5 gives 21.
qreal BaseText::lineHeight() const
{
    // The style's height is a multiple of the font size, as the type scale gives it.
    const qreal size = style_.font.pixelSize() > 0 ? style_.font.pixelSize() : QFontMetricsF(style_.font).height();
    return size * style_.height;
}

// Rounds the total up, not each line: 3 lines of 18.2 make 54.6 and so 55. An empty text has
// height 0.
int BaseText::heightForWidth(int width) const
{
    return int(std::ceil(linesAt(width).size() * lineHeight()));
}

// The width is that of the longest paragraph without wrapping, plus one spare pixel against
// rounding differences in the layout: 80.2 becomes 81, then 82.
QSize BaseText::sizeHint() const
{
    const QFontMetricsF metrics(style_.font);
    qreal natural = 0;
    for (const QString& paragraph : text_.split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(paragraph));
    const int width = int(std::ceil(natural)) + 1;
    return {width, heightForWidth(width)};
}

// Width 0 lets a layout squeeze the text as far as it likes; one line's height stays reserved even
// for an empty text.
QSize BaseText::minimumSizeHint() const
{
    return {0, int(std::ceil(lineHeight()))};
}

void BaseText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(style_.font);
    painter.setPen(style_.color);
    // Only the horizontal part of textAlign is used; vertically each line is centred in its own
    // lineHeight() box.
    const Qt::Alignment horizontal = options_.textAlign.value_or(Qt::AlignLeft) & Qt::AlignHorizontal_Mask;
    const qreal height = lineHeight();
    qreal y = 0;
    // An unset overflow also differs from `visible`, so it clips too.
    if (effectiveOverflow() != TextOverflow::visible)
        painter.setClipRect(rect());
    for (const QString& line : shownLines()) {
        painter.drawText(QRectF(0, y, width(), height), horizontal | Qt::AlignVCenter, line);
        y += height;
    }
}

// The dark variant is the same style recoloured, so both share one font.
TextDisplayMedium::TextDisplayMedium(const QString& text, TextOptions options, QWidget* parent)
    : BaseText(text, ThemeHelpers::displayMedium(),
               ThemeHelpers::displayMedium().withColor(ThemeHelpers::onPrimaryContainer()), std::move(options), parent)
{
}

TextTitleLarge::TextTitleLarge(const QString& text, TextOptions options, QWidget* parent)
    : BaseText(text, ThemeHelpers::titleLarge(), ThemeHelpers::titleLargeOnPrimaryContainer(), std::move(options), parent)
{
}

TextTitleMedium::TextTitleMedium(const QString& text, TextOptions options, QWidget* parent)
    : BaseText(text, ThemeHelpers::titleMedium(), ThemeHelpers::titleMediumOnPrimaryContainer(), std::move(options),
               parent)
{
}

// The weight goes into both variants, so it holds whichever one `dark` picks; italic stays the
// theme's.
TextTitleSmall::TextTitleSmall(const QString& text, TextOptions options, std::optional<int> fontWeight, QWidget* parent)
    : BaseText(text, withFont(ThemeHelpers::titleSmall(), {.weight = fontWeight}),
               withFont(ThemeHelpers::titleSmallOnPrimaryContainer(), {.weight = fontWeight}), std::move(options),
               parent)
{
}

TextBodyLarge::TextBodyLarge(const QString& text, TextOptions options, QWidget* parent)
    : BaseText(text, ThemeHelpers::theme().textTheme.bodyLarge, ThemeHelpers::bodyLargeOnPrimaryContainer(),
               std::move(options), parent)
{
}

TextBodyMedium::TextBodyMedium(const QString& text, TextOptions options, FontOverride font, QWidget* parent)
    : BaseText(text, withFont(ThemeHelpers::bodyMedium(), font),
               withFont(ThemeHelpers::bodyMediumOnPrimaryContainer(), font), std::move(options), parent)
{
}

TextBodySmall::TextBodySmall(const QString& text, TextOptions options, std::optional<int> fontWeight, QWidget* parent)
    : BaseText(text, withFont(ThemeHelpers::bodySmall(), {.weight = fontWeight}),
               withFont(ThemeHelpers::bodySmallOnPrimaryContainer(), {.weight = fontWeight}), std::move(options),
               parent)
{
}
