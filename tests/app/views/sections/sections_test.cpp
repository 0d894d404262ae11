/*
 * Checks the cards that frame a page's content: their colours and corners, the header with its
 * badge, the read field, the table section that shrinks and the filter row. Choices that need no
 * screen are read from sections that are built but not shown, mostly in tables of cases. Geometry,
 * masks, focus and drawn pixels are read in a shown KitWindow. Where something happens later, as
 * with the focus or the closing filter row, a FakeScheduler is advanced before the result is read.
 */
#include <optional>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_filter_row.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/sections/shrinkable_table_section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace {

// A table stand-in of a given natural height.
class Content final : public QWidget {
public:
    explicit Content(int height) : height_(height) {}
    QSize sizeHint() const override { return {300, height_}; }
    // Lets a layout squeeze the content to nothing, so that a table of natural height 2000 fits in
    // a window of 600.
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int height_;
};

} // namespace

TEST(KitSections, CardColourTextColourAndCornersFollowTheOptions)
{
    struct Case {
        const char* name;
        Section::Options options;
        QColor card;
        QColor foreground;
        qreal topLeft, topRight, bottomRight, bottomLeft;
    };
    const QColor darkCard = ThemeHelpers::darkCard();
    // An explicit background colour gets alpha 215 and also decides the text colour: white brings
    // onPrimaryContainer although dark is not switched off. An explicit alpha replaces the default
    // one, level 2 halves the radii from 32 to 16, and a square side sets its two corners to 0.
    const Case cases[] = {
        {"dark, opaque so that light text reads on any ground", {}, darkCard, ThemeHelpers::onPrimary(), 32, 32, 32, 32},
        {"light", {.dark = false}, ThemeHelpers::withAlpha(ThemeHelpers::primaryContainer(), 215),
         ThemeHelpers::onPrimaryContainer(), 32, 32, 32, 32},
        {"light background colour", {.backgroundColor = ThemeHelpers::white()},
         ThemeHelpers::withAlpha(ThemeHelpers::white(), 215), ThemeHelpers::onPrimaryContainer(), 32, 32, 32, 32},
        {"dark background colour", {.backgroundColor = ThemeHelpers::secondaryColor()},
         ThemeHelpers::withAlpha(ThemeHelpers::secondaryColor(), 215), ThemeHelpers::onPrimary(), 32, 32, 32, 32},
        {"not frosted", {.frosted = false}, darkCard, ThemeHelpers::onPrimary(), 32, 32, 32, 32},
        {"own alpha", {.alpha = 90}, ThemeHelpers::withAlpha(darkCard, 90), ThemeHelpers::onPrimary(), 32, 32, 32, 32},
        {"nested", {.level = 2}, darkCard, ThemeHelpers::onPrimary(), 16, 16, 16, 16},
        {"square bottom", {.roundBottom = false}, darkCard, ThemeHelpers::onPrimary(), 32,
         32, 0, 0},
        {"square right", {.roundRight = false}, darkCard, ThemeHelpers::onPrimary(), 32, 0,
         0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Section section(new QWidget, c.options);
        EXPECT_EQ(section.cardColor(), c.card);
        EXPECT_EQ(section.foregroundColor(), c.foreground);
        EXPECT_EQ(section.cornerRadii(), (CornerRadii{c.topLeft, c.topRight, c.bottomRight, c.bottomLeft}));
    }

    // A translucent fill reaches the screen.
    KitWindow window(300, 200);
    auto* drawn = window.add(new Section(new Content(120), {.alpha = 150}));
    window.show();
    // Halfway across and clear of the 32 wide corners. Alpha 150 in the grab also means that the
    // fill is painted once: a second coat would bring it to about 212.
    const QColor centre = drawn->grab().toImage().pixelColor(150, 60);
    EXPECT_EQ(centre.alpha(), 150);
}

TEST(KitSections, HeaderShowsOnlyWithATitleAndTheBadgeOnlyAboveZero)
{
    const Section bare(new QWidget);
    EXPECT_EQ(bare.header(), nullptr);

    struct Case {
        std::optional<int> count;
        bool badge;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{0, false}, Case{3, true}}) {
        SCOPED_TRACE(c.count.value_or(-1));
        const Section section(new QWidget, {.title = u"Termine"_s, .count = c.count});
        ASSERT_NE(section.header(), nullptr);
        EXPECT_EQ(section.countBadge() != nullptr, c.badge);
    }
    // Medium title on dark cards, regular on light ones.
    EXPECT_EQ(Section(new QWidget, {.title = u"T"_s}).titleLabel()->style().font.weight(), QFont::Medium);
    // The temporary section lives to the end of the full expression, so its label can still be
    // read here.
    EXPECT_EQ(Section(new QWidget, {.title = u"T"_s, .dark = false}).titleLabel()->style().font.weight(), QFont::Normal);
}

