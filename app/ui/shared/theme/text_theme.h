#pragma once

#include "app/ui/shared/theme/text_style.h"

// The fifteen text styles of the design's type scale.
struct TextTheme {
    TextStyle displayLarge;
    TextStyle displayMedium;
    TextStyle displaySmall;
    TextStyle headlineLarge;
    TextStyle headlineMedium;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle labelLarge;
    TextStyle labelMedium;
    TextStyle labelSmall;

    // Body colour to titles, body, labels and the small headline; display colour to the display styles and
    // the large and medium headlines.
    TextTheme apply(const QColor& bodyColor, const QColor& displayColor) const;

    bool operator==(const TextTheme& other) const = default;
};

// The three-font text theme: the standard type scale (sizes, weights, letter spacing, line heights) with
// display styles in "Advent Pro", body and label styles in "Montserrat", headline and title styles in
// "Roboto"; in the standard dark text colour. Call after registerBundledFonts.
TextTheme createTextTheme();
