#include "app/ui/shared/theme/theme_helpers.h"

#include <algorithm>

#include "app/ui/shared/theme/material_theme.h"

const AppTheme& ThemeHelpers::theme()
{
    static const AppTheme theme = MaterialTheme(createTextTheme()).light();
    return theme;
}

QColor ThemeHelpers::statusGreen()
{
    return QColor(0x31, 0x88, 0x43);
}

QColor ThemeHelpers::statusTeal()
{
    return QColor(0x00, 0x8E, 0xA8);
}

QColor ThemeHelpers::statusRed()
{
    return QColor(0xC3, 0x4A, 0x36);
}

QColor ThemeHelpers::darkCard()
{
    return QColor(0x06, 0x67, 0x5F);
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

QFont ThemeHelpers::symbolFont(SymbolStyle style, qreal pixelSize)
{
    QFont font(QString::fromLatin1(style == SymbolStyle::rounded ? kSymbolsRoundedFamily : kSymbolsOutlinedFamily));
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(QFont::Normal);
    // Symbols are single glyphs: no ligatures, no fallback to another font's box.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    return font;
}
