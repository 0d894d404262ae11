/*
 * Loads the font files shipped with the application and builds fonts from them. Registration comes
 * first: appFont() asks the font database for weight-specific families, which it finds only once
 * they are loaded. Missing folders, files or families are logged and never stop the start; Qt then
 * substitutes another font.
 */
#include "app/ui/shared/theme/app_fonts.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>

#include "platform/log/dev_log.h"

namespace {

QString weightSuffix(int weight)
{
    switch (weight) {
    case 100:
        return QStringLiteral("Thin");
    case 200:
        return QStringLiteral("ExtraLight");
    case 300:
        return QStringLiteral("Light");
    case 500:
        return QStringLiteral("Medium");
    case 600:
        return QStringLiteral("SemiBold");
    case 800:
        return QStringLiteral("ExtraBold");
    case 900:
        return QStringLiteral("Black");
    default:
        // Weights such as 400 and 700 get no suffix, so appFont() uses the plain family and sets
        // the weight on it.
        return {};
    }
}

} // namespace

QStringList registerBundledFonts(const QString& dir)
{
    QStringList families;
    if (!QFileInfo(dir).isDir()) {
        devLog(QStringLiteral("⚠️ Font folder not found: %1").arg(dir));
        return families;
    }
    QStringList files;
    QDirIterator it(dir, {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Directory iteration has no fixed order; sorting makes the registration order and the
    // returned list repeatable.
    std::sort(files.begin(), files.end());

    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            devLog(QStringLiteral("⚠️ Font file could not be loaded: %1").arg(file));
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            // Files of several weights can report the same family, which is listed once.
            if (!families.contains(family))
                families.append(family);
        }
    }
    return families;
}

QStringList appFontFamilies()
{
    return {QString::fromLatin1(kRobotoFamily), QString::fromLatin1(kMontserratFamily),
            QString::fromLatin1(kAdventProFamily)};
}

QStringList symbolFontFamilies()
{
    return {QString::fromLatin1(kSymbolsOutlinedFamily), QString::fromLatin1(kSymbolsRoundedFamily)};
}

QString bundledFontsDir()
{
    // Resolved from the executable's folder, not the working directory: a program in /a/bin looks
    // below /a/share.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/lumrik/fonts"));
}

QStringList registerAppFonts(const QString& dir)
{
    const QStringList families = registerBundledFonts(dir);
    for (const QString& family : appFontFamilies() + symbolFontFamilies()) {
        if (!families.contains(family))
            devLog(QStringLiteral("⚠️ Font family missing, the system font stands in: %1").arg(family));
    }
    return families;
}

QFont appFont(const QString& family, int pixelSize, int weight, qreal letterSpacing)
{
    QFont font(family);
    const QString suffix = weightSuffix(weight);
    if (!suffix.isEmpty()) {
        const QString named = family + QLatin1Char(' ') + suffix;
        // Some weights are registered as families of their own. For weight 500 the name tried is
        // the family plus " Medium", with the plain family as fall-back; if it is unknown, the
        // font keeps the plain family alone.
        if (QFontDatabase::hasFamily(named))
            font.setFamilies({named, family});
    }
    font.setPixelSize(pixelSize);
    // Set in both cases, so the plain family also gets the requested weight.
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}
