// The main scaffold's frame: its tab controller, the rail, the bottom bar, the more sheet and the badges.

#include <memory>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/main/force_update/force_update_service.h"
#include "app/ui/office/main/force_update/update_available_banner.h"
#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/main/main_scaffold_body.h"
#include "app/ui/office/main/main_tab_controller.h"
#include "app/ui/office/main/page_animation_switcher.h"
#include "app/ui/office/main/practice_navigation.h"
#include "app/ui/office/main/tablet_wakelock.h"
#include "app/ui/office/navigation/placeholder_page.h"
#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/buttons/navigation_badge.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "platform/reactive/subjects.h"
#include "tests/app/access/state_app_lock.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

namespace {

QStringList labels(const QList<NavDestination*>& destinations)
{
    QStringList out;
    for (const NavDestination* destination : destinations)
        out << destination->label();
    return out;
}

// Gives the administrator's eight tabs in catalogue order, from Termine at 0 to Profil at 7. The
// tests below rely on these positions when they cut the list with mid() or expect an index.
QList<MainNavItem> allItems()
{
    return mainNavItemsForRole(UserRole::admin, std::nullopt);
}

// Builds the lock state of a person signed in at the device. With hasPin false both the hash and
// the salt stay unset, which the scaffold reports as a badge on the profile tab.
AppLockState personWithRole(const QString& role, bool hasPin = true)
{
    UserProfile me;
    me.id = 1;
    me.uuid = u"u-1"_s;
    me.role = role;
    if (hasPin) {
        me.unlockPinHash = u"h"_s;
        me.unlockPinSalt = u"s"_s;
    }
    AppLockState state;
    state.authenticatedUser = me;
    state.activeAccessType = ActiveAccessType::authenticatedUser;
    return state;
}

// A scaffold over subjects, without a router.
struct ScaffoldWorld {
    // The subjects are declared before the scaffold, so they are destroyed after it and the page
    // never outlives its sources. A test changes the world with add() and then drains the events
    // before it looks at the page.
    BehaviorSubject<AppLockState> lock{AppLockState{}};
    BehaviorSubject<OfficePermissions> permissions{OfficePermissions::admin()};
    BehaviorSubject<bool> online{true};
    BehaviorSubject<std::optional<Office>> office{std::optional<Office>()};
    std::shared_ptr<DetailNavigationManager> trail = std::make_shared<DetailNavigationManager>();
    std::unique_ptr<MainScaffoldPage> scaffold;

    ScaffoldWorld()
    {
        // Only the sources the frame needs are set; patients, e-mails and appointments keep their
        // defaults, so the badges here come from the person and the practice alone.
        MainScaffoldSources sources;
        sources.appLock = lock;
        sources.permissions = permissions;
        sources.connectivity = online;
        sources.office = office;
        sources.toastService = std::make_shared<FakeToastService>();
        scaffold = std::make_unique<MainScaffoldPage>(std::move(sources), NavigationRailServices{}, trail);
        scaffold->resize(1280, 800);
        // Takes the part of the router, which would otherwise name the active tab. The calendar is
        // therefore the starting point from which the tests measure slide directions and trail
        // titles.
        scaffold->showTab(u"CalendarRoute"_s);
        scaffold->show();
        drainEvents();
    }
};

} // namespace

TEST(MainScaffold, TheActiveTabTitlesTheTrailAndATabWithoutItemSetsNothing)
{
    ScaffoldWorld world;
    EXPECT_EQ(world.trail->rootMenuTitle(), std::optional<QString>(u"Termine"_s));

    world.scaffold->showTab(u"PatientsRoute"_s);
    EXPECT_EQ(world.trail->rootMenuTitle(), std::optional<QString>(u"Patienten"_s));
    // The direction follows the positions of the tabs: from Termine at 0 to Patienten at 1 it is
    // 1, and the way back below gives -1.
    EXPECT_EQ(world.scaffold->body()->slideDirection(), 1);
    auto* placeholder = qobject_cast<PlaceholderPage*>(world.scaffold->body()->switcher()->currentPage());
    ASSERT_NE(placeholder, nullptr) << "no patients screen given: its placeholder";
    EXPECT_EQ(placeholder->routeName(), u"PatientsRoute"_s);

    world.scaffold->showTab(u"CalendarRoute"_s);
    EXPECT_EQ(world.scaffold->body()->slideDirection(), -1);

    // This route belongs to no item of the navigation. The index becomes -1 and the rail selects
    // nothing, while the trail keeps Termine, the title of the last tab that had an item.
    world.scaffold->showTab(u"LeistungenRoute"_s);
    EXPECT_EQ(world.scaffold->controller()->activeIndex(), -1);
    EXPECT_EQ(world.trail->rootMenuTitle(), std::optional<QString>(u"Termine"_s));
    EXPECT_EQ(world.scaffold->body()->rail()->selectedIndex(), -1);
}

