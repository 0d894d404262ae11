// The bars: when the bottom bar shows icons instead of labels, its floating help button, the floating
// toolbar's margins, the search-and-add bars, the tabbed section's strip, the tab listeners and the badges
// on tab icons.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "app/ui/shared/main/help_tab_request.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/bars/bar_layout.h"
#include "app/ui/shared/views/bars/bread_crumb.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/search_add_bars.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/buttons/help_buttons.h"
#include "app/ui/shared/views/buttons/navigation_badge.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// The icon lets the action appear in icon mode as well. The callback is empty because the tests
// using it check what is shown and do not press it.
const BarButton kSave{.label = u"Speichern"_s, .onPressed = [] {}, .icon = Symbols::check};

// Only the second tab has a count, 4, which the badge test reads back by that position.
QList<DetailTabItem> threeTabs()
{
    return {{Symbols::info, u"Stammdaten"_s}, {Symbols::inbox, u"Termine"_s, 4}, {Symbols::feedback, u"Notizen"_s}};
}

// Clears a pending help request when a test ends.
struct HelpRequestReset {
    // The request is shared by the whole process. A destructor also runs when a failed ASSERT
    // leaves the test early, so no later test finds a leftover request.
    ~HelpRequestReset() { HelpTabRequest::clear(); }
};

} // namespace

// Two rules lead to icons: a window narrower than the breakpoint for the buttons present, or
// labels wider than the space available. Either one is enough.
TEST(BarLayout, TheBottomBarTurnsToIconsBelowItsBreakpointOrWhenLabelsDoNotFit)
{
    // The label widths are measured with the real font, so it has to be registered before the font
    // below is taken.
    lumrik::test::registerKitFonts();
    const QFont font = ThemeHelpers::titleMedium().font;
    const QString longLabel = u"Eine sehr lange Beschriftung für diesen Knopf"_s;
    struct Case {
        const char* name;
        BarLayout::BottomBarContent content;
        int screenWidth;
        // The space for the bar's content, 32 less than the window in the rows that set it.
        // Without a value the labels are taken to fit and the breakpoint alone decides.
        std::optional<qreal> available;
        bool icons;
    };
    // The pairs at 499 and 500 and at 599 and 600 pin the breakpoints: the width itself still
    // shows labels. The last two rows differ in the available width alone, which shows that the
    // long labels cause the icons.
    const Case cases[] = {
        {"only Speichern at 450", {.hasPrimary = true, .labels = {u"Speichern"_s}}, 450, 418, false},
        {"only Speichern at 399", {.hasPrimary = true, .labels = {u"Speichern"_s}}, 399, 367, true},
        {"A only at 499", {.hasA = true, .labels = {u"Drucken"_s}}, 499, 467, true},
        {"A only at 500", {.hasA = true, .labels = {u"Drucken"_s}}, 500, 468, false},
        {"A and B at 599", {.hasA = true, .hasB = true, .labels = {u"B"_s, u"A"_s}}, 599, 567, true},
        {"A and B at 600", {.hasA = true, .hasB = true, .labels = {u"B"_s, u"A"_s}}, 600, 568, false},
        {"long labels on a wide window",
         {.hasA = true, .hasB = true, .hasPrimary = true, .labels = {longLabel, longLabel, longLabel}},
         1200, 1168, true},
        {"long labels without a width bound",
         {.hasA = true, .hasB = true, .hasPrimary = true, .labels = {longLabel, longLabel, longLabel}},
         1200, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BarLayout::bottomBarIconMode(c.content, c.screenWidth, c.available, font), c.icons);
    }
    // Each label counts with 74 and 8 more; help and back 44 and 8 each; 32 once; 208 for a middle widget.
    const QFontMetricsF metrics(font);
    // Help is not part of the content, yet it counts in the needed width, since the bar carries it
    // in any case.
    const BarLayout::BottomBarContent two{.hasMiddle = true, .showBack = true, .labels = {u"Drucken"_s, u"Senden"_s}};
    // The fixed part is 88 for help and back, 32, 208 for the middle widget, 148 for two labels
    // and 32 for four gaps: 508, plus the two text widths.
    EXPECT_DOUBLE_EQ(BarLayout::bottomBarNeededWidth(two, font),
                     2 * 44 + 32 + 208 + metrics.horizontalAdvance(u"Drucken"_s) + 74 + metrics.horizontalAdvance(u"Senden"_s)
                         + 74 + 8 * 4);
    // An empty bar is one with nothing to show besides help. The widget then drops the bar and
    // floats the help button, as the next test shows.
    EXPECT_TRUE(BarLayout::bottomBarIsEmpty({}));
    EXPECT_TRUE(BarLayout::bottomBarIsEmpty({.labels = {u"C"_s, u"D"_s}})) << "C and D alone leave only help";
    // Back alone is enough to keep the bar, even without any label.
    EXPECT_FALSE(BarLayout::bottomBarIsEmpty({.showBack = true}));
}

