/*
 * Turns one brand colour into the full set of document colours. The entry for a practice parses
 * its stored colour and passes it on to the derivation, which keeps a dark brand colour as the
 * accent, darkens a bright one, and makes the tints by changing only the HSL lightness. The
 * functions hold no state, so equal input gives an equal palette.
 */
#include "app/data/documents/invoice_pdf/invoice_pdf_palette.h"

#include <algorithm>
#include <cmath>

#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"

namespace {

// Brand colours darker than this are already readable on white.
constexpr double kReadableLuminance = 0.28;
constexpr double kAccentLightness = 0.34;

// Clamps first, since rounding errors in the HSL arithmetic can land just outside 0 to 1.
int channel(double value)
{
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

} // namespace

double hslLightness(const QColor& color)
{
    const double r = color.redF();
    const double g = color.greenF();
    const double b = color.blueF();
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

// Pure yellow set to 0.34 has hue 60 and saturation 1, so c = x = 0.68 and m = 0, which gives
// (173, 173, 0). Greys have no chroma and stay grey; alpha is kept.
QColor withHslLightness(const QColor& color, double lightness)
{
    const double r = color.redF();
    const double g = color.greenF();
    const double b = color.blueF();
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double chroma = max - min;
    const double l = (max + min) / 2;
    double hue = 0;
    double saturation = 0;
    if (chroma > 0) {
        // The divisor can't be 0 here: it would need a lightness of 0 or 1, where the chroma is 0
        // too.
        saturation = chroma / (1 - std::abs(2 * l - 1));
        if (max == r)
            hue = 60 * std::fmod((g - b) / chroma, 6.0);
        else if (max == g)
            hue = 60 * ((b - r) / chroma + 2);
        else
            hue = 60 * ((r - g) / chroma + 4);
        // Reds with more blue than green come out negative and are moved into 0 to 360 for the
        // sector tests below.
        if (hue < 0)
            hue += 360;
    }

    const double target = std::clamp(lightness, 0.0, 1.0);
    const double c = (1 - std::abs(2 * target - 1)) * saturation;
    const double x = c * (1 - std::abs(std::fmod(hue / 60, 2.0) - 1));
    const double m = target - c / 2;
    double red = 0;
    double green = 0;
    double blue = 0;
    if (hue < 60) {
        red = c, green = x;
    } else if (hue < 120) {
        red = x, green = c;
    } else if (hue < 180) {
        green = c, blue = x;
    } else if (hue < 240) {
        green = x, blue = c;
    } else if (hue < 300) {
        red = x, blue = c;
    } else {
        red = c, blue = x;
    }
    return QColor(channel(red + m), channel(green + m), channel(blue + m), color.alpha());
}

// The tints start from the brand colour and not from the accent, so darkening the accent doesn't
// affect them.
InvoicePalette InvoicePalette::fromBrandColor(const QColor& brand)
{
    const QColor accent
        = pdfRelativeLuminance(brand) <= kReadableLuminance ? brand : withHslLightness(brand, kAccentLightness);
    return InvoicePalette{
        .accent = accent,
        .onAccent = onPdfColor(accent),
        .tint84 = withHslLightness(brand, 0.84),
        .tint90 = withHslLightness(brand, 0.90),
        .tint76 = withHslLightness(brand, 0.76),
        .tint60 = withHslLightness(brand, 0.60),
        .ink = QColor(0x16, 0x30, 0x2C),
        .inkSoft = QColor(0x4C, 0x63, 0x5E),
        .muted = QColor(0x5F, 0x7A, 0x74),
    };
}

InvoicePalette InvoicePalette::forOffice(const Office& office)
{
    return fromBrandColor(pdfColorFromHex(office.brandColor, kPdfFallbackBrandColor));
}
