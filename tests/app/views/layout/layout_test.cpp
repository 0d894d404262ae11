/*
 * Checks how the shared layout widgets size and place their children, and when two of them report
 * back. Rules that are plain functions, such as row sizes and column counts, are compared as
 * numbers first and then met again in widgets in a shown KitWindow, which settles before geometry
 * is read. Reports are collected in vectors captured by the callbacks, so their order and
 * repetition matter. Fake time passes when a test advances the scheduler.
 */
#include <chrono>
#include <optional>
#include <vector>

#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/layout/boxes.h"
#include "app/ui/shared/views/layout/expanded_tile_rows.h"
#include "app/ui/shared/views/layout/measure_size.h"
#include "app/ui/shared/views/layout/read_to_end_list_view.h"
#include "app/ui/shared/views/layout/responsive_card_grid.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace {

QWidget* box(int width, int height)
{
    auto* widget = new QWidget;
    widget->setFixedSize(width, height);
    return widget;
}

QWidget* tile()
{
    auto* widget = new QWidget;
    widget->setMinimumHeight(50);
    return widget;
}

} // namespace

TEST(KitLayout, TilesStayInOneRowUnlessFiveOrMoreMeetANarrowRow)
{
    struct Case {
        const char* name;
        int tiles;
        qreal width;
        QList<int> rows;
    };
    // A second row needs both conditions: five tiles at 699 split 3 and 2, with the extra tile in
    // the first row, while five at 700 or four at 300 stay together. No tiles give no rows rather
    // than one empty row.
    const Case cases[] = {
        {"five just below 700", 5, 699, {3, 2}},
        {"five at 700", 5, 700, {5}},
        {"four at any width", 4, 300, {4}},
        {"six narrow split evenly", 6, 200, {3, 3}},
        {"none", 0, 300, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpandedTileRows::rowSizes(c.tiles, c.width), c.rows);
    }

    // The widget places the rows 8 apart with equal-width cells 8 apart.
    KitWindow window(699, 400);
    QList<QWidget*> tiles;
    for (int i = 0; i < 5; ++i)
        tiles << tile();
    auto* rows = window.add(new ExpandedTileRows(tiles));
    window.show();
    ASSERT_EQ(rows->width(), 699);
    EXPECT_EQ(tiles[0]->y(), 0);
    EXPECT_EQ(tiles[2]->y(), 0);
    EXPECT_EQ(tiles[3]->y(), 50 + 8);
    // Three cells share 699 - 2 × 8 = 683, about 227.7 each, so the second starts near 235.7; the
    // two in the lower row get 691 / 2 = 345.5. The tolerance of 1 covers the rounding to whole
    // pixels.
    EXPECT_NEAR(tiles[1]->x(), (699 - 16) / 3.0 + 8, 1);
    EXPECT_NEAR(tiles[4]->width(), (699 - 8) / 2.0, 1);
    // Two rows make 50 + 8 + 50 = 108. The answer follows the width asked about, not the current
    // one, so 700 gives the height of a single row.
    EXPECT_EQ(rows->heightForWidth(699), 108);
    EXPECT_EQ(rows->heightForWidth(700), 50);
}

TEST(KitLayout, CardGridCellsAreTallerOnlyInWindowsWiderThan1200)
{
    EXPECT_EQ(ResponsiveCardGrid::cellHeight(1200), 600);
    EXPECT_EQ(ResponsiveCardGrid::cellHeight(1201), 680);
    // A column takes up to 440 plus a gap of 16: 912 is exactly 2 × 456, and one more pixel opens
    // a third, narrower column. Width 0 still yields one column.
    EXPECT_EQ(ResponsiveCardGrid::columnCount(912), 2) << "912 holds two slots of 440 and a gap";
    EXPECT_EQ(ResponsiveCardGrid::columnCount(913), 3);
    EXPECT_EQ(ResponsiveCardGrid::columnCount(0), 1);

    for (const int windowWidth : {1200, 1201}) {
        SCOPED_TRACE(windowWidth);
        KitWindow window(windowWidth, 900);
        QList<QWidget*> cards{new QWidget, new QWidget, new QWidget};
        auto* grid = window.add(new ResponsiveCardGrid(cards));
        window.show();
        const int cell = windowWidth > 1200 ? 680 : 600;
        EXPECT_EQ(cards[0]->height(), cell);
        EXPECT_EQ(cards[2]->y(), 0) << "three columns fit";
        // The cell height still follows the window's width and not the 400 asked about: 3 × 600 +
        // 2 × 16 = 1832 in the first window, 3 × 680 + 32 = 2072 in the second.
        EXPECT_EQ(grid->heightForWidth(400), 3 * cell + 2 * 16) << "one column at 400";
    }
}