// Each block has its own window, because the width and the orientation decide which of the three
// forms appears.
TEST(BarBottomBlurred, ShowsLabelsIconsOrTheFloatingHelpButton)
{
    {
        // Wide enough for a lone primary action with its label. The back button is hidden so that
        // it does not influence the result.
        KitWindow window(450, 300);
        auto* bar = window.add(new BarBottomBlurred({.primary = kSave, .hideBack = true}), Qt::AlignBottom);
        window.show();
        EXPECT_FALSE(bar->isIconMode());
        EXPECT_EQ(bar->findChildren<ButtonPrimary*>().size(), 1);
        EXPECT_EQ(bar->findChildren<HelpButton*>().size(), 1);
    }
    {
        // With two further buttons the breakpoint is 600, so 590 turns to icons although a lone
        // primary action would still show its label at this width.
        KitWindow window(590, 300);
        auto* bar = window.add(new BarBottomBlurred({.a = {.label = u"Drucken"_s, .icon = Symbols::info},
                                                     .b = {.label = u"Senden"_s, .icon = Symbols::feedback},
                                                     .primary = kSave,
                                                     .hideBack = true}));
        window.show();
        EXPECT_TRUE(bar->isIconMode());
        // Icon mode replaces the labelled buttons; none may remain beside the icons.
        EXPECT_TRUE(bar->findChildren<ButtonOutlined*>().isEmpty());
        EXPECT_EQ(bar->findChildren<ButtonIcon*>().size(), 3) << "A, B and the primary action with its icon";
    }
    {
        // Landscape, back hidden and C alone: nothing is left that would keep the bar, and C
        // itself is not shown either.
        KitWindow window(800, 600);
        auto* bar = window.add(new BarBottomBlurred({.c = {.label = u"Nur C"_s, .icon = Symbols::info}, .hideBack = true}));
        window.show();
        // The floating button is used through its pointer from here on, so the test must stop if
        // the bar did not switch.
        ASSERT_TRUE(bar->isFloatingHelp());
        // Positions are mapped to the window and to the help widget, so they hold however deeply
        // the widgets are nested. The widget touches the left edge and insets its button by 12.
        EXPECT_EQ(bar->floatingHelp()->mapTo(&window.window, QPoint(0, 0)).x(), 0);
        EXPECT_EQ(bar->floatingHelp()->button()->mapTo(bar->floatingHelp(), QPoint(0, 0)), QPoint(12, 0));
        EXPECT_TRUE(bar->findChildren<ButtonOutlined*>().isEmpty());
    }
    {
        // In portrait the back button shows, so the bar stays.
        KitWindow window(420, 800);
        // With default options back is not hidden, and the window is taller than wide.
        auto* bar = window.add(new BarBottomBlurred(BarBottomBlurred::Options{}));
        window.show();
        EXPECT_FALSE(bar->isFloatingHelp());
        EXPECT_EQ(bar->findChildren<ButtonIconBack*>().size(), 1);
    }
    // The border colour follows from the options alone, so no window is needed. A white bar takes
    // the darker colour, as the default one would not stand out; the alpha of 46 out of 255 is
    // about 18 percent in both cases.
    EXPECT_EQ(BarBottomBlurred(BarBottomBlurred::Options{.barColor = ThemeHelpers::white()}).borderColor(),
              ThemeHelpers::withAlpha(ThemeHelpers::onPrimaryContainer(), 46));
    EXPECT_EQ(BarBottomBlurred(BarBottomBlurred::Options{}).borderColor(), ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), 46));
}

