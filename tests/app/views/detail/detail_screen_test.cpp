// The detail screen: where its content starts, where its tabs go, its breadcrumb trail on a real router
// (entering, leaving, jumping back, a page that refuses to go), the scroll-to-bottom button and Escape.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QStackedWidget>
#include <QScrollBar>
#include <QTest>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/bars/toolbar_blurred.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/breadcrumb_anchor.h"
#include "app/ui/shared/views/detail/detail_layout.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/detail/stacked_detail_screen.h"
#include "app/ui/shared/views/errors/error_surface.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/async/detach.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace {

// Flattens a trail to its labels in order, so one comparison covers both which crumbs are there
// and how they are sorted.
QStringList labelsOf(const QList<BreadcrumbItem>& crumbs)
{
    QStringList labels;
    for (const BreadcrumbItem& crumb : crumbs)
        labels << crumb.label;
    return labels;
}

// Works like labelsOf() but on the manager itself: it shows what is registered, even when a screen
// shows no crumbs for it.
QStringList idsOf(const DetailNavigationManager& trail)
{
    QStringList ids;
    for (const DetailNavEntry& entry : trail.entries())
        ids << entry.id;
    return ids;
}

// Paired by position with the widgets of views(), so both lists need the same length; the click
// test uses index 2 of both.
QList<DetailTabItem> tabs()
{
    return {{Symbols::info, u"Stammdaten"_s}, {Symbols::inbox, u"Termine"_s}, {Symbols::feedback, u"Dokumente"_s}};
}

// Creates new widgets on each call, so no two screens share a page.
QList<QWidget*> views()
{
    return {new QWidget, new QWidget, new QWidget};
}

// A router whose routes each show a detail screen registered under the route's registration id.
struct TrailWorld {
    // Declared before the router and the window and so destroyed after them: the pages keep its
    // address and take their entry out when they are deleted.
    DetailNavigationManager trail;
    // Pages refusing to go while set.
    bool refuse = false;
    // Filled in the constructor body, because the routes have to be put together first and their
    // page builders capture `this`.
    std::unique_ptr<AppRouter> router;
    KitWindow window{1000, 700};

    TrailWorld()
    {
        QList<RouteDef> routes;
        // The start route brings no detail screen, so the trail is empty while it stands alone on
        // the stack.
        routes << RouteDef{.name = u"Start"_s, .initial = true};
        // Route name and registration id. "PatientWieder" is a route of its own with the id of
        // "Patient", which is what sets off the jump back to the earlier screen.
        const std::pair<QString, QString> screens[] = {{u"Patient"_s, u"patient"_s},
                                                       {u"Rezept"_s, u"rezept"_s},
                                                       {u"PatientWieder"_s, u"patient"_s},
                                                       {u"Bericht"_s, u"bericht"_s}};
        for (const auto& screen : screens) {
            // Copied so that the page builder can hold both strings by value: it runs on a later
            // push, when the `screens` array of this constructor is gone.
            const QString name = screen.first;
            const QString id = screen.second;
            routes << RouteDef{.name = name, .page = [this, name, id](const PageRouteInfo&) -> QWidget* {
                return new DetailScreen(name, name, new QWidget, {.registrationId = id, .navigation = &trail});
            }};
        }
        // Both guards read an empty session; the routes here open without one.
        const SessionReader none = [] { return std::optional<AuthSession>(); };
        router = std::make_unique<AppRouter>(AuthGuard(none), OfficeGuard(none), routes, buildErrorSurface);
        window.add(router->view());
        router->start();
        window.show();
    }

    // Null when the top page is no DetailScreen, so a test has to open one of the detail routes
    // before it uses the result.
    DetailScreen* top() const { return qobject_cast<DetailScreen*>(router->topPage()); }

    // Starts the push without waiting for its result, then settles the window so that the new page
    // and its trail entry are there when the caller looks.
    void open(const QString& name)
    {
        detach(router->push(PageRouteInfo(name)));
        KitWindow::settle();
    }
};

// Shared between a test and its screen: the test sets the answer to Escape and reads how often the
// screen disposed the view model.
class CountingViewModel {
public:
    bool consumeEscape = false;
    // A count and not a flag, so that a second dispose would show as well.
    int disposed = 0;
    void dispose() { ++disposed; }
};

