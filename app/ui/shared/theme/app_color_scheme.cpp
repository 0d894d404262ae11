/*
 * Builds the palette afresh on each call and returns it by value, so callers can alter their copy
 * freely. A member left unassigned here would stay an invalid QColor.
 */
#include "app/ui/shared/theme/app_color_scheme.h"

AppColorScheme AppColorScheme::light()
{
    const QColor white(0xFF, 0xFF, 0xFF);
    AppColorScheme scheme;
    scheme.primary = QColor(0x06, 0x67, 0x5F);
    scheme.onPrimary = white;
    scheme.primaryContainer = white;
    scheme.onPrimaryContainer = QColor(0x05, 0x5D, 0x55);
    scheme.secondary = QColor(0x08, 0x81, 0x77);
    scheme.onSecondary = white;
    // Hints and placeholders on white: the design's #888888 read at 3.5 : 1.
    scheme.onSecondaryContainer = QColor(0x6E, 0x6E, 0x6E);
    scheme.tertiary = QColor(0xFF, 0xC7, 0x5F);
    scheme.onTertiaryContainer = QColor(0xDD, 0xDD, 0xDD);
    scheme.error = QColor(0xC3, 0x4A, 0x36);
    scheme.onError = white;
    scheme.surface = QColor(0x06, 0x67, 0x5F);
    scheme.onSurface = white;
    scheme.shadow = QColor(0xDD, 0xDD, 0xDD);
    // Must follow the assignment of onSurface, or both outlines would copy an invalid colour.
    scheme.outline = scheme.onSurface;
    scheme.outlineVariant = scheme.onSurface;
    return scheme;
}