TEST(BarLayout, TheFloatingToolbarsMarginGrowsWithTheWindow)
{
    // Values on both sides of each step: up to 500 the margin is 16, from 501 to 800 it is 64, and
    // above that 128.
    const std::pair<int, int> cases[] = {{500, 16}, {501, 64}, {800, 64}, {801, 128}};
    for (const auto& [width, margin] : cases) {
        SCOPED_TRACE(width);
        EXPECT_EQ(BarLayout::toolbarFloatingMargin(width), margin);
        // The same width in a real window shows that the widget uses the calculated margin for the
        // left edge of its bar.
        KitWindow window(width, 300);
        auto* toolbar = window.add(new ToolbarFloating(new TextBodyMedium(u"Suche"_s)));
        window.show();
        EXPECT_EQ(toolbar->bar()->geometry().left(), margin);
    }
    // Darkening multiplies red, green and blue by 0.9 and leaves the opacity to the alpha value
    // given.
    EXPECT_EQ(BarBlurred::fillColor({.darken = true, .alpha = 230}),
              ThemeHelpers::withAlpha(QColor::fromRgbF(ThemeHelpers::primaryColor().redF() * 0.9f,
                                                       ThemeHelpers::primaryColor().greenF() * 0.9f,
                                                       ThemeHelpers::primaryColor().blueF() * 0.9f),
                                      230));
}

TEST(TabBarBlurredLayout, OneViewShowsNoTabsAndMoreOpenOnTheRequestedTab)
{
    // Declared first and so destroyed last: the request is cleared after the tabs that listen to
    // it are gone.
    HelpRequestReset reset;
    EXPECT_EQ(BarLayout::tabStripFor(1).overlap, 16);
    {
        // With one view there is nothing to switch, so no tab bar is created and the strip has no
        // height and no border. The overlap of 16 remains.
        TabBarBlurredLayout single({{Symbols::info, u"Allgemein"_s}}, {new QWidget});
        EXPECT_EQ(single.tabBar(), nullptr);
        EXPECT_FALSE(single.strip().border);
        EXPECT_EQ(single.strip().barHeight, 0);
        EXPECT_EQ(single.strip().overlap, 16);
    }
    // Made before the tabs exist. They have to look for a waiting request when they are built, not
    // just react to later ones.
    HelpTabRequest::request(u"praxis"_s, u"raeume"_s);
    // The help keys are matched to the tabs by position, so the third key opens index 2.
    TabBarBlurredLayout tabs(threeTabs(), {new QWidget, new QWidget, new QWidget},
                             {.helpScreenKey = u"praxis"_s, .helpTabKeys = QStringList{u"stamm"_s, u"termine"_s, u"raeume"_s}});
    ASSERT_NE(tabs.tabBar(), nullptr);
    EXPECT_EQ(tabs.controller()->index(), 2);
    // The controller and the stacked views hold separate indexes; both must be on the requested
    // tab.
    EXPECT_EQ(tabs.views()->currentIndex(), 2);
    EXPECT_EQ(tabs.strip().overlap, 44);
    EXPECT_TRUE(tabs.strip().border);
    // The tab is right at once, but the request is checked only after pending events have run.
    KitWindow::settle();
    EXPECT_EQ(HelpTabRequest::pending().value(), std::nullopt) << "answered, so cleared";
}

