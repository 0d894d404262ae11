/*
 * Builds the style guide in a window and checks its id, its title, the exact order of its blocks
 * and the usage counts on its badges.
 */
#include <gtest/gtest.h>

#include "app/ui/office/screens/style_guide/style_guide_screen.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(StyleGuideScreen, IsADetailScreenWithTheBlocksInOrder)
{
    lumrik::test::KitWindow window(1000, 800);
    auto* screen = window.add(new StyleGuideScreen);
    window.show();
    EXPECT_EQ(screen->detail()->id(), u"style_guide"_s);
    EXPECT_EQ(screen->detail()->title(), u"Style Guide"_s);
    EXPECT_EQ(screen->blockTitles(), (QStringList{u"Design System"_s, u"Farben"_s, u"Abstände"_s, u"Radien"_s,
                                                  u"Typografie"_s, u"Buttons"_s, u"Eingabefelder"_s,
                                                  u"Pills & Zustände"_s, u"Organismen"_s}));
    QStringList badges;
    // Gathers the badges from the whole widget tree. The check below only asks that each count is
    // present, so unlike the block titles their order, repeats and extra badges do not matter.
    for (const StyleGuideCountBadge* badge : screen->findChildren<StyleGuideCountBadge*>())
        badges << badge->text();
    for (const char* count : {"×2", "×49", "×54", "×15", "×55", "×29", "×30", "×12", "×119", "×32", "×14", "×4", "×3"})
        EXPECT_TRUE(badges.contains(QString::fromUtf8(count))) << count;
}
