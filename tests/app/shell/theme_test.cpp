/*
 * Checks the look of the app from single colours up to drawn pixels: brand colour parsing and
 * variants, the colour scheme, text styles, the application palette, bundled fonts and background
 * pictures. Most tests walk a table of named cases and trace the name, so a failure tells which
 * row broke. Palette, application font and registered fonts belong to the whole process, so a test
 * that installs the theme restores what it found. The font tests read the captured log as well as
 * the result, because a missing font is reported there and does not stop the program.
 */
#include <cmath>
#include <optional>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/ui/shared/theme/app_fonts.h"
#include "app/ui/shared/theme/background_images.h"
#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/material_theme.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "platform/log/dev_log.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Colours compared through their text, so a failure reads "#ff06675f".
QString hex(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

const QColor kTeal(0x06, 0x67, 0x5F);

} // namespace

TEST(ShellBrandColors, ParseHexColorReadsRgbAndArgbAndRejectsEverythingElse)
{
    // An empty text stands for a colour that was not given, and an empty want for input that must
    // be rejected.
    struct Case {
        const char* name;
        std::optional<QString> text;
        std::optional<QColor> want;
    };
    // Six digits are RGB and eight are ARGB, so "8006675F" gives alpha 0x80 followed by the teal.
    // Hashes count for nothing wherever they stand, and outer blanks are dropped; five or seven
    // digits are refused, not padded or cut.
    const Case cases[] = {
        {"lower case", u"#06675f"_s, kTeal},
        {"two hashes and blanks", u"  ##06675F "_s, kTeal},
        {"no hash", u"06675F"_s, kTeal},
        {"alpha first", u"8006675F"_s, QColor(0x06, 0x67, 0x5F, 0x80)},
        {"hash inside", u"06#675F"_s, kTeal},
        {"five digits", u"#0667F"_s, std::nullopt},
        {"seven digits", u"#06675F0"_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
        {"blank", u"   "_s, std::nullopt},
        {"not hexadecimal", u"#06675G"_s, std::nullopt},
        {"sign", u"+06675F"_s, std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parseHexColor(c.text);
        // Ends the test on a mismatch, so below a value in got guarantees one in want and both can
        // be dereferenced.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(hex(*got), hex(*c.want));
        }
    }
    // Text that cannot be parsed gives the fallback; text that can ignores it, so red appears in
    // the first case only.
    EXPECT_EQ(resolveBrandColor(u"zz"_s, Qt::red), QColor(Qt::red));
    EXPECT_EQ(resolveBrandColor(u"#06675F"_s, Qt::red), kTeal);
}

TEST(ShellBrandColors, OnBrandColourIsBlackOnLightAndWhiteOnDarkColours)
{
    EXPECT_EQ(resolveOnBrandColor(Qt::white), QColor(Qt::black));
    EXPECT_EQ(resolveOnBrandColor(kTeal), QColor(Qt::white));
    EXPECT_EQ(resolveOnBrandColor(QColor(0xFF, 0xC7, 0x5F)), QColor(Qt::black));
    // White and black fix the two ends of the luminance scale, 1 and 0.
    EXPECT_DOUBLE_EQ(relativeLuminance(Qt::white), 1.0);
    EXPECT_DOUBLE_EQ(relativeLuminance(Qt::black), 0.0);
}

TEST(ShellBrandColors, ReadableAndLightnessVariantsKeepHueAndSaturation)
{
    // Black has an HSL lightness of 0 and the teal about 0.21, (0x67 + 0x06) / 510. Both are dark
    // enough already and must come back unchanged.
    EXPECT_EQ(readableBrandColor(Qt::black), QColor(Qt::black));
    EXPECT_EQ(readableBrandColor(kTeal), kTeal);

    const QColor amber(0xFF, 0xC7, 0x5F);
    const QColor readable = readableBrandColor(amber).toHsl();
    // Amber starts at a lightness of about 0.69, (255 + 95) / 510, and is brought down to 0.34.
    // The tolerance leaves room for rounding in the colour conversion.
    EXPECT_NEAR(readable.lightnessF(), 0.34, 0.005);
    EXPECT_NEAR(readable.hslHueF(), amber.toHsl().hslHueF(), 0.005);
    EXPECT_LT(relativeLuminance(readable), relativeLuminance(amber));

    // Lightness outside 0 to 1 is clamped: 1.5 counts as 1 and gives white, -0.2 counts as 0 and
    // gives black.
    EXPECT_EQ(withBrandLightness(kTeal, 1.5), QColor(Qt::white));
    EXPECT_EQ(withBrandLightness(kTeal, -0.2), QColor(Qt::black));
    const QColor translucent = withBrandLightness(QColor(0x06, 0x67, 0x5F, 0x80), 0.9);
    // Only the lightness may change, so a half-transparent colour keeps its alpha.
    EXPECT_EQ(translucent.alpha(), 0x80);
}

TEST(ShellTheme, ColourSchemeAndHelpersFollowTheDesign)
{
    struct Case {
        const char* name;
        QColor got;
        QColor want;
    };
    // The got column is read from the theme when the table is built, and the want column spells
    // the colours out, so a changed theme value fails under its own name.
    const Case cases[] = {
        {"primary", ThemeHelpers::primaryColor(), kTeal},
        {"onPrimary", ThemeHelpers::onPrimary(), Qt::white},
        {"primaryContainer", ThemeHelpers::primaryContainer(), Qt::white},
        {"onPrimaryContainer", ThemeHelpers::onPrimaryContainer(), QColor(0x05, 0x5D, 0x55)},
        {"secondary", ThemeHelpers::secondaryColor(), QColor(0x08, 0x81, 0x77)},
        {"onSecondaryContainer", ThemeHelpers::onSecondaryContainer(), QColor(0x6E, 0x6E, 0x6E)},
        {"tertiary", ThemeHelpers::tertiary(), QColor(0xFF, 0xC7, 0x5F)},
        {"error", ThemeHelpers::error(), QColor(0xC3, 0x4A, 0x36)},
        {"outline falls back to onSurface", ThemeHelpers::outline(), Qt::white},
        {"outlineVariant falls back to onSurface", ThemeHelpers::outlineVariant(), Qt::white},
        {"scaffold", ThemeHelpers::theme().scaffoldBackground, QColor(0x08, 0x81, 0x77)},
        {"palette window", ThemeHelpers::theme().palette().color(QPalette::Window), QColor(0x08, 0x81, 0x77)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the ARGB text, not the QColor objects, because QColor's equality also depends
        // on the colour model in which a value is held.
        EXPECT_EQ(hex(c.got), hex(c.want));
    }
}

TEST(ShellTheme, TextStylesUseThreeFamiliesInWhiteAndCombinedHelpersOnlyChangeTheColour)
{
    const AppTheme& theme = ThemeHelpers::theme();
    // Only the last entry of each family list is checked, so a family placed in front of it would
    // not fail here.
    EXPECT_EQ(theme.textTheme.displayMedium.font.families().last(), u"Advent Pro"_s);
    EXPECT_EQ(theme.textTheme.titleLarge.font.families().last(), u"Roboto"_s);
    EXPECT_EQ(theme.textTheme.bodyMedium.font.families().last(), u"Montserrat"_s);
    EXPECT_EQ(theme.textTheme.labelLarge.font.families().last(), u"Montserrat"_s);
    EXPECT_EQ(theme.textTheme.titleMedium.font.weight(), QFont::Medium);
    for (const TextStyle* s : {&theme.textTheme.displayLarge, &theme.textTheme.headlineSmall,
                               &theme.textTheme.bodySmall, &theme.textTheme.labelSmall})
        EXPECT_EQ(s->color, QColor(Qt::white));

    // combined is what the helper returns; base and color are the parts it should be made of.
    struct Case {
        const char* name;
        TextStyle combined;
        TextStyle base;
        QColor color;
    };
    const Case cases[] = {
        {"bodySmallOnPrimaryContainer", ThemeHelpers::bodySmallOnPrimaryContainer(), ThemeHelpers::bodySmall(),
         ThemeHelpers::onPrimaryContainer()},
        {"bodyMediumOnSecondary", ThemeHelpers::bodyMediumOnSecondary(), ThemeHelpers::bodyMedium(),
         ThemeHelpers::onSecondary()},
        {"bodyLargeOnSecondaryContainer", ThemeHelpers::bodyLargeOnSecondaryContainer(), theme.textTheme.bodyLarge,
         ThemeHelpers::onSecondaryContainer()},
        {"titleLargeOnPrimaryContainer", ThemeHelpers::titleLargeOnPrimaryContainer(), ThemeHelpers::titleLarge(),
         ThemeHelpers::onPrimaryContainer()},
        {"bodyVerySmallOnPrimaryContainer", ThemeHelpers::bodyVerySmallOnPrimaryContainer(),
         ThemeHelpers::bodyVerySmall(), ThemeHelpers::onPrimaryContainer()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares whole styles, so a helper that also changed the size or weight of its base
        // would fail.
        EXPECT_EQ(c.combined, c.base.withColor(c.color));
    }
    EXPECT_EQ(ThemeHelpers::bodyVerySmall().font.pixelSize(), 9);
    // Rules out any difference from bodySmall other than the pixel size.
    EXPECT_EQ(ThemeHelpers::bodyVerySmall(), ThemeHelpers::bodySmall().withPixelSize(9));
}

TEST(ShellTheme, InstallSetsTheApplicationPalette)
{
    // Palette and font apply to the whole application. They are kept here and put back at the end
    // so that later tests do not run with the theme installed.
    const QPalette before = QApplication::palette();
    const QFont beforeFont = QApplication::font();
    ThemeHelpers::theme().install();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x08, 0x81, 0x77));
    EXPECT_EQ(QApplication::palette().color(QPalette::Button), kTeal);

    // A frameless field with a see-through base on a dark form shows the form through it, so that its
    // light text reads (under an application style sheet the field was filled white, the text vanished).
    QWidget form;
    // Makes the form paint its own Window colour, which is what should show through the field.
    form.setAutoFillBackground(true);
    QPalette formPalette = form.palette();
    // Deliberately not the theme's window colour, so a match in the picture can only come from
    // this form.
    formPalette.setColor(QPalette::Window, QColor(0x0a, 0x5f, 0x58));
    form.setPalette(formPalette);
    auto* field = new QLineEdit(u"Frieda"_s, &form);
    field->setFrame(false);
    field->setAttribute(Qt::WA_TranslucentBackground);
    QPalette fieldPalette = field->palette();
    fieldPalette.setColor(QPalette::Text, Qt::white);
    // With a transparent base the field should paint nothing behind its text.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(fieldPalette);
    form.resize(300, 60);
    field->setGeometry(10, 10, 280, 30);
    const QImage picture = form.grab().toImage();
    // The field covers x 10 to 289 and y 10 to 39, so the point (280, 25) lies inside it, near the
    // right edge and well clear of the short text on the left. At a device pixel ratio of 1,
    // picture and widget coordinates are the same.
    EXPECT_EQ(QColor(picture.pixel(280, 25)), QColor(0x0a, 0x5f, 0x58)) << "the field's empty end is filled";

    QApplication::setPalette(before);
    QApplication::setFont(beforeFont);
}

TEST(ShellBundledFonts, TheBuildBundlesTheThreeFamiliesAndTheThemeDrawsWithThem)
{
    // Must exist before the fonts are registered, since it only holds lines logged during its
    // lifetime. No lines means that no file failed and no family is missing.
    DevLogCapture log;
    const QStringList families = registerAppFonts(bundledFontsDir());
    EXPECT_EQ(log.lines(), QStringList{});
    for (const QString& family : appFontFamilies())
        EXPECT_TRUE(families.contains(family)) << family.toStdString();

    // Montserrat and Advent Pro exist nowhere but in the bundle: the faces found prove the registration.
    struct Case {
        const char* name;
        TextStyle style;
        QString family;
        // On Qt's scale, where 400 is normal and 500 is medium.
        int weight;
    };
    const TextTheme& text = ThemeHelpers::theme().textTheme;
    const Case cases[] = {
        {"body medium", text.bodyMedium, u"Montserrat"_s, 400},
        {"label large", text.labelLarge, u"Montserrat"_s, 500},
        {"display medium", text.displayMedium, u"Advent Pro"_s, 400},
        {"title medium", text.titleMedium, u"Roboto"_s, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // QFontInfo describes the face that was really matched, while QFont would only repeat the
        // request. A fallback to a system font therefore shows up here.
        const QFontInfo info(c.style.font);
        // A prefix is enough, so a face that carries its weight in the family name, such as
        // "Montserrat Medium", passes too.
        EXPECT_TRUE(info.family().startsWith(c.family)) << info.family().toStdString();
        EXPECT_EQ(info.weight(), c.weight);
    }
}

TEST(ShellBundledFonts, MissingOrBrokenFontFilesAreLoggedAndTheSystemFontStandsIn)
{
    const QString missing = u"⚠️ Font family missing, the system font stands in: "_s;
    DevLogCapture log;
    EXPECT_TRUE(registerAppFonts(u"/nonexistent/fonts"_s).isEmpty());
    // The whole log is compared: one line for the folder, then one for each of the five families,
    // in a fixed order.
    EXPECT_EQ(log.lines(), (QStringList{u"⚠️ Font folder not found: /nonexistent/fonts"_s, missing + u"Roboto"_s,
                                        missing + u"Montserrat"_s, missing + u"Advent Pro"_s,
                                        missing + u"Material Symbols Outlined"_s,
                                        missing + u"Material Symbols Rounded"_s}));

    // The second half uses a folder with one broken font, one file that is no font and one good
    // font.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile broken(dir.filePath(u"broken.woff"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray("not a font"));
    // Closing writes the buffered bytes to disk, so the loader finds a file with content that it
    // cannot read as a font.
    broken.close();
    // Has no font extension and no line in the expected log: such files are passed over silently.
    QFile ignored(dir.filePath(u"LICENSE"_s));
    ASSERT_TRUE(ignored.open(QIODevice::WriteOnly));
    ignored.close();
    // QFile::copy does not create folders, so the subfolder has to exist first. The good font lies
    // one level down, which shows that subfolders are searched as well.
    QDir().mkpath(dir.filePath(u"montserrat"_s));
    ASSERT_TRUE(QFile::copy(bundledFontsDir() + u"/montserrat/montserrat-latin-400-normal.woff"_s,
                            dir.filePath(u"montserrat/montserrat-latin-400-normal.woff"_s)));

    // Drops the six lines of the first call, so that the next comparison covers the second call
    // alone.
    log.clear();
    // One Latin file of normal weight is enough for the family to count as found, and the broken
    // file beside it does not stop the search.
    EXPECT_EQ(registerAppFonts(dir.path()), QStringList{u"Montserrat"_s});
    // The broken file comes first, then the four families that are still missing; Montserrat is no
    // longer among them.
    EXPECT_EQ(log.lines(), (QStringList{u"⚠️ Font file could not be loaded: "_s + dir.filePath(u"broken.woff"_s),
                                        missing + u"Roboto"_s, missing + u"Advent Pro"_s,
                                        missing + u"Material Symbols Outlined"_s,
                                        missing + u"Material Symbols Rounded"_s}));
}

// Letter case and outer blanks do not matter, so "Weiblich " counts as female, and so does "frau".
// A missing or different gender gives the male picture.
TEST(ShellBackgroundImages, PickTheFemalePictureOnlyForFemaleGenders)
{
    const QString dir = u"assets/images/background/"_s;
    EXPECT_EQ(patientBackgroundImage(u"female"_s), dir + u"patient_female.webp"_s);
    EXPECT_EQ(patientBackgroundImage(u"Weiblich "_s), dir + u"patient_female.webp"_s);
    EXPECT_EQ(patientBackgroundImage(std::nullopt), dir + u"patient_male.webp"_s);
    EXPECT_EQ(patientBackgroundImage(u"diverse"_s), dir + u"patient_male.webp"_s);
    EXPECT_EQ(therapistBackgroundImage(u"frau"_s), dir + u"therapist_female.webp"_s);
    // Therapist first in the name, patient first in the arguments.
    EXPECT_EQ(appointmentBackgroundImage(u"female"_s, u"male"_s), dir + u"appointment_male_female.webp"_s);
    // The patient has no gender and counts as male, the therapist is female, and the therapist
    // leads in the file name: female_male.
    EXPECT_EQ(appointmentBackgroundImage(std::nullopt, u"female"_s), dir + u"appointment_female_male.webp"_s);
}
