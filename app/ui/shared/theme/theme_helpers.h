#pragma once

// Read-only access to the theme's colours and text styles, so that no screen names a colour value or a
// font itself. All read the application's one theme (MaterialTheme(createTextTheme()).light(), built on
// first use: register the bundled fonts before that).

#include <QColor>
#include <QFont>

#include "app/ui/shared/theme/app_fonts.h"
#include "app/ui/shared/theme/app_theme.h"
#include "app/ui/shared/theme/text_style.h"

class ThemeHelpers {
public:
    static const AppTheme& theme();

    static QColor primaryColor() { return scheme().primary; }
    static QColor onPrimary() { return scheme().onPrimary; }
    static QColor primaryContainer() { return scheme().primaryContainer; }
    static QColor onPrimaryContainer() { return scheme().onPrimaryContainer; }
    static QColor secondaryColor() { return scheme().secondary; }
    static QColor onSecondary() { return scheme().onSecondary; }
    static QColor onSecondaryContainer() { return scheme().onSecondaryContainer; }
    static QColor tertiary() { return scheme().tertiary; }
    static QColor error() { return scheme().error; }
    static QColor onSurface() { return scheme().onSurface; }
    static QColor outline() { return scheme().outline; }
    static QColor outlineVariant() { return scheme().outlineVariant; }

    static TextStyle titleLarge() { return text().titleLarge; }
    static TextStyle titleMedium() { return text().titleMedium; }
    static TextStyle titleSmall() { return text().titleSmall; }
    static TextStyle bodyMedium() { return text().bodyMedium; }
    static TextStyle bodySmall() { return text().bodySmall; }
    static TextStyle displayMedium() { return text().displayMedium; }
    static TextStyle displaySmall() { return text().displaySmall; }

    static TextStyle bodyVerySmall() { return text().bodySmall.withPixelSize(9); }
    static TextStyle bodySmallOnSecondary() { return bodySmall().withColor(onSecondary()); }
    static TextStyle bodySmallOnPrimaryContainer() { return bodySmall().withColor(onPrimaryContainer()); }
    static TextStyle bodyVerySmallOnPrimaryContainer() { return bodyVerySmall().withColor(onPrimaryContainer()); }
    static TextStyle bodyMediumOnPrimary() { return bodyMedium().withColor(onPrimary()); }
    static TextStyle bodyMediumOnPrimaryContainer() { return bodyMedium().withColor(onPrimaryContainer()); }
    static TextStyle bodyMediumOnSecondary() { return bodyMedium().withColor(onSecondary()); }
    static TextStyle bodyLargeOnPrimary() { return text().bodyLarge.withColor(onPrimary()); }
    static TextStyle bodyLargeOnPrimaryContainer() { return text().bodyLarge.withColor(onPrimaryContainer()); }
    static TextStyle bodyLargeOnSecondaryContainer() { return text().bodyLarge.withColor(onSecondaryContainer()); }
    static TextStyle titleLargeOnPrimaryContainer() { return titleLarge().withColor(onPrimaryContainer()); }
    static TextStyle titleLargeOnSecondary() { return titleLarge().withColor(onSecondary()); }
    static TextStyle titleMediumOnPrimaryContainer() { return titleMedium().withColor(onPrimaryContainer()); }
    static TextStyle titleSmallOnPrimaryContainer() { return titleSmall().withColor(onPrimaryContainer()); }

    // The fixed colours of the design outside the colour scheme: the three status colours (green for
    // planned and done, teal for cancelled, red for what needs attention), the dark teal of dark cards,
    // and white and black at a given opacity (0…1).
    static QColor statusGreen();
    static QColor statusTeal();
    static QColor statusRed();
    static QColor darkCard();
    static QColor white(qreal opacity = 1.0);
    static QColor black(qreal opacity = 1.0);
    static QColor transparent();
    // The light grey of empty picture boxes (Material grey 300).
    static QColor grey300();
    // `color` with its alpha set to `alpha` (0…255).
    static QColor withAlpha(const QColor& color, int alpha);

    // The symbol font of `style` at `pixelSize`; a symbol is one of its code points.
    static QFont symbolFont(SymbolStyle style, qreal pixelSize);

private:
    static const AppColorScheme& scheme() { return theme().colorScheme; }
    static const TextTheme& text() { return theme().textTheme; }
};
