/*
 * Lays out theme text widgets in small windows and checks what they show: how a long text is cut
 * or wrapped, which style and colour win, and how an underline is painted. The layout tests put
 * their widgets into a window of fixed width and show it before reading lines or heights, since
 * both depend on the width given by the layout. Tests of style alone build the widget without a
 * window.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Single spaces only, none at either end: the wrapping test joins the shown lines, collapses white
// space and compares with this very string.
const QString kLongText = u"Dieser Text ist viel zu lang für eine einzige Zeile in einer schmalen Spalte der Tabelle"_s;

} // namespace

TEST(KitText, MaxLinesCutsWithAnEllipsisAndWithoutItTheTextWraps)
{
    KitWindow window(200, 300);
    auto* cut = window.add(new TextBodyMedium(kLongText, {.maxLines = 1}), Qt::AlignTop);
    auto* free = window.add(new TextBodyMedium(kLongText), Qt::AlignTop);
    auto* two = window.add(new TextBodyMedium(kLongText, {.maxLines = 2}), Qt::AlignTop);
    window.show();

    // No overflow was asked for; a line limit alone selects the ellipsis.
    ASSERT_EQ(cut->effectiveOverflow(), TextOverflow::ellipsis);
    const QStringList line = cut->shownLines();
    ASSERT_EQ(line.size(), 1);
    EXPECT_TRUE(line[0].endsWith(u"…"_s)) << line[0].toStdString();
    // The line height can be fractional while a widget's height is whole pixels, so it is rounded
    // up; rounding down could shave the line.
    EXPECT_EQ(cut->height(), int(std::ceil(cut->lineHeight())));

    EXPECT_GT(free->shownLines().size(), 2);
    // A wrapped line may keep its trailing space, so joining can double it; simplified() folds the
    // pair into one.
    EXPECT_EQ(free->shownLines().join(u' ').simplified(), kLongText) << "wrapping loses nothing";
    EXPECT_EQ(free->height(), free->heightForWidth(200));

    ASSERT_EQ(two->shownLines().size(), 2);
    // Both break at the same width, so the limit changes only the last permitted line and leaves
    // the first as it was.
    EXPECT_EQ(two->shownLines()[0], free->shownLines()[0]);
    EXPECT_TRUE(two->shownLines()[1].endsWith(u"…"_s));
}

TEST(KitText, AnUnderlineIsDrawnInTheOverriddenColour)
{
    const QColor red = ThemeHelpers::statusRed();
    KitWindow window(400, 100);
    auto* text = window.add(new TextTitleMedium(u"Unterstrichen"_s, {.color = red, .decoration = TextDecoration::underline}),
                            Qt::AlignLeft | Qt::AlignTop);
    window.show();
    // The underline carries no colour of its own here and has to follow the override, not the
    // theme's text colour.
    EXPECT_EQ(text->decorationColor(), red);
    EXPECT_EQ(text->style().color, red);

    // Some row of the grab is a nearly unbroken line in red: the underline.
    const QImage image = text->grab().toImage();
    const int textWidth = text->sizeHint().width();
    // Each pixel row is counted by itself. Letters leave gaps between their strokes, so a row
    // through the glyphs stays well below the text's width.
    int longest = 0;
    for (int y = 0; y < image.height(); ++y)
        longest = std::max(longest, lumrik::test::countPixels(image, red, 40, QRect(0, y, image.width(), 1)));
    // Integer arithmetic: for a text 100 wide the row needs more than 80 red pixels. The missing
    // fifth leaves room for blended ends.
    EXPECT_GT(longest, textWidth * 8 / 10);
}

TEST(KitText, DarkSelectsTheOnContainerStyleAndAColourOverridesEither)
{
    struct Case {
        const char* name;
        TextOptions options;
        QColor want;
    };
    // Used both as an option and as the expected value, so the last case shows that a colour beats
    // dark.
    const QColor red = ThemeHelpers::statusRed();
    const Case cases[] = {
        {"plain", {}, ThemeHelpers::bodyMedium().color},
        {"dark", {.dark = true}, ThemeHelpers::onPrimaryContainer()},
        {"dark and colour", {.dark = true, .color = red}, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextBodyMedium(u"x"_s, c.options).style().color, c.want);
    }
    // Weight and italic reach the style; unset keeps the theme's.
    TextBodyMedium bold(u"x"_s, {}, {.weight = 600, .italic = true});
    // Weight 600 is the number behind QFont::DemiBold.
    EXPECT_EQ(bold.style().font.weight(), QFont::DemiBold);
    EXPECT_TRUE(bold.style().font.italic());
    EXPECT_EQ(TextBodyMedium(u"x"_s).style().font.weight(), ThemeHelpers::bodyMedium().font.weight());
}

TEST(KitText, EmptyListTakesTheDarkStyleWithoutAColourAndTheColourForBothWithOne)
{
    TextEmptyList plain(u"Keine Einträge"_s, Symbols::inbox);
    EXPECT_EQ(plain.iconColor(), ThemeHelpers::onPrimaryContainer());
    EXPECT_EQ(plain.label()->style(), ThemeHelpers::titleMediumOnPrimaryContainer());

    const QColor red = ThemeHelpers::statusRed();
    TextEmptyList coloured(u"Keine Einträge"_s, Symbols::inbox, red);
    EXPECT_EQ(coloured.iconColor(), red);
    // With a colour the label leaves the on-container style and takes the plain title style,
    // recoloured. The whole style is compared, not just the colour.
    EXPECT_EQ(coloured.label()->style(), ThemeHelpers::titleMedium().withColor(red));

    TextEmptyListOnPrimary onPrimary(u"Keine Einträge"_s, Symbols::inbox);
    EXPECT_EQ(onPrimary.iconColor(), ThemeHelpers::onPrimary());
}

TEST(KitText, TableTitleIsOneLineCutWithAnEllipsis)
{
    KitWindow window(120, 100);
    auto* title = window.add(new TextTableTitle(kLongText));
    // The same text with both flags set, which together select the small on-container style.
    auto* small = window.add(new TextTableTitle(kLongText, true, true));
    window.show();
    EXPECT_EQ(title->label()->style().font, ThemeHelpers::titleMedium().font);
    // Asserted, because the next line indexes the first entry.
    ASSERT_EQ(title->label()->shownLines().size(), 1);
    EXPECT_TRUE(title->label()->shownLines()[0].endsWith(u"…"_s));
    EXPECT_EQ(small->label()->style(), ThemeHelpers::titleSmallOnPrimaryContainer());
}
