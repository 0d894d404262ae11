#pragma once

// Colours derived from a practice's stored brand colour (a hex text), for documents, invoices and the
// practice settings.

#include <optional>

#include <QColor>
#include <QString>

// "RRGGBB" or "AARRGGBB" (alpha first), any case, any number of "#" anywhere, blanks around. Anything
// else, an empty or blank text and none give none.
std::optional<QColor> parseHexColor(const std::optional<QString>& text);
// parseHexColor(text), or `fallback` when that gives none.
QColor resolveBrandColor(const std::optional<QString>& text, const QColor& fallback);
// Black on a colour of relative luminance above 0.45, else white.
QColor resolveOnBrandColor(const QColor& color);
// The colour itself when its relative luminance is at most 0.28; a lighter one darkened to HSL lightness
// 0.34 with hue and saturation kept, so it stays readable on white.
QColor readableBrandColor(const QColor& color);
// Hue, saturation and alpha kept, HSL lightness set to `lightness` clamped to 0…1.
QColor withBrandLightness(const QColor& color, double lightness);
// Standard sRGB relative luminance: 0 for black, 1 for white.
double relativeLuminance(const QColor& color);