TEST(KitLayout, MeasureSizeReportsTheFirstSizeAndThenOnlyChanges)
{
    KitWindow window(400, 300);
    QWidget* child = box(100, 40);
    std::vector<QSize> reported;
    window.add(new MeasureSize(child, [&reported](QSize size) { reported.push_back(size); }), Qt::AlignTop);
    window.show();
    for (const int width : {420, 440, 460}) {
        window.window.resize(width, 300);
        // Lays the new width out at once. The child keeps its 100 × 40 through the three widths,
        // so no further report may be added.
        window.window.layout()->activate();
        KitWindow::settle();
    }
    EXPECT_EQ(reported, std::vector<QSize>{QSize(100, 40)});

    child->setFixedSize(100, 70);
    KitWindow::settle();
    EXPECT_EQ(reported, (std::vector<QSize>{QSize(100, 40), QSize(100, 70)}));
}

TEST(KitLayout, ReadToEndReportsContentThatFitsOnlyAfterItRestedFor1500Ms)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    std::vector<bool> reports;
    KitWindow window(400, 400);
    window.add(new ReadToEndListView({box(100, 50)}, QMargins(16, 16, 16, 16),
                                     [&reports](bool read) { reports.push_back(read); }, scheduler));
    window.show();
    scheduler.advance(1400ms);
    EXPECT_TRUE(reports.empty());
    scheduler.advance(100ms);
    EXPECT_EQ(reports, std::vector<bool>{true});
}

TEST(KitLayout, ReadToEndFollowsScrollingAndFallsBackOnlyWhenTheContentGrowsByMoreThan24)
{
    struct Case {
        const char* name;
        int growth;
        std::vector<bool> want;
    };
    const Case cases[] = {
        {"grows by 30", 30, {true, false}},
        {"grows by 20", 20, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        FakeScheduler scheduler(clock);
        std::vector<bool> reports;
        KitWindow window(400, 400);
        QWidget* content = box(100, 1000);
        auto* list = window.add(new ReadToEndListView({content}, QMargins(), [&reports](bool read) { reports.push_back(read); },
                                                      scheduler));
        window.show();
        QScrollBar* bar = list->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 100);
        bar->setValue(bar->maximum() - 30);
        EXPECT_TRUE(reports.empty()) << "30 from the end is not the end";
        bar->setValue(bar->maximum() - 20);
        EXPECT_EQ(reports, std::vector<bool>{true}) << "within 24 of the end, at once";

        // With the bar where it was, 20 from the old end, the end moves to 50 or 40 away. Both are
        // beyond 24, yet the growth of 20 leaves the report standing: it is the growth that is
        // measured, not the new distance.
        content->setFixedHeight(1000 + c.growth);
        KitWindow::settle();
        scheduler.advance(2s);
        EXPECT_EQ(reports, c.want);
    }
}

TEST(KitLayout, SafeAreaPadsTheTopOnlyWhenAsked)
{
    for (const bool top : {true, false}) {
        SCOPED_TRACE(top);
        KitWindow window(300, 200);
        QWidget* child = new QWidget;
        window.add(new PracticeSafeArea(child, top));
        window.show();
        EXPECT_EQ(child->y(), top ? 24 : 0);
        EXPECT_EQ(child->x(), 0);
    }
}

TEST(KitLayout, PageBackgroundDrawsTheTintedPictureBottomRightAndNothingForAMissingOne)
{
    KitWindow window(900, 700);
    auto* page = window.add(new SystemUiOverlayThemed(new QWidget));
    window.show();
    ASSERT_FALSE(page->picture().isNull()) << "the bundled therapist picture";
    EXPECT_EQ(page->pictureRect().bottomRight(), page->rect().bottomRight());
    EXPECT_GE(page->pictureRect().top(), SystemUiOverlayThemed::kImageTop);
    // White artwork multiplied with the primary colour.
    const QImage picture = page->picture().convertToFormat(QImage::Format_ARGB32);
    // White multiplied by a colour gives that colour, so an opaque pixel must equal the primary
    // colour exactly; half-transparent edge pixels are passed over. The search samples a grid of 4
    // and ends at the first hit.
    bool tinted = false;
    for (int y = 0; y < picture.height() && !tinted; y += 4)
        for (int x = 0; x < picture.width() && !tinted; x += 4)
            tinted = picture.pixelColor(x, y).alpha() == 255
                     && picture.pixelColor(x, y).rgb() == ThemeHelpers::primaryColor().rgb();
    EXPECT_TRUE(tinted);

    KitWindow other(400, 300);
    auto* plain = other.add(new SystemUiOverlayThemed(
        new QWidget, {.backgroundColor = ThemeHelpers::primaryColor(), .imageAsset = u"assets/images/none.webp"_s}));
    other.show();
    EXPECT_TRUE(plain->picture().isNull());
    const QImage grabbed = plain->grab().toImage();
    // Tolerance 0 and a count equal to the image's area mean that the whole widget is plain
    // background, so the missing picture left no trace.
    EXPECT_EQ(lumrik::test::countPixels(grabbed, ThemeHelpers::primaryColor(), 0), grabbed.width() * grabbed.height());
}