TEST(KitSections, AnEmptyReadFieldOffersToAddAndFocusesTheFieldAfter80Ms)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    KitWindow window(400, 300);
    int tapped = 0;
    auto* target = new QLineEdit;
    auto* blank = window.add(new SectionReadField(u"Telefon"_s, u"   "_s,
                                                  {.onTap = [&tapped] { ++tapped; }, .focusTarget = target}, scheduler));
    auto* filled = window.add(new SectionReadField(u"Telefon"_s, u"0301234"_s, {}, scheduler));
    window.add(target);
    // Takes the focus first, so that a focus on the target can come from nothing but the tap.
    auto* elsewhere = window.add(new QLineEdit);
    window.show();
    QApplication::setActiveWindow(&window.window);
    elsewhere->setFocus();
    EXPECT_FALSE(blank->hasValue());
    EXPECT_EQ(blank->shownText(), u"Hinzufügen"_s);
    EXPECT_EQ(filled->shownText(), u"0301234"_s);

    QTest::mouseClick(blank, Qt::LeftButton);
    EXPECT_EQ(tapped, 1);
    // The tap is reported at once but the focus waits: 79 ms is too early, and the 80th brings it.
    scheduler.advance(79ms);
    EXPECT_FALSE(target->hasFocus());
    scheduler.advance(1ms);
    EXPECT_TRUE(target->hasFocus());
}

TEST(KitSections, ShrinkingFollowsTheHeightWithAWideMarginBackWhenThereIsAFooter)
{
    struct Case {
        const char* name;
        bool shrunk;
        std::optional<qreal> height;
        bool footer;
        bool want;
    };
    // Against an available 600 the section shrinks from 583.5 on. On the way back the limit
    // without a footer is 583, half a pixel lower; with a footer it lies between 487 and 488.
    // Heights in between keep the current state, so a section whose height drops a little once
    // shrunk does not flip back and forth.
    const Case cases[] = {
        {"reaches the height", false, 583.5, true, true},
        {"just short of it", false, 583.4, true, false},
        {"not measured yet", false, std::nullopt, true, false},
        {"shrunk, footer, 490 stays", true, 490, true, true},
        {"shrunk, footer, 488 stays", true, 488, true, true},
        {"shrunk, footer, 487 returns", true, 487, true, false},
        {"shrunk, no footer, 583 stays", true, 583, false, true},
        {"shrunk, no footer, 582.9 returns", true, 582.9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShrinkableTableSection::nextShrunk(c.shrunk, c.height, 600, c.footer), c.want);
    }
}

TEST(KitSections, AShrunkTableSectionSquaresItsBottomAndFloatsTheFooter)
{
    KitWindow window(800, 600);
    auto* table = new Content(2000);
    auto* footer = new QWidget;
    footer->setFixedSize(120, 40);
    auto* section = window.add(new ShrinkableTableSection(table, footer));
    window.show();
    KitWindow::settle();
    ASSERT_TRUE(section->isShrunk());
    EXPECT_EQ(section->card()->cornerRadii().bottomLeft, 0);
    EXPECT_EQ(section->card()->cornerRadii().topLeft, 32);
    EXPECT_EQ(section->card()->height(), 600) << "to the bottom edge";
    // QRect::bottom() is the last pixel inside, hence the + 1 on both sides. The footer's lower
    // edge lies 16 above the table's. geometry() is relative to the parent, so the two must share
    // one.
    EXPECT_EQ(footer->geometry().bottom() + 1 + 16, table->geometry().bottom() + 1) << "over the table's corner";
    // The table draws nothing outside the rounded top corners; its squared bottom is not cut.
    const QWidget* content = section->card()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).value(0);
    ASSERT_NE(content, nullptr);
    // The mask is in the content's own coordinates, so card points are shifted by this offset.
    // With a radius of 32, (2, 2) is about 42 from the arc's centre at (32, 32) and thus cut, (40,
    // 40) is inside, and the point near the bottom left would be cut too if that corner were
    // round.
    const QPoint topLeftInCard = content->mapTo(section->card(), QPoint(0, 0));
    EXPECT_FALSE(content->mask().contains(QPoint(2, 2) - topLeftInCard)) << "outside the top-left corner";
    EXPECT_TRUE(content->mask().contains(QPoint(40, 40) - topLeftInCard));
    EXPECT_TRUE(content->mask().contains(QPoint(1, section->card()->height() - 2) - topLeftInCard));

    KitWindow shortWindow(800, 600);
    auto* shortSection = shortWindow.add(new ShrinkableTableSection(new Content(200), nullptr));
    shortWindow.show();
    EXPECT_FALSE(shortSection->isShrunk());
    EXPECT_EQ(shortSection->card()->height(), 200) << "hugs its content";
    EXPECT_EQ(shortSection->card()->cornerRadii().bottomLeft, 32);
}

TEST(KitSections, HidingTheFilterRowEndsAtHeightZero)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    bool selected = false;
    KitWindow window(600, 300);
    auto* row = window.add(new SectionFilterRow(true, u"Filter"_s,
                                                {{.label = u"Aktiv"_s, .onSelected = [&selected](bool on) { selected = on; }},
                                                 {.label = u"Archiv"_s, .selected = true}},
                                                {}, scheduler),
                           Qt::AlignTop);
    window.show();
    // Kept as the measure for the end: showing the row again has to lift the maximum of 0 and
    // restore this very height.
    const int open = row->height();
    EXPECT_GT(open, 0);
    QTest::mouseClick(row->chips()[0], Qt::LeftButton);
    EXPECT_TRUE(selected);

    row->setShown(false);
    // Fake time finishes the transition, then settle() lets the layout take over the new maximum;
    // height() read before that could still be the old one.
    scheduler.advance(SectionFilterRow::kTransition);
    KitWindow::settle();
    EXPECT_EQ(row->maximumHeight(), 0);
    EXPECT_EQ(row->height(), 0);
    row->setShown(true);
    scheduler.advance(SectionFilterRow::kTransition);
    KitWindow::settle();
    EXPECT_EQ(row->height(), open);
}