TEST(TabBarBlurredLayout, ANewIllustrationCrossFadesIn)
{
    using namespace std::chrono_literals;
    FakeClock clock;
    // Time moves only through advance(), so the fade can be stopped at an exact point. The
    // sections keep a pointer to the scheduler, which is why it is declared before them.
    FakeScheduler scheduler(clock);
    const auto section = [&scheduler](const QString& asset) {
        return new TabBarBlurredLayout(threeTabs(), {new QWidget, new QWidget, new QWidget},
                                       {.illustrationAsset = asset, .scheduler = &scheduler});
    };
    const QString profile = u"assets/images/background/profile.webp"_s;
    const QString therapist = u"assets/images/background/therapist_female.webp"_s;
    // Draws the widget into an image without showing it. The fixed size matters, as images of
    // different sizes would never be equal.
    const auto picture = [](QWidget* widget) {
        widget->resize(700, 600);
        return widget->grab().toImage();
    };
    std::unique_ptr<TabBarBlurredLayout> before(section(profile));
    std::unique_ptr<TabBarBlurredLayout> after(section(therapist));
    std::unique_ptr<TabBarBlurredLayout> changing(section(profile));
    // Without this the test would prove nothing: if both pictures looked alike, for instance
    // because neither was loaded, the comparisons below could not tell old from new.
    ASSERT_NE(picture(before.get()), picture(after.get())) << "two different illustrations";

    changing->setIllustrationAsset(therapist);
    // Setting the picture only starts the fade. No time has passed, so nothing of the new one may
    // show yet.
    EXPECT_EQ(picture(changing.get()), picture(before.get())) << "the old one still shows at first";
    scheduler.advance(175ms);
    // Kept as one image and compared with both ends: a mixture equals neither the old picture nor
    // the new one.
    const QImage halfway = picture(changing.get());
    EXPECT_NE(halfway, picture(before.get()));
    EXPECT_NE(halfway, picture(after.get()));
    // 375 ms in all, past the end of the fade. The value must stop at exactly 1, and nothing of
    // the old picture may remain.
    scheduler.advance(200ms);
    EXPECT_DOUBLE_EQ(changing->illustrationFade(), 1);
    EXPECT_EQ(picture(changing.get()), picture(after.get()));
}

TEST(HelpTabJumpListener, JumpsClearsOrLeavesTheRequestPending)
{
    HelpRequestReset reset;
    const QStringList keys{u"a"_s, u"b"_s, u"c"_s};
    // Starts on the second tab, so that a request for b asks for the tab already open.
    TabController controller(3, 1);
    QList<int> changes;
    // The keys stand in tab order. The callback is for real changes, while a request is cleared
    // even when the tab stays the same.
    HelpTabJumpListener listener(u"statistik"_s, keys, &controller, [&changes](int index) { changes << index; });

    HelpTabRequest::request(u"statistik"_s, u"b"_s);
    KitWindow::settle();
    EXPECT_EQ(controller.index(), 1);
    EXPECT_TRUE(changes.isEmpty()) << "the tab shown already: no change";
    EXPECT_EQ(HelpTabRequest::pending().value(), std::nullopt);

    HelpTabRequest::request(u"statistik"_s, u"c"_s);
    KitWindow::settle();
    EXPECT_EQ(controller.index(), 2);
    EXPECT_EQ(changes, QList<int>{2});
    EXPECT_EQ(HelpTabRequest::pending().value(), std::nullopt);

    // The screen key does not match, so the listener leaves the request for the screen it is meant
    // for.
    HelpTabRequest::request(u"andere"_s, u"a"_s);
    KitWindow::settle();
    EXPECT_EQ(controller.index(), 2) << "another screen's request";
    EXPECT_TRUE(HelpTabRequest::pending().value());

    // A key beyond the controller's tabs stays pending.
    TabController two(2);
    // The three keys are used with two tabs, so c has index 2 while the last tab is 1. The first
    // listener is still alive but has another screen key and does not take this request.
    HelpTabJumpListener shortList(u"kurz"_s, keys, &two);
    HelpTabRequest::request(u"kurz"_s, u"c"_s);
    KitWindow::settle();
    EXPECT_EQ(two.index(), 0);
    EXPECT_TRUE(HelpTabRequest::pending().value());
    EXPECT_EQ(HelpTabRequest::indexFor(u"kurz"_s, std::nullopt), std::nullopt);
    // The lookup knows the keys and not the number of tabs, so it returns 2 here. Refusing an
    // index beyond the tabs is up to the listener.
    EXPECT_EQ(HelpTabRequest::indexFor(u"kurz"_s, keys), 2);
}

