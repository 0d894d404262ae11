/*
 * Turns a stored hex text into a colour and derives readable companions from it: black or white on
 * top of it, or a darker shade of it. The choices rest on relativeLuminance, and shades are made
 * by withBrandLightness.
 */
#include "app/ui/shared/theme/brand_colors.h"

#include <algorithm>
#include <cmath>

std::optional<QColor> parseHexColor(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString hex = text->trimmed();
    if (hex.isEmpty())
        return std::nullopt;
    hex.remove(QLatin1Char('#'));
    if (hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    // Six digits carry no alpha, so they become opaque: "088177" is read as "FF088177".
    if (hex.size() == 6)
        hex.prepend(QStringLiteral("FF"));
    // toUInt alone would accept a sign or blanks inside.
    const auto isHexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    if (!std::all_of(hex.cbegin(), hex.cend(), isHexDigit))
        return std::nullopt;
    bool ok = false;
    const uint argb = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QColor::fromRgba(argb);
}

QColor resolveBrandColor(const std::optional<QString>& text, const QColor& fallback)
{
    return parseHexColor(text).value_or(fallback);
}

double relativeLuminance(const QColor& color)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        // Undoes the sRGB gamma curve, because the weights below hold only for linear light.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

QColor resolveOnBrandColor(const QColor& color)
{
    return relativeLuminance(color) > 0.45 ? QColor(0, 0, 0) : QColor(0xFF, 0xFF, 0xFF);
}

QColor withBrandLightness(const QColor& color, double lightness)
{
    const QColor hsl = color.toHsl();
    // A grey has no hue; Qt reports -1 for it, which fromHslF accepts, so greys stay grey. The
    // clamp matters because fromHslF refuses values outside 0 to 1.
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), std::clamp(lightness, 0.0, 1.0), hsl.alphaF())
        .toRgb();
}

QColor readableBrandColor(const QColor& color)
{
    if (relativeLuminance(color) <= 0.28)
        return color;
    // Pure yellow has luminance 0.93, so its lightness goes from 0.5 to 0.34.
    return withBrandLightness(color, 0.34);
}
