#pragma once

// The three font families of the design ("Roboto", "Montserrat", "Advent Pro") ship with the program as
// font files and are registered at start-up from a folder; nothing is fetched at run time. A family that
// is missing falls back to the system font through Qt's normal font matching.

#include <QFont>
#include <QString>
#include <QStringList>

inline constexpr auto kRobotoFamily = "Roboto";
inline constexpr auto kMontserratFamily = "Montserrat";
inline constexpr auto kAdventProFamily = "Advent Pro";

// Registers every .ttf, .otf and .woff file in `dir` and its subfolders (in name order) with the
// application's font database. Files that do not load are written to the developer log and skipped; a
// missing folder is logged too. Returns the families registered, each once, in order of first appearance.
QStringList registerBundledFonts(const QString& dir);

// A font of `family` at `pixelSize` and `weight`. Some packaged font files carry a weight in their family
// name ("Montserrat Medium"); when such a family is registered it is put before `family`, so the real
// face is drawn instead of the regular one. Call after registerBundledFonts.
QFont appFont(const QString& family, int pixelSize, int weight, qreal letterSpacing = 0);
