/*
 * Holds the application's single theme and the fixed colours beside it, and adjusts colours until
 * what is drawn with them can be read. The ReadableColors functions raise a low opacity or compare
 * luminances from the brand colour code. Those that need the theme's white or dark teal ask
 * ThemeHelpers, so calling them can be what builds the theme.
 */
#include "app/ui/shared/theme/theme_helpers.h"

#include <algorithm>

#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/readable_colors.h"
#include "app/ui/shared/theme/material_theme.h"

const AppTheme& ThemeHelpers::theme()
{
    // Built once, on the first call, and shared by reference from then on; fonts registered later
    // do not change the styles already in it.
    static const AppTheme theme = MaterialTheme(createTextTheme()).light();
    return theme;
}

// Both a shade darker than the design's #318843 and #008EA8, which carried white text at 4.4 and 3.9 : 1.
QColor ThemeHelpers::statusGreen()
{
    return QColor(0x30, 0x84, 0x41);
}

QColor ThemeHelpers::statusTeal()
{
    return QColor(0x00, 0x7F, 0x96);
}

QColor ThemeHelpers::statusRed()
{
    return QColor(0xC3, 0x4A, 0x36);
}

// The theme's dark teal rather than the design's #06675F: on it, white at the 70 % the screens give
// secondary text still reads (4.7 : 1; 4.2 on the lighter teal).
QColor ThemeHelpers::darkCard()
{
    return QColor(0x05, 0x5D, 0x55);
}

QColor ThemeHelpers::white(qreal opacity)
{
    QColor color(0xFF, 0xFF, 0xFF);
    color.setAlphaF(float(opacity));
    return color;
}

QColor ThemeHelpers::black(qreal opacity)
{
    QColor color(0x00, 0x00, 0x00);
    color.setAlphaF(float(opacity));
    return color;
}

QColor ThemeHelpers::transparent()
{
    return QColor(0, 0, 0, 0);
}

QColor ThemeHelpers::grey300()
{
    return QColor(0xE0, 0xE0, 0xE0);
}

QColor ThemeHelpers::withAlpha(const QColor& color, int alpha)
{
    QColor copy = color;
    copy.setAlpha(std::clamp(alpha, 0, 255));
    return copy;
}

namespace {

QColor atLeast(const QColor& color, qreal opacity)
{
    // With a minimum of 0.96, an opacity of 0.8 is raised to 0.96, while 0 stays 0 so that hidden
    // things are not made visible.
    if (color.alpha() == 0 || color.alphaF() >= opacity)
        return color;
    QColor copy = color;
    copy.setAlphaF(float(opacity));
    return copy;
}

} // namespace

QColor ReadableColors::text(const QColor& color)
{
    return atLeast(color, kMinTextOpacity);
}

QColor ReadableColors::line(const QColor& color)
{
    return atLeast(color, kMinLineOpacity);
}

namespace {

// The contrast ratio of the web accessibility guidelines, from 1 for equal luminance to 21 for
// black on white. The order of the arguments does not matter, and alpha is left out of the
// calculation.
double contrast(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QColor ReadableColors::textOn(const QColor& background)
{
    const QColor light = ThemeHelpers::onPrimary();
    const QColor dark = ThemeHelpers::onPrimaryContainer();
    return contrast(light, background) >= contrast(dark, background) ? light : dark;
}

QColor ReadableColors::fillUnderWhiteText(const QColor& fill)
{
    return darkenedToReadOn(fill, ThemeHelpers::onPrimary());
}

QColor ReadableColors::darkenedToReadOn(const QColor& color, const QColor& background)
{
    if (contrast(color, background) >= 4.5)
        return color;
    QColor shade = color.toHsl();
    // Lowers the lightness in steps of 0.01. The aim of 4.6 lies a little above the required 4.5
    // as a margin for rounding to whole colour channels. The lower bound of 0.02 ends the loop on
    // a background too dark for any shade to reach the ratio.
    while (contrast(background, shade) < 4.6 && shade.lightnessF() > 0.02)
        shade = withBrandLightness(shade, shade.lightnessF() - 0.01).toHsl();
    QColor result = shade.toRgb();
    result.setAlpha(color.alpha());
    return result;
}

QFont ThemeHelpers::symbolFont(SymbolStyle style, qreal pixelSize)
{
    QFont font(QString::fromLatin1(style == SymbolStyle::rounded ? kSymbolsRoundedFamily : kSymbolsOutlinedFamily));
    // Qt accepts only pixel sizes above zero, so a size such as 0.4, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(QFont::Normal);
    // Symbols are single glyphs: no ligatures, no fallback to another font's box.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    return font;
}