class EscapeScreen final : public StackedDetailScreen<CountingViewModel> {
public:
    // Calls build() here and not in the base constructor, because a virtual call from there would
    // not reach the detailBuilder() of this class.
    explicit EscapeScreen(std::shared_ptr<CountingViewModel> viewModel) : StackedDetailScreen(std::move(viewModel))
    {
        build();
    }

protected:
    QWidget* detailBuilder(CountingViewModel&) override { return new DetailScreen(u"esc"_s, u"Escape"_s, new QWidget); }
    // True means the screen has used up the key and no page is popped; false lets Escape go on to
    // the router.
    bool onEscPressed(CountingViewModel& viewModel) override { return viewModel.consumeEscape; }
};

} // namespace

TEST(DetailLayout, TheContentStartsBelowTheToolbarAndTheCrumbs)
{
    using C = DetailLayout::InsetCase;
    // The rows add up: a title widget brings 24 (88 to 112, 72 to 96) and the crumbs 26 (88 to
    // 114, 96 to 122). A hidden toolbar gives 16, whatever else is set.
    const std::pair<C, int> cases[] = {
        {{.toolbarHidden = true, .hasTabs = true, .hasTitleWidget = true, .hasBreadcrumbs = true}, 16},
        {{}, 88},
        {{.hasTitleWidget = true}, 112},
        {{.hasTabs = true}, 72},
        {{.hasTabs = true, .tabsInToolbar = true}, 96},
        {{.hasTabs = true, .hasTitleWidget = true}, 96},
        {{.hasBreadcrumbs = true}, 114},
        {{.hasTabs = true, .tabsInToolbar = true, .hasBreadcrumbs = true}, 122},
    };
    for (const auto& [c, want] : cases)
        EXPECT_EQ(DetailLayout::topInset(c), want);

    // With 300 for the tabs, 1000 leaves 604 for the title once 96 more are taken off. At 745 the
    // tabs and 256 more come to 1001, one too many, so they scroll and the title gets 40 %, which
    // is 400.
    const DetailLayout::TabPlacement fits = DetailLayout::placeTabs(300, 1000, 1000, true);
    EXPECT_TRUE(fits.tabsInToolbar && fits.wideTabs);
    EXPECT_FALSE(fits.toolbarTabsScrollable);
    EXPECT_DOUBLE_EQ(fits.titleMaxWidth, 604);
    const DetailLayout::TabPlacement scrolls = DetailLayout::placeTabs(745, 1000, 1000, true);
    EXPECT_TRUE(scrolls.toolbarTabsScrollable);
    EXPECT_DOUBLE_EQ(scrolls.titleMaxWidth, 400);
    EXPECT_DOUBLE_EQ(DetailLayout::placeTabs(990, 1000, 1000, false).titleMaxWidth, 0) << "never below 0";
    // 300 and 256 more would fit into 600, yet with `false` as the last argument the tabs stay out
    // of the toolbar at this width.
    EXPECT_FALSE(DetailLayout::placeTabs(300, 600, 600, false).tabsInToolbar);

    // 25 from the end still shows the button and 24 no longer does, so the limit itself counts as
    // being at the end.
    EXPECT_TRUE(DetailLayout::showsScrollToBottom(500, 475));
    EXPECT_FALSE(DetailLayout::showsScrollToBottom(500, 476)) << "within 24 of the end";
    EXPECT_FALSE(DetailLayout::showsScrollToBottom(0, 0)) << "nothing to scroll";
}

// Takes one and the same screen through three window sizes, because the tab selected in the first
// has to survive the moves of the bar.
TEST(DetailScreen, TabsMoveIntoTheToolbarInLandscapeAndBackInPortrait)
{
    KitWindow window(1000, 700);
    auto* screen = window.add(new DetailScreen(u"tabs"_s, u"Patientin"_s, nullptr, {.tabs = tabs(), .tabViews = views()}));
    window.show();
    EXPECT_TRUE(screen->tabPlacement().tabsInToolbar);
    ASSERT_NE(screen->toolbar(), nullptr);
    EXPECT_EQ(screen->toolbar()->options().tabBar != nullptr, true);
    // The tabs are in one place at a time: while the toolbar has them, the body has no bar of its
    // own.
    EXPECT_EQ(screen->tabBody()->tabBar(), nullptr);
    EXPECT_EQ(screen->topInset(), 96);
    // The body has to begin exactly at the inset, or the toolbar would cover it or leave a gap.
    EXPECT_EQ(screen->tabBody()->geometry().top(), 96);

    // Clicking a tab in the toolbar switches the body's views.
    auto* bar = qobject_cast<DetailTabBar*>(screen->toolbar()->options().tabBar);
    ASSERT_NE(bar, nullptr);
    // The click goes to the bar in the toolbar, while the checks read the controller and the body:
    // both have to follow the same index.
    lumrik::test::clickAt(bar->tabBar(), bar->tabBar()->tabRect(2).center());
    EXPECT_EQ(screen->tabController()->index(), 2);
    EXPECT_EQ(screen->tabBody()->views()->currentIndex(), 2);

    // Too narrow for the tabs and 256 more: they scroll and the title takes at most 40 %.
    window.window.resize(540, 500);
    KitWindow::settle();
    EXPECT_TRUE(screen->tabPlacement().toolbarTabsScrollable);
    // 40 % of the window's 540, so 216.
    EXPECT_DOUBLE_EQ(screen->tabPlacement().titleMaxWidth, 0.4 * 540);

    window.window.resize(500, 900);
    KitWindow::settle();
    EXPECT_FALSE(screen->tabPlacement().tabsInToolbar);
    EXPECT_NE(screen->tabBody()->tabBar(), nullptr);
    EXPECT_EQ(screen->toolbar()->options().tabBar, nullptr);
    // The bar is back in the body, so the inset falls from 96 to 72.
    EXPECT_EQ(screen->topInset(), 72);
    EXPECT_EQ(screen->tabController()->index(), 2) << "the selected tab stays";
}