TEST(MainScaffold, ARoleChangeReplacesTheControllerAndKeepsTheBadges)
{
    ScaffoldWorld world;
    // The role comes from the lock and the rights from the permissions, two separate subjects.
    // Both are fed before the events run, so the controller is read only once they agree.
    world.lock.add(personWithRole(u"therapist"_s, false));
    world.permissions.add(OfficePermissions::resolve(UserRole::therapist, std::nullopt));
    drainEvents();
    // Watched, not compared by address: a controller made later may reuse the freed memory.
    const QPointer<MainTabController> therapist = world.scaffold->controller();
    EXPECT_EQ(therapist->key(), u"therapist-calendar-patients-therapists-profile"_s);
    // Kept for the comparison after the role change. The administrator below has no PIN either, so
    // the same profile badge is due for both and the maps must be equal.
    const auto badges = world.scaffold->viewModel().state().navBadges;
    ASSERT_TRUE(badges.contains(MainNavItemType::profile));

    world.lock.add(personWithRole(u"admin"_s, false));
    world.permissions.add(OfficePermissions::admin());
    drainEvents();
    EXPECT_TRUE(therapist.isNull()) << "the therapist's controller is replaced";
    EXPECT_EQ(world.scaffold->controller()->key(),
              u"admin-calendar-patients-therapists-invoice-communication-statistics-office-profile"_s);
    EXPECT_EQ(world.scaffold->viewModel().state().navBadges, badges);
    EXPECT_EQ(world.scaffold->activeTab(), u"CalendarRoute"_s);
}

namespace {

// An update policy whose one adjustable answer is whether an update is available. It checks and
// watches nothing by itself, so a test has to set the field and then emit changed().
class AvailablePolicy final : public ForceUpdateService {
public:
    bool available = false;
    bool updateRequired() const override { return false; }
    bool updateAvailable() const override { return available; }
    std::optional<QString> latestVersion() const override { return u"2.5.0"_s; }
    std::optional<QString> message() const override { return std::nullopt; }
    QCoro::Task<void> check() override { co_return; }
    void startWatching() override {}
    void stopWatching() override {}
};

} // namespace

// The offline strip stands above the whole scaffold (practice_app_overlay_test.cpp); the banner above the pages.
TEST(MainScaffold, TheUpdateBannerStandsAboveThePagesWhileAnUpdateIsAvailable)
{
    ScaffoldWorld world;
    auto policy = std::make_shared<AvailablePolicy>();
    world.scaffold->attachShell({.forceUpdate = policy, .downloadPage = u"https://lumrik.example/download"_s});
    auto* banner = qobject_cast<UpdateAvailableBanner*>(world.scaffold->body()->updateBanner());
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());

    // Setting the field tells nobody; the signal on the next line makes the scaffold ask the
    // policy again.
    policy->available = true;
    emit policy->changed();
    // Going offline at the same moment must not take the banner away, as it belongs to the update
    // policy and not to the connection.
    world.online.add(false);
    drainEvents();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_LT(banner->y(), world.scaffold->body()->switcher()->y());
}