TEST(DetailTabBar, ReportsATabSwitchOnceAndMeasuresItsLabels)
{
    KitWindow window(900, 300);
    TabController controller(3);
    QList<int> reported;
    // Listens to the controller and not to the bar, so the report below shows that the click went
    // through the controller.
    TabIndexListener listener([&reported](int index) { reported << index; }, &controller);
    auto* bar = window.add(new DetailTabBar(threeTabs(), &controller));
    window.show();
    lumrik::test::clickAt(bar->tabBar(), bar->tabBar()->tabRect(1).center());
    EXPECT_EQ(controller.index(), 1);
    EXPECT_EQ(reported, QList<int>{1});
    // A second click on the open tab leaves the index at 1, and the list must still hold the one
    // report.
    lumrik::test::clickAt(bar->tabBar(), bar->tabBar()->tabRect(1).center());
    EXPECT_EQ(reported, QList<int>{1}) << "no change, no report";

    const TextStyle style = ThemeHelpers::titleSmall();
    const QFontMetricsF metrics(style.font);
    // Each tab is its text width plus 32. The count on the second tab adds nothing.
    const double want = metrics.horizontalAdvance(u"Stammdaten"_s) + 32 + metrics.horizontalAdvance(u"Termine"_s) + 32
                        + metrics.horizontalAdvance(u"Notizen"_s) + 32;
    EXPECT_DOUBLE_EQ(DetailTabBar::measureWidth(threeTabs(), style), want);
    // The letter is narrower than the icon, so the icon's width is used: 24 + 32 = 56.
    EXPECT_DOUBLE_EQ(DetailTabBar::measureWidth({{Symbols::info, u"A"_s}}, style), 24 + 32) << "at least the icon's 24";
    // The smaller style ends just below 600; the width of 600 itself gets the larger one.
    EXPECT_EQ(DetailTabBar::labelStyleFor(599), ThemeHelpers::bodySmall());
    EXPECT_EQ(DetailTabBar::labelStyleFor(600), ThemeHelpers::titleSmall());
    // The item names no tone, so its count appears in the error tone.
    EXPECT_EQ(DetailTabBar::badgeOf(threeTabs()[1]), (MainNavBadge{.tone = MainNavBadgeTone::error, .count = 4}));
    // A count of 0 means no badge at all, not a badge showing zero.
    EXPECT_EQ(DetailTabBar::badgeOf(DetailTabItem{Symbols::info, u"x"_s, 0}), std::nullopt);
    EXPECT_EQ(DetailTabBar::badgeOf(DetailTabItem{Symbols::info, u"x"_s, 2, MainNavBadgeTone::success}),
              (MainNavBadge{.tone = MainNavBadgeTone::success, .count = 2}))
        << "new entries count in the success tone";
}

TEST(NavigationBadge, CountsDotsRingsAndHints)
{
    EXPECT_EQ(NavigationBadge::countText(99), u"99"_s);
    // Two digits are the limit, so 99 is still exact and 100 is the first number to be shortened.
    EXPECT_EQ(NavigationBadge::countText(100), u"99+"_s);
    // The success tone gets a ring in the border colour of the green status, the error tone gets
    // none.
    EXPECT_EQ(NavigationBadge::ringFor({.tone = MainNavBadgeTone::success}, std::nullopt),
              statusBorderColor(ThemeHelpers::statusGreen()));
    EXPECT_EQ(NavigationBadge::ringFor({.tone = MainNavBadgeTone::error}, std::nullopt), std::nullopt);

    KitWindow window(300, 200);
    // The three cases of the indicator: no badge gives none, a badge without a count gives a dot,
    // and one with a count gives the pill. The hint becomes the tooltip.
    auto* none = window.add(new NavigationBadge(std::nullopt, new IconL(Symbols::inbox)));
    auto* dot = window.add(new NavigationBadge(MainNavBadge{.tone = MainNavBadgeTone::warning}, new IconL(Symbols::inbox)));
    auto* count = window.add(new NavigationBadge(MainNavBadge{.count = 7, .hint = u"7 neue"_s}, new IconL(Symbols::inbox)));
    window.show();
    EXPECT_EQ(none->indicator(), nullptr);
    EXPECT_TRUE(qobject_cast<DotBadge*>(dot->indicator()));
    // The message is read through the tooltip, so the test stops here if the hint did not create
    // one.
    ASSERT_NE(count->tooltip(), nullptr);
    EXPECT_EQ(count->tooltip()->message(), u"7 neue"_s);
    // The pill sticks out 6 above and 8 to the right of the icon.
    const QPoint child = count->child()->mapTo(count, QPoint(0, 0));
    // The child is mapped to the badge because it need not be a direct child of it. A positive
    // difference means the pill starts above the icon.
    EXPECT_EQ(child.y() - count->indicator()->y(), 6);
    // In Qt the right edge of a rectangle is its last pixel, x + width - 1. Both sides are taken
    // that way, so the 1 cancels out and the difference is the true 8.
    EXPECT_EQ(count->indicator()->geometry().right() - count->child()->mapTo(count, count->child()->rect().topRight()).x(), 8);
}

