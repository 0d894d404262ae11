#pragma once

// The three font families of the design ("Roboto", "Montserrat", "Advent Pro") and the two symbol fonts of
// the widget kit ship with the program as font files (the build puts them under share/lumrik/fonts) and are registered at start-up; nothing is
// fetched at run time. A family that is missing is logged and falls back to the system font through Qt's
// normal font matching: the program still starts.

#include <QFont>
#include <QString>
#include <QStringList>

inline constexpr auto kRobotoFamily = "Roboto";
inline constexpr auto kMontserratFamily = "Montserrat";
inline constexpr auto kAdventProFamily = "Advent Pro";
// The two symbol fonts: every icon of the kit is a code point of one of them.
inline constexpr auto kSymbolsOutlinedFamily = "Material Symbols Outlined";
inline constexpr auto kSymbolsRoundedFamily = "Material Symbols Rounded";

enum class SymbolStyle { outlined, rounded };

// The three text families, in the order above.
QStringList appFontFamilies();
// The outlined and the rounded symbol family.
QStringList symbolFontFamilies();

// Where the program's own font files are: <folder of the executable>/../share/lumrik/fonts.
QString bundledFontsDir();

// Registers the bundled fonts (registerBundledFonts of bundledFontsDir(), or of `dir`) and writes a
// developer line for each of the three text families and the two symbol families that is still missing.
// Call once at start, after the application object exists and before the theme is first used. Returns the
// families registered.
QStringList registerAppFonts(const QString& dir = bundledFontsDir());

// Registers every .ttf, .otf and .woff file in `dir` and its subfolders (in name order) with the
// application's font database. Files that do not load are written to the developer log and skipped; a
// missing folder is logged too. Returns the families registered, each once, in order of first appearance.
QStringList registerBundledFonts(const QString& dir);

// A font of `family` at `pixelSize` and `weight`. Some packaged font files carry a weight in their family
// name ("Montserrat Medium"); when such a family is registered it is put before `family`, so the real
// face is drawn instead of the regular one. Call after registerBundledFonts.
QFont appFont(const QString& family, int pixelSize, int weight, qreal letterSpacing = 0);