TEST(DetailScreen, ASubtitleStandsUnderTheTitleWithoutMakingTheBarTaller)
{
    struct Case {
        const char* name;
        QString title;
        QString subtitle;
        bool withTabs;
        QStringList want;
        int inset;
    };
    // The inset depends on the tabs alone: 88 without and 96 with them, whether one line of text
    // stands in the bar or two. A subtitle without a title takes the single line.
    const Case cases[] = {
        {"title only", u"Anna Berg"_s, QString(), false, {u"Anna Berg"_s}, 88},
        {"subtitle alone", QString(), u"Neuer Patient"_s, false, {u"Neuer Patient"_s}, 88},
        {"both", u"Anna Berg"_s, u"Neuer Patient"_s, false, {u"Anna Berg"_s, u"Neuer Patient"_s}, 88},
        {"both beside the tabs", u"Anna Berg"_s, u"Seit 2020"_s, true, {u"Anna Berg"_s, u"Seit 2020"_s}, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitWindow window(1000, 700);
        auto* screen = window.add(new DetailScreen(u"s"_s, c.title, nullptr,
                                                   {.subtitle = c.subtitle,
                                                    .tabs = c.withTabs ? tabs() : QList<DetailTabItem>(),
                                                    .tabViews = c.withTabs ? views() : QList<QWidget*>()}));
        window.show();
        ASSERT_NE(screen->toolbar(), nullptr);
        ASSERT_NE(screen->toolbar()->titleLabel(), nullptr);
        // Collects the texts in child order, so an empty title that still had a label would show
        // up as an extra entry.
        QStringList shown;
        for (const BaseText* text : screen->toolbar()->titleLabel()->findChildren<BaseText*>())
            shown << text->text();
        EXPECT_EQ(shown, c.want);
        EXPECT_EQ(screen->topInset(), c.inset);
    }
}

TEST(DetailScreen, CrumbsStartWithTheRootTitle)
{
    // Outlives the window below, whose screens take themselves out of it when they are destroyed.
    DetailNavigationManager trail;
    KitWindow window(1000, 700);
    auto* first = window.add(new DetailScreen(u"a"_s, u"Anna Berg"_s, nullptr, {.registrationId = u"a"_s, .navigation = &trail}));
    window.show();
    // The screen is registered by now, but a trail of only itself shows no crumbs, so the inset
    // stays at 88.
    EXPECT_TRUE(first->breadcrumbs().isEmpty()) << "without a root title, nothing before it";
    EXPECT_EQ(first->topInset(), 88);

    // Set while the screen is already shown: it has to pick up the new title by itself, and the
    // crumb row adds 26 to its inset.
    trail.setRootMenuTitle(u"Patienten"_s);
    KitWindow::settle();
    EXPECT_EQ(labelsOf(first->breadcrumbs()), (QStringList{u"Patienten"_s, u"Anna Berg"_s}));
    EXPECT_EQ(first->topInset(), 114);
    // The crumb label is given apart from the title, and the trail has to show the label.
    auto* second = window.add(new DetailScreen(u"b"_s, u"Rezept"_s, nullptr,
                                               {.registrationId = u"b"_s, .breadcrumbLabel = u"Rezept vom 5.3."_s,
                                                .navigation = &trail}));
    KitWindow::settle();
    EXPECT_EQ(labelsOf(second->breadcrumbs()), (QStringList{u"Patienten"_s, u"Anna Berg"_s, u"Rezept vom 5.3."_s}));
    EXPECT_EQ(labelsOf(second->toolbar()->breadCrumb()->crumbs()), labelsOf(second->breadcrumbs()));
    EXPECT_EQ(idsOf(trail), (QStringList{u"a"_s, u"b"_s}));

    // A new id leaves the trail under the old one; a screen that goes leaves it too.
    second->setRegistration(u"c"_s, std::nullopt);
    EXPECT_EQ(idsOf(trail), (QStringList{u"a"_s, u"c"_s}));
    // Registering without a label drops the earlier "Rezept vom 5.3." and falls back to the title.
    EXPECT_EQ(labelsOf(second->breadcrumbs()).last(), u"Rezept"_s);

    // Its label is its title: a new title enters the trail again under it.
    second->setTitle(u"Rezept vom 6.3."_s);
    KitWindow::settle();
    EXPECT_EQ(trail.entries().last().title, u"Rezept vom 6.3."_s);
    EXPECT_EQ(labelsOf(second->breadcrumbs()).last(), u"Rezept vom 6.3."_s);
    auto* shownTitle = qobject_cast<TextPageTitle*>(second->toolbar()->titleLabel());
    ASSERT_NE(shownTitle, nullptr);
    EXPECT_EQ(shownTitle->label()->text(), u"Rezept vom 6.3."_s);
    // Deleted directly, without the router; the trail is read at once, so the entry has to go in
    // the destructor and not on a later event.
    delete second;
    EXPECT_EQ(idsOf(trail), QStringList{u"a"_s});
    // An id that is not in the trail gives no crumbs at all, not the crumbs of the others.
    EXPECT_EQ(DetailScreen::resolveBreadcrumbs(std::nullopt, {}, trail.entries(), u"fehlt"_s, u"X"_s).size(), 0);
}

TEST(DetailScreen, APushedScreenEntersAndLeavesTheTrailAndAnEarlierOneIsJumpedBackTo)
{
    TrailWorld world;
    world.open(u"Patient"_s);
    EXPECT_EQ(idsOf(world.trail), QStringList{u"patient"_s});
    world.open(u"Rezept"_s);
    EXPECT_EQ(idsOf(world.trail), (QStringList{u"patient"_s, u"rezept"_s}));
    // No root title is set in this world, so the first crumb is the patient; two entries are
    // enough for the row to show.
    EXPECT_EQ(labelsOf(world.top()->breadcrumbs()), (QStringList{u"Patient"_s, u"Rezept"_s}));

    // The same registration id again: back to the earlier screen, the trail cut there.
    world.open(u"PatientWieder"_s);
    KitWindow::settle();
    // Neither "Rezept" nor the newly pushed "PatientWieder" is left: the existing patient page is
    // used again, so the id stays unique in the trail.
    EXPECT_EQ(world.router->stackNames(), (QStringList{u"Start"_s, u"Patient"_s}));
    EXPECT_EQ(idsOf(world.trail), QStringList{u"patient"_s});

    // Popping leaves the trail.
    world.router->maybePop();
    KitWindow::settle();
    EXPECT_EQ(world.router->stackNames(), QStringList{u"Start"_s});
    EXPECT_TRUE(world.trail.entries().isEmpty());
}

// Jumping to a crumb pops page after page until the target is on top. A refused pop leaves the top
// page where it is, so the loop has to end there or it would ask the same page again and again.
TEST(DetailScreen, ACrumbStopsAtAPageThatRefusesToGo)
{
    TrailWorld world;
    world.open(u"Patient"_s);
    world.open(u"Rezept"_s);
    world.open(u"Bericht"_s);
    // The report keeps unsaved changes: it refuses every pop.
    int asked = 0;
    world.router->setPopHook(world.top(), [&asked] {
        ++asked;
        return false;
    });
    // Kept as a copy, so the same callback can be tapped a second time after the refusal.
    const QList<BreadcrumbItem> crumbs = world.top()->breadcrumbs();
    ASSERT_EQ(labelsOf(crumbs), (QStringList{u"Patient"_s, u"Rezept"_s, u"Bericht"_s}));
    // The target is two pops away, with "Bericht" the first to be asked; its refusal has to keep
    // "Rezept" on the stack as well.
    crumbs[0].onTap();
    KitWindow::settle();
    EXPECT_EQ(asked, 1) << "asked once, not for ever";
    EXPECT_EQ(world.router->stackNames(), (QStringList{u"Start"_s, u"Patient"_s, u"Rezept"_s, u"Bericht"_s}));

    // Once it lets go, the crumb pops back to the patient.
    world.router->setPopHook(world.top(), {});
    crumbs[0].onTap();
    KitWindow::settle();
    EXPECT_EQ(world.router->stackNames(), (QStringList{u"Start"_s, u"Patient"_s}));
    EXPECT_EQ(idsOf(world.trail), QStringList{u"patient"_s});
}

TEST(DetailScreen, TheScrollToBottomButtonShowsOnlyWhileTheEndIsFar)
{
    FakeClock clock;
    // Clock and scheduler come before both windows and so outlive the screens that hold the
    // scheduler's address.
    FakeScheduler scheduler(clock);
    KitWindow window(800, 600);
    auto* tall = new SpacerBox(100, 2000);
    auto* screen = window.add(new DetailScreen(u"lang"_s, u"Langer Text"_s, tall,
                                               {.scrollToBottomButton = true, .scheduler = &scheduler}));
    window.show();
    KitWindow::settle();
    EXPECT_TRUE(screen->isScrollToBottomShown());
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    // Exactly 24 before the end, the last distance at which the button is hidden.
    bar->setValue(bar->maximum() - 24);
    KitWindow::settle();
    EXPECT_FALSE(screen->isScrollToBottomShown());
    bar->setValue(0);
    KitWindow::settle();
    ASSERT_TRUE(screen->isScrollToBottomShown());
    scheduler.advance(200ms);
    lumrik::test::clickAt(screen->scrollToBottomButton());
    // The way to the end runs on fake time, so the bar reaches its maximum only because the test
    // moves the scheduler on.
    scheduler.advance(320ms);
    KitWindow::settle();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(screen->isScrollToBottomShown());

    KitWindow shortWindow(800, 600);
    // A content height of 50 leaves nothing to scroll in a window of 600, so the button stays
    // hidden even though the option is on.
    auto* short_ = shortWindow.add(new DetailScreen(u"kurz"_s, u"Kurz"_s, new SpacerBox(100, 50),
                                                    {.scrollToBottomButton = true, .scheduler = &scheduler}));
    shortWindow.show();
    EXPECT_FALSE(short_->isScrollToBottomShown()) << "nothing scrolls";
}

TEST(StackedDetailScreen, EscapeConsumedByTheScreenStays)
{
    TrailWorld world;
    detach(world.router->push(PageRouteInfo(u"Patient"_s)));
    // The test keeps its own reference, so the count can still be read after the screen is gone.
    auto viewModel = std::make_shared<CountingViewModel>();
    viewModel->consumeEscape = true;
    {
        EscapeScreen screen(viewModel);
        // The screen sits in the router's view without being a route. An Escape it lets through
        // therefore pops "Patient", which stackNames() shows.
        world.router->view()->addWidget(&screen);
        QTest::keyClick(&screen, Qt::Key_Escape);
        EXPECT_EQ(world.router->stackNames(), (QStringList{u"Start"_s, u"Patient"_s}));
        viewModel->consumeEscape = false;
        QTest::keyClick(&screen, Qt::Key_Escape);
        EXPECT_EQ(world.router->stackNames(), QStringList{u"Start"_s});
        // Taken out before the block ends, because the screen is a local object and its lifetime
        // stops there.
        world.router->view()->removeWidget(&screen);
    }
    // Disposed by the end of the screen, exactly once, though the view model itself lives on.
    EXPECT_EQ(viewModel->disposed, 1);
}

TEST(BreadcrumbAnchor, PutsThePatientSelectionFirstAndRemovesOnlyItsOwnEntry)
{
    // Declared outside the block, so it is still there when the anchor takes its entry out.
    DetailNavigationManager trail;
    {
        BreadcrumbAnchor anchor(new QWidget, &trail);
        // The anchor's entry is looked up only after the events have run.
        KitWindow::settle();
        ASSERT_EQ(idsOf(trail), QStringList{u"patient_selection"_s});
        EXPECT_EQ(trail.entries().first().title, u"Patientenauswahl"_s);
        {
            BreadcrumbAnchor second(new QWidget, &trail);
            KitWindow::settle();
            // The id is already in the trail, so the second anchor adds nothing and remembers
            // that. Without this its destructor would remove the entry of the first.
            EXPECT_FALSE(second.hasRegistered());
        }
        EXPECT_EQ(idsOf(trail), QStringList{u"patient_selection"_s}) << "the second anchor found it there";
    }
    EXPECT_TRUE(trail.entries().isEmpty());
}
