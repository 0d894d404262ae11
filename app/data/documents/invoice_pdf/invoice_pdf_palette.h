#pragma once

// The colours of the invoice-type documents, all derived from the practice's brand colour: an accent dark
// enough to read on white, the colour that reads on the accent, four pale tints of the brand's hue, and
// three fixed inks. Lightness changes go through HSL in doubles (QColor's HSL has 8-bit steps).

#include <QColor>

#include "app/data/entities/office.h"

struct InvoicePalette {
    QColor accent;
    QColor onAccent;
    QColor tint84;
    QColor tint90;
    QColor tint76;
    QColor tint60;
    QColor ink;
    QColor inkSoft;
    QColor muted;

    static InvoicePalette fromBrandColor(const QColor& brand);
    // The practice's "brand_color", #088177 when it has none or an unreadable one.
    static InvoicePalette forOffice(const Office& office);

    bool operator==(const InvoicePalette&) const = default;
};

// The colour with its HSL lightness set to `lightness` (clamped to 0 … 1), hue and saturation kept.
QColor withHslLightness(const QColor& color, double lightness);
// The HSL lightness of the colour, 0 … 1.
double hslLightness(const QColor& color);
