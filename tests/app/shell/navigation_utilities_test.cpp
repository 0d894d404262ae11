/*
 * Checks three helpers directly, without starting the program: the trail of detail pages, the
 * question before unsaved changes are dropped, and the window size tests. The trail tests compare
 * the ids in order and count `changed` signals with a spy made after any setup registrations, so
 * those don't count. The active guard is held outside the test and set through free functions, so
 * the guard test clears its guard again before it ends.
 */
#include <memory>

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/office/navigation/page_construction.h"
#include "app/utils/configuration_utils.h"
#include "app/utils/unsaved_changes_guard.h"
#include "platform/async/outcome.h"
#include "tests/support/answers.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::answer;

namespace {

DetailNavEntry entry(const QString& id, const QString& title = {})
{
    // Without a title the id stands in, so `entry(u"c"_s)` is titled "c".
    return DetailNavEntry{id, title.isEmpty() ? id : title, [] {}};
}

QStringList idsOf(const DetailNavigationManager& manager)
{
    QStringList ids;
    for (const DetailNavEntry& e : manager.entries())
        ids << e.id;
    return ids;
}

bool confirmed()
{
    // Runs an event loop until the coroutine has its answer, so the tests can compare a plain
    // bool.
    return QCoro::waitFor(outcomeOf(confirmDiscardIfNeeded())).take();
}

} // namespace

TEST(DetailNavigationManager, OpeningAnEarlierPageAgainTrimsTheTrailBackToItAndNotifiesOnce)
{
    DetailNavigationManager manager;
    manager.registerOrDedup(entry(u"a"_s, u"Anna Beispiel"_s));
    manager.registerOrDedup(entry(u"b"_s));
    manager.registerOrDedup(entry(u"c"_s));
    QSignalSpy changed(&manager, &DetailNavigationManager::changed);

    // From a, b, c the trail drops b and c in one go, hence one signal for two lost entries. The
    // returned entry is the one kept, so the new title is not taken over.
    const DetailNavEntry registered = manager.registerOrDedup(entry(u"a"_s, u"Neuer Titel"_s));
    EXPECT_EQ(idsOf(manager), QStringList{u"a"_s});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(registered.title, u"Anna Beispiel"_s) << "the first a, unchanged";

    manager.registerOrDedup(entry(u"c"_s));
    manager.registerOrDedup(entry(u"c"_s));
    EXPECT_EQ(idsOf(manager), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_EQ(changed.count(), 2) << "the second c changes nothing";
}

TEST(DetailNavigationManager, UnregisterRemovesOneEntryAndTheRootTitleNotifiesOnRealChanges)
{
    DetailNavigationManager manager;
    for (const QString& id : {u"a"_s, u"b"_s, u"c"_s})
        manager.registerOrDedup(entry(id));
    QSignalSpy changed(&manager, &DetailNavigationManager::changed);

    manager.unregister(u"b"_s);
    // No entry has this id, so nothing is removed and the count stays at 1.
    manager.unregister(u"x"_s);
    EXPECT_EQ(idsOf(manager), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(manager.entryById(u"c"_s)->title, u"c"_s);
    EXPECT_FALSE(manager.entryById(u"b"_s));

    manager.setRootMenuTitle(u"Patienten"_s);
    manager.setRootMenuTitle(u"Patienten"_s);
    // The count goes from 1 to 2 with the first title, stays there for the equal one and reaches 3
    // when the title is taken away.
    manager.setRootMenuTitle(std::nullopt);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(manager.rootMenuTitle(), std::nullopt);

    // A copy: changing it leaves the trail alone.
    QList<DetailNavEntry> copy = manager.entries();
    copy.clear();
    EXPECT_EQ(manager.entries().size(), 2);
}

TEST(DetailNavigationManager, ARegistrationDuringAPageBuildIsAnnouncedWhenTheBuildIsOver)
{
    DetailNavigationManager manager;
    QSignalSpy changed(&manager, &DetailNavigationManager::changed);
    {
        // The inner block ends the build: the held-back signal comes when this scope is destroyed,
        // before the last check.
        PageConstruction::Scope building;
        manager.registerOrDedup(entry(u"a"_s));
        EXPECT_EQ(idsOf(manager), QStringList{u"a"_s}) << "registered at once";
        EXPECT_EQ(changed.count(), 0) << "not announced during the build";
    }
    EXPECT_EQ(changed.count(), 1);
}

TEST(UnsavedChangesGuard, AsksTheActiveGuardAndOnlyItsOwnerClearsIt)
{
    EXPECT_TRUE(confirmed()) << "no guard: true at once";

    int asked = 0;
    auto declines = std::make_shared<const DiscardGuard>([&asked] {
        ++asked;
        return answer(false);
    });
    auto newer = std::make_shared<const DiscardGuard>([] { return answer(true); });
    setActiveDiscardGuard(declines);
    EXPECT_FALSE(confirmed());
    EXPECT_EQ(asked, 1);

    setActiveDiscardGuard(newer);
    clearActiveDiscardGuard(declines);
    EXPECT_TRUE(confirmed()) << "the newer page's guard stays";
    clearActiveDiscardGuard(newer);
    EXPECT_TRUE(confirmed());
    // Still 1, as `declines` was not asked again once `newer` had replaced it.
    EXPECT_EQ(asked, 1);
}

TEST(ConfigurationUtils, CompareTheWindowWidthStrictlyAndTellPortrait)
{
    QWidget window;
    window.resize(800, 1000);
    auto* child = new QWidget(&window);
    // The child was never resized, so the 800 comes from its window. Both limits are strict: 800
    // is neither smaller nor bigger than 800, while 801 and 799 tip the answer.
    EXPECT_FALSE(isScreenWidthSmaller(child, 800));
    EXPECT_FALSE(isScreenWidthBigger(child, 800));
    EXPECT_TRUE(isScreenWidthSmaller(child, 801));
    EXPECT_TRUE(isScreenWidthBigger(child, 799));
    EXPECT_TRUE(isPortrait(child));
    EXPECT_FALSE(isTablet(child));
}
