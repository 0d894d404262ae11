/*
 * Builds the type scale and recolours it. Each entry goes through style(), which asks appFont for
 * the font and adds the standard text colour; apply() later swaps the colours in a copy and leaves
 * fonts and line heights alone.
 */
#include "app/ui/shared/theme/text_theme.h"

#include <QString>

#include "app/ui/shared/theme/app_fonts.h"

namespace {

TextStyle style(const char* family, int pixelSize, int weight, qreal letterSpacing, qreal height)
{
    // The standard light theme's text colour.
    const QColor text(0x1D, 0x1B, 0x20);
    return TextStyle{appFont(QString::fromLatin1(family), pixelSize, weight, letterSpacing), text, height};
}

} // namespace

TextTheme TextTheme::apply(const QColor& bodyColor, const QColor& displayColor) const
{
    // The pointers below point into this copy, so the theme apply() is called on stays unchanged.
    TextTheme t = *this;
    for (TextStyle* s : {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge, &t.headlineMedium})
        s->color = displayColor;
    for (TextStyle* s : {&t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.titleSmall, &t.bodyLarge, &t.bodyMedium,
                         &t.labelLarge, &t.labelMedium, &t.labelSmall})
        s->color = bodyColor;
    // The small body style takes the display colour, unlike the other two body styles. The
    // difference shows only when a caller passes two different colours.
    t.bodySmall.color = displayColor;
    return t;
}

TextTheme createTextTheme()
{
    TextTheme t;
    // The last argument is line height divided by font size: 64 px lines for a 57 px font give
    // about 1.12.
    t.displayLarge = style(kAdventProFamily, 57, 400, -0.25, 64.0 / 57.0);
    t.displayMedium = style(kAdventProFamily, 45, 400, 0, 52.0 / 45.0);
    t.displaySmall = style(kAdventProFamily, 36, 400, 0, 44.0 / 36.0);
    t.headlineLarge = style(kRobotoFamily, 32, 400, 0, 40.0 / 32.0);
    t.headlineMedium = style(kRobotoFamily, 28, 400, 0, 36.0 / 28.0);
    t.headlineSmall = style(kRobotoFamily, 24, 400, 0, 32.0 / 24.0);
    t.titleLarge = style(kRobotoFamily, 22, 400, 0, 28.0 / 22.0);
    t.titleMedium = style(kRobotoFamily, 16, 500, 0.15, 24.0 / 16.0);
    t.titleSmall = style(kRobotoFamily, 14, 500, 0.1, 20.0 / 14.0);
    t.bodyLarge = style(kMontserratFamily, 16, 400, 0.5, 24.0 / 16.0);
    t.bodyMedium = style(kMontserratFamily, 14, 400, 0.25, 20.0 / 14.0);
    t.bodySmall = style(kMontserratFamily, 12, 400, 0.4, 16.0 / 12.0);
    t.labelLarge = style(kMontserratFamily, 14, 500, 0.1, 20.0 / 14.0);
    t.labelMedium = style(kMontserratFamily, 12, 500, 0.5, 16.0 / 12.0);
    t.labelSmall = style(kMontserratFamily, 11, 500, 0.5, 16.0 / 11.0);
    return t;
}