TEST(PracticeNavigation, TheRailKeepsWhatFitsAndGathersTheRestBehindMehr)
{
    EXPECT_EQ(railSlotCount(700), 5);
    // Mehr takes a slot of its own. At 700 there are five slots, so four tabs and Mehr; 800 gives
    // room for one tab more, and 200 leaves just Termine and Mehr. At 1200 all eight tabs fit and
    // Mehr is dropped.
    struct Case {
        int height;
        QStringList expected;
    } cases[] = {
        {700, {u"Termine"_s, u"Patienten"_s, u"Therapeuten"_s, u"Abrechnung"_s, u"Mehr"_s}},
        {800, {u"Termine"_s, u"Patienten"_s, u"Therapeuten"_s, u"Abrechnung"_s, u"Nachrichten"_s, u"Mehr"_s}},
        {200, {u"Termine"_s, u"Mehr"_s}},
        {1200, {u"Termine"_s, u"Patienten"_s, u"Therapeuten"_s, u"Abrechnung"_s, u"Nachrichten"_s, u"Statistik"_s,
                u"Praxis"_s, u"Profil"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // The rail keeps a pointer to the controller, so the controller is declared first and is
        // destroyed last. A new pair for each height keeps one layout from influencing the next.
        MainTabController controller(u"k"_s, allItems(), {});
        PracticeNavigationRail rail(&controller, {}, 0, false, {});
        rail.resize(96, c.height);
        rail.show();
        EXPECT_EQ(labels(rail.destinations()), c.expected);
    }
}

TEST(PracticeNavigation, MehrCarriesTheOverflowBadgesAndIsSelectedForAnOverflowTab)
{
    // Two of these tabs lie behind Mehr and one does not. Statistics brings 3 and the profile
    // badge, which has no count, adds 1, so Mehr shows 4. The error tone wins over the warning,
    // the single hints are dropped, and the 9 of the calendar stays out because that tab is
    // visible on the rail.
    const MainNavBadges overflowBadges{
        {MainNavItemType::statistics, {MainNavBadgeTone::warning, 3, std::nullopt}},
        {MainNavItemType::profile, {MainNavBadgeTone::error, std::nullopt, u"Noch kein PIN vergeben"_s}},
        {MainNavItemType::calendar, {MainNavBadgeTone::error, 9, std::nullopt}},
    };
    // Cuts off the four tabs that the rail shows at a height of 700, leaving Nachrichten,
    // Statistik, Praxis and Profil.
    const QList<MainNavItem> overflow = allItems().mid(4);
    EXPECT_EQ(resolveOverflowBadge(overflow, overflowBadges),
              std::optional<MainNavBadge>(MainNavBadge{MainNavBadgeTone::error, 4, std::nullopt}));
    EXPECT_EQ(resolveOverflowBadge(overflow, {{MainNavItemType::calendar, {MainNavBadgeTone::error, 2, {}}}}), std::nullopt);

    MainTabController controller(u"k"_s, allItems(), {});
    // Statistik is item 5 of the full list, but the rail has only four tabs and Mehr. Its
    // selection must therefore fall on index 4, the position of Mehr, and not on the item's own
    // index.
    controller.setActiveRoute(u"StatisticsRoute"_s);
    QWidget window;
    window.resize(1280, 700);
    // The window owns the rail as its parent. It is declared after the controller and so takes the
    // rail down while the controller still exists.
    auto* rail = new PracticeNavigationRail(&controller, overflowBadges, 0, false, {}, &window);
    rail->resize(96, 700);
    window.show();
    ASSERT_EQ(rail->primaryCount(), 4);
    EXPECT_EQ(rail->selectedIndex(), 4) << "Mehr";
    EXPECT_TRUE(rail->destinations().at(4)->isSelected());
    ASSERT_NE(rail->destinations().at(4)->badge()->indicator(), nullptr);

    // The sheet: the overflow tabs, the active one bold on white at 8 %; a row opens its tab.
    QString requested;
    QObject::connect(&controller, &MainTabController::tabRequested, [&](const QString& route) { requested = route; });
    // Index 4 is Mehr, so this opens the sheet and asks for no tab; the request comes only from
    // the click on a row further down.
    rail->select(4);
    QDialog* sheet = rail->openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* list = sheet->findChild<MoreNavigationSheet*>();
    ASSERT_EQ(list->rows().size(), 4);
    for (const MoreNavigationSheet::SheetRow& row : list->rows()) {
        SCOPED_TRACE(row.label->text().toStdString());
        const bool active = row.label->text() == u"Statistik"_s;
        EXPECT_EQ(row.active, active);
        EXPECT_EQ(row.label->font().weight(), active ? QFont::DemiBold : QFont::Normal);
        EXPECT_EQ(row.widget->autoFillBackground(), active);
    }
    EXPECT_EQ(MoreNavigationSheet::activeRowBackground(), ThemeHelpers::white(0.08));
    // Row 2 counts within the overflow: Nachrichten, Statistik, Praxis. That is item 6 of the full
    // list, so the wanted route is the one of Praxis.
    QTest::mouseClick(list->rows().at(2).widget, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(requested, u"OfficeRoute"_s);
}

TEST(PracticeNavigation, TheBottomBarOverflowsWhenNarrowAndTapsSelectEqualCells)
{
    QList<MainNavItem> six = allItems().mid(0, 6);
    // Six tabs do not fit into a width of 700, where four of them and Mehr make five destinations.
    // At 900 each tab gets its own cell and there is no Mehr.
    struct Case {
        int width;
        int destinations;
    } cases[] = {{700, 5}, {900, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        MainTabController controller(u"k"_s, six, {});
        PracticeBottomNavigationBar bar(&controller, {});
        bar.resize(c.width, PracticeBottomNavigationBar::kHeight);
        bar.show();
        EXPECT_EQ(bar.destinations().size(), c.destinations);
    }

    // The bar is cut into equal cells, here 500 / 5 = 100 wide. So 99.9 still belongs to cell 0
    // and 100 already to cell 1. Positions outside are pulled to the nearest cell: -3 gives 0 and
    // 500 gives 4. Without a width or without cells there is no answer, which also avoids dividing
    // by zero.
    struct Tap {
        qreal x;
        qreal width;
        int count;
        std::optional<int> index;
    } taps[] = {{0, 500, 5, 0}, {99.9, 500, 5, 0}, {100, 500, 5, 1}, {499.9, 500, 5, 4}, {500, 500, 5, 4},
                {-3, 500, 5, 0},  {10, 0, 5, std::nullopt}, {10, 500, 0, std::nullopt}};
    for (const Tap& t : taps)
        EXPECT_EQ(bottomBarIndexAt(t.x, t.width, t.count), t.index) << t.x << " of " << t.width;

    MainTabController controller(u"k"_s, six, {});
    QString requested;
    QObject::connect(&controller, &MainTabController::tabRequested, [&](const QString& route) { requested = route; });
    PracticeBottomNavigationBar bar(&controller, {});
    bar.resize(700, 72);
    bar.show();
    // At a width of 700 with five cells each is 140 wide. The click at x = 425 lies 5 inside cell
    // 3, the one of Abrechnung.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(3 * 140 + 5, 30));
    EXPECT_EQ(requested, u"InvoiceRoute"_s);
}

TEST(PracticeNavigation, NavigationBadgeShowsCountsDotsAndTheSuccessRing)
{
    EXPECT_EQ(NavigationBadge::countText(100), u"99+"_s);
    EXPECT_EQ(NavigationBadge::countText(99), u"99"_s);
    // A count of 0 and no count at all look the same: a plain dot instead of a number.
    for (const std::optional<int> count : {std::optional<int>(0), std::optional<int>()}) {
        NavigationBadge badge(MainNavBadge{MainNavBadgeTone::error, count, std::nullopt}, new QWidget);
        EXPECT_NE(qobject_cast<DotBadge*>(badge.indicator()), nullptr);
    }
    // Only the success badge gets a ring here, in the border colour of the green status; the same
    // badge in the error tone has none.
    EXPECT_EQ(NavigationBadge::ringFor({MainNavBadgeTone::success, 2, std::nullopt}, std::nullopt),
              std::optional<QColor>(statusBorderColor(ThemeHelpers::statusGreen())));
    EXPECT_EQ(NavigationBadge::ringFor({MainNavBadgeTone::error, 2, std::nullopt}, std::nullopt), std::nullopt);
}

TEST(PracticeNavigation, TheLockButtonWarnsAPersonWithoutPinAndLocksOtherwise)
{
    for (const bool needsPin : {true, false}) {
        SCOPED_TRACE(needsPin);
        auto lock = std::make_shared<StateAppLock>();
        // The person has a PIN exactly when the rail was not told that one is missing, so the flag
        // given to the rail and the lock state agree in both rounds.
        lock->setState(personWithRole(u"admin"_s, !needsPin));
        auto toasts = std::make_shared<FakeToastService>();
        MainTabController controller(u"k"_s, allItems(), {});
        PracticeNavigationRail rail(&controller, {}, 0, needsPin, {lock, toasts});
        rail.lockButton()->tap();
        if (needsPin) {
            ASSERT_EQ(toasts->shown.size(), 1u);
            // The fake service records a toast as its kind followed by the text. Without a PIN the
            // tap ends with this warning, and the lock must not be called, as nobody could unlock
            // again with a PIN.
            EXPECT_EQ(toasts->shown[0], u"warning: "_s + lock->state().missingCurrentAccessPinMessage());
            EXPECT_EQ(lock->lockCalls, 0);
        } else {
            EXPECT_TRUE(toasts->shown.empty());
            EXPECT_EQ(lock->lockCalls, 1);
        }
    }
}

TEST(TabletWakelock, SwitchesTheLockOnlyWhenTheAnswerChanges)
{
    QWidget window;
    bool tablet = false;
    QList<bool> switched;
    // The first function answers whether this is a tablet, the second records each switch of the
    // lock. Both are replaced here so that no real device state is touched.
    TabletWakelock wakelock(&window, [&tablet] { return tablet; }, [&switched](bool on) { switched << on; });
    window.resize(500, 700);
    window.show();
    window.resize(900, 700);
    // A resize, the showing and another resize leave one entry. The first answer is passed on even
    // though it is false, because there is no earlier one to compare with; repeated equal answers
    // are swallowed.
    EXPECT_EQ(switched, QList<bool>{false}) << "the desktop: off once";
    tablet = true;
    // The flag is a plain variable that signals nothing, so the test asks for the evaluation
    // itself. The second call finds the same answer and must not add another entry.
    wakelock.evaluate();
    wakelock.evaluate();
    EXPECT_EQ(switched, (QList<bool>{false, true}));
}