TEST(BreadCrumb, LastCrumbIsBoldAndEarlierOnesLeadBack)
{
    int taps = 0;
    KitWindow window(600, 100);
    // The last crumb is the current page and has no action, so its callback is empty.
    auto* crumbs = window.add(new BreadCrumb({{u"Patienten"_s, [&taps] { ++taps; }}, {u"Anna Berg"_s, {}}}));
    window.show();
    ASSERT_EQ(crumbs->crumbLabels().size(), 2);
    EXPECT_EQ(crumbs->crumbLabels()[1]->style().font.weight(), QFont::Bold);
    EXPECT_EQ(crumbs->crumbLabels()[0]->style().color, ThemeHelpers::onPrimary()) << "only white reads on the bar";
    lumrik::test::clickAt(crumbs->crumbLabels()[0]);
    // A click on the last crumb must not call the empty callback, and the count stays at the one
    // tap from the first crumb.
    lumrik::test::clickAt(crumbs->crumbLabels()[1]);
    EXPECT_EQ(taps, 1);
}

TEST(SearchAddBars, TheAddButtonCarriesItsLabelInWideWindowsOnly)
{
    // Shared with the bar, so text set here from outside has to arrive in the bar's search field.
    auto search = std::make_shared<TextController>();
    int added = 0;
    int filtered = 0;
    // One more than the widest window in which the button is reduced to its symbol.
    KitWindow window(701, 300);
    auto* bar = window.add(new ToolbarFloatingSearchAdd({.addLabel = u"Neuer Patient"_s,
                                                          .onAdd = [&added] { ++added; },
                                                          .searchController = search,
                                                          .onFilter = [&filtered] { ++filtered; },
                                                          .showHelp = true}));
    window.show();
    EXPECT_TRUE(qobject_cast<ButtonIconText*>(bar->addButton()));
    EXPECT_EQ(bar->findChildren<HelpButton*>().size(), 1);
    // The filter button appears because a filter callback was given; the second bar below has none
    // and shows no button.
    EXPECT_TRUE(bar->search()->options().showFilterButton);
    search->setText(u"Berg"_s);
    EXPECT_EQ(bar->search()->controller().text(), u"Berg"_s);
    lumrik::test::clickAt(bar->addButton());
    EXPECT_EQ(added, 1);

    // At exactly 700 the label goes. The button is fetched anew after the resize, since a button
    // of another type now stands in its place.
    window.window.resize(700, 300);
    KitWindow::settle();
    EXPECT_TRUE(qobject_cast<ButtonIcon*>(bar->addButton())) << "the add symbol alone";
    // 700 lies between 501 and 800, the middle step of the floating margin.
    EXPECT_EQ(bar->toolbar()->margin(), 64);

    KitWindow plain(900, 200);
    // Uses the same counter as the first bar, so one click must raise it from 1 to 2.
    auto* control = plain.add(new ControlBarSearchAdd({.addLabel = u"Neuer Raum"_s, .onAdd = [&added] { ++added; }}));
    plain.show();
    lumrik::test::clickAt(control->addButton());
    EXPECT_EQ(added, 2);
    EXPECT_FALSE(control->search()->options().showFilterButton);
}
