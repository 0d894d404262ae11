/*
 * Tests the release notes shown after an update, from the built-in changelog to the dialog. The
 * service compares the version recorded in the preferences with the installed one, records the
 * installed one and returns the merged sections, and the content class spreads sections over
 * columns. The listener waits for a running sync before it opens the dialog. From the wait until
 * the dialog closes it blocks OneTimeHintGate, whose counter is shared by the whole process, so a
 * test has to leave it at 0 for the ones that follow.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/services/sync/sync_progress_service.h"
#include "app/ui/office/main/whats_new/changelog.h"
#include "app/ui/office/main/whats_new/whats_new_content.h"
#include "app/ui/office/main/whats_new/whats_new_listener.h"
#include "app/ui/office/main/whats_new/whats_new_service.h"
#include "app/ui/shared/main/one_time_hint_gate.h"
#include "app/utils/version_utils.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Pins the built-in list itself, so a new release also means new numbers here: the entry count,
// the section count and the first version.
TEST(Changelog, HoldsTheReleasesNewestFirstWithTheirTopics)
{
    const QList<ChangelogEntry>& entries = changelog();
    ASSERT_EQ(entries.size(), 25);
    EXPECT_EQ(entries.first().version, u"1.0.50"_s);
    EXPECT_EQ(entries.last().version, u"1.0.19"_s);
    int sections = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].version.toStdString());
        if (i > 0) {
            // Strictly lower than the entry before it, which rules out duplicates as well as a
            // wrong order.
            EXPECT_LT(compareVersions(entries[i].version, entries[i - 1].version), 0);
        }
        for (const ChangelogSection& section : entries[i].sections)
            EXPECT_FALSE(section.items.isEmpty()) << section.title.toStdString();
        sections += int(entries[i].sections.size());
    }
    EXPECT_EQ(sections, 96);
    const ChangelogSection& billing = entries.first().sections.first();
    EXPECT_EQ(billing.title, u"Abrechnung"_s);
    EXPECT_EQ(billing.items, (QStringList{u"Rechnungsnummern bleiben lückenlos, auch beim Speichern der Praxis"_s,
                                          u"Rechnungs-PDF spricht den Patienten wie die Mail an (du/Sie)"_s}));
}

TEST(WhatsNewService, PendingNotesBetweenTheRecordedAndTheInstalledVersion)
{
    const QList<ChangelogEntry>& entries = changelog();
    // Gives the items of a release's first section only, and an empty list for a version that has
    // no entry.
    const auto itemsOf = [&entries](const char* version) {
        for (const ChangelogEntry& entry : entries)
            if (entry.version == QLatin1String(version))
                return entry.sections.first().items;
        return QStringList();
    };
    struct Case {
        const char* name;
        std::optional<QString> recorded;
        QString installed;
        QStringList titles;
    };
    // A missing or blank record shows nothing, as there is no earlier version to count from.
    // Otherwise the notes above the recorded version up to and including the installed one are
    // taken: 1.0.44 to 1.0.47 yields those of 1.0.47 and 1.0.46. The suffix in 1.0.50+12 must not
    // hide the entry 1.0.50.
    const Case cases[] = {
        {"first start", std::nullopt, u"1.0.47"_s, {}},
        {"empty record", u"  "_s, u"1.0.47"_s, {}},
        {"two releases", u"1.0.44"_s, u"1.0.47"_s, {u"Kalender & Termine"_s}},
        {"downgrade", u"1.0.50"_s, u"1.0.49"_s, {}},
        {"release without notes", u"1.0.50"_s, u"1.0.51"_s, {}},
        {"build suffix", u"1.0.49"_s, u"1.0.50+12"_s,
         {u"Abrechnung"_s, u"Kalender & Termine"_s, u"Patienten"_s, u"Praxis & Nachrichten"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto preferences = std::make_shared<InMemoryPreferences>();
        // Without a record the key stays unset, which is a different case from the blank string.
        if (c.recorded)
            preferences->setString(u"whats_new_last_seen_version"_s, *c.recorded);
        WhatsNewService service(preferences, c.installed);
        const std::optional<WhatsNewUpdate> update = QCoro::waitFor(service.consumePendingChanges());
        QStringList titles;
        if (update) {
            EXPECT_EQ(update->version, c.installed);
            for (const ChangelogSection& section : update->sections)
                titles << section.title;
        }
        EXPECT_EQ(titles, c.titles);
        // This holds for a downgrade too, where the record falls from 1.0.50 to 1.0.49, so going
        // back to 1.0.50 would show its notes again.
        EXPECT_EQ(preferences->getString(u"whats_new_last_seen_version"_s), c.installed) << "always recorded";
        if (QLatin1String(c.name) == QLatin1String("two releases")) {
            ASSERT_TRUE(update);
            // Within one topic the items of the newer release come first.
            EXPECT_EQ(update->sections.first().items, itemsOf("1.0.47") + itemsOf("1.0.46"));
        }
    }
}

TEST(WhatsNewService, CollectSectionsMergesTopicsInTheOrderFirstMet)
{
    const QList<ChangelogEntry> entries{
        {u"3.0"_s, {{u"B"_s, {u"b3"_s}}}},
        {u"2.0"_s, {{u"A"_s, {u"a2"_s}}, {u"B"_s, {u"b2"_s}}}},
        {u"1.0"_s, {{u"A"_s, {u"a1"_s}}}},
    };
    // 3.0 brings B with b3; 2.0 adds A with a2 and appends b2 to B. 1.0 is the recorded version
    // and is left out, so a1 is missing. B stays in front because it was met first.
    const QList<ChangelogSection> merged = collectSections(u"1.0"_s, u"3.0"_s, entries);
    EXPECT_EQ(merged, (QList<ChangelogSection>{{u"B"_s, {u"b3"_s, u"b2"_s}}, {u"A"_s, {u"a2"_s}}}));
    EXPECT_TRUE(collectSections(u"3.0"_s, u"3.0"_s, entries).isEmpty());
}

TEST(WhatsNewContent, WidthsColumnsAndTheShortestColumnFirst)
{
    struct Width {
        int screen;
        int content;
        int columns;
    };
    // The widths fit the screen less 72, held between 280 and 940: 800 gives 728, while 300 would
    // give 228 and is raised to 280, and 2000 is cut to 940.
    for (const Width& w : {Width{800, 728, 3}, Width{600, 528, 2}, Width{500, 428, 1}, Width{300, 280, 1},
                           Width{2000, 940, 3}}) {
        SCOPED_TRACE(w.screen);
        EXPECT_EQ(WhatsNewContent::contentWidth(w.screen), w.content);
        EXPECT_EQ(WhatsNewContent::columnCount(w.content), w.columns);
    }

    const QString line35(35, u'x');
    // The weights fit 1.5 for the section plus 1 for each line of 35 characters. The 36th
    // character starts a second line, giving 3.5, and an empty item still takes one line.
    EXPECT_EQ(WhatsNewContent::sectionWeight({u"t"_s, {QString(36, u'x')}}), 3.5);
    EXPECT_EQ(WhatsNewContent::sectionWeight({u"t"_s, {line35}}), 2.5);
    EXPECT_EQ(WhatsNewContent::sectionWeight({u"t"_s, {QString()}}), 2.5);

    const ChangelogSection heavy{u"heavy"_s, QStringList(8, line35)};
    ASSERT_EQ(WhatsNewContent::sectionWeight(heavy), 9.5);
    const QList<ChangelogSection> sections{heavy, {u"b"_s, {line35}}, {u"c"_s, {line35}}, {u"d"_s, {line35}}};
    // Each section goes to the column with the least weight so far. The heavy one puts 9.5 into
    // the first; the second then grows to 2.5, 5.0 and 7.5, stays below that and takes all three
    // others.
    const QList<QList<ChangelogSection>> columns = WhatsNewContent::distributeSections(sections, 2);
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0], (QList<ChangelogSection>{heavy}));
    EXPECT_EQ(columns[1], sections.mid(1));
    EXPECT_EQ(WhatsNewContent::distributeSections(sections, 1), (QList<QList<ChangelogSection>>{sections}));
}

namespace {

// Surroundings of a listener in which the dialog is replaced by a coroutine that stays suspended
// until close(). Notes are pending at the start, since the record says 1.0.44 and the installed
// version is 1.0.47. The listener gets pointers into this object, so the world has to outlive it.
struct ListenerWorld {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<SyncProgressService> sync = std::make_shared<SyncProgressService>();
    std::vector<DialogAlert::Options> shown;
    // The dialog stays open until the test closes it.
    std::coroutine_handle<> open;
    bool hintsBlockedWhileShown = false;

    ListenerWorld() { preferences->setString(u"whats_new_last_seen_version"_s, u"1.0.44"_s); }

    std::unique_ptr<WhatsNewListener> listener()
    {
        return std::make_unique<WhatsNewListener>(WhatsNewListener::Dependencies{
            .host = nullptr,
            .preferences = preferences,
            .installedVersion = u"1.0.47"_s,
            .syncProgress = sync,
            .scheduler = &scheduler,
            .showAlert = [this](QWidget*, DialogAlert::Options options) { return show(this, std::move(options)); },
        });
    }

    struct Waiter {
        ListenerWorld* world;
        // Never ready, so the coroutine always suspends here. Its handle goes to the world, and
        // only close() resumes it.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { world->open = handle; }
        void await_resume() const noexcept {}
    };

    // The world comes in as a parameter, so the coroutine keeps its own copy of the pointer and
    // doesn't depend on the lambda that called it.
    static QCoro::Task<std::optional<bool>> show(ListenerWorld* world, DialogAlert::Options options)
    {
        // No real dialog takes over the content widget, so it is deleted here. The pointer is
        // cleared so that the stored options don't refer to a deleted widget.
        delete options.content;
        options.content = nullptr;
        world->shown.push_back(std::move(options));
        world->hintsBlockedWhileShown = OneTimeHintGate::isBlocked();
        co_await Waiter{world};
        co_return true;
    }

    // The handle is taken out before resuming, so a dialog opened by the resumed code can store
    // its own. Call this only while a dialog is open, as an empty handle must not be resumed.
    void close() { std::exchange(open, {}).resume(); }

    void settle()
    {
        scheduler.flush();
        lumrik::test::drainEvents();
    }
};

} // namespace

TEST(WhatsNewListener, WaitsForARunningSyncAndHoldsTheHintGateUntilTheDialogCloses)
{
    ListenerWorld world;
    // The sync has to be running before the listener is created, so that the listener finds it and
    // waits.
    world.sync->start(u"Laden"_s, 3);
    auto listener = world.listener();
    world.settle();
    EXPECT_TRUE(world.shown.empty()) << "waits while the sync runs";
    // The gate is blocked during the wait already, so no hint can appear ahead of the dialog.
    EXPECT_EQ(OneTimeHintGate::count(), 1);
    EXPECT_EQ(world.preferences->getString(u"whats_new_last_seen_version"_s), u"1.0.47"_s)
        << "recorded before the dialog";

    world.scheduler.advance(900ms);
    EXPECT_TRUE(world.shown.empty());
    world.sync->finish();
    // 300 ms are enough for the listener to notice that the sync has ended.
    world.scheduler.advance(300ms);
    ASSERT_EQ(world.shown.size(), 1u);
    EXPECT_EQ(world.shown.front().title, u"Was ist neu in Version 1.0.47"_s);
    EXPECT_EQ(world.shown.front().primaryLabel, u"Alles klar"_s);
    EXPECT_TRUE(world.shown.front().cancelLabel.isEmpty());
    EXPECT_EQ(world.shown.front().maxWidth, 940);
    EXPECT_TRUE(world.hintsBlockedWhileShown);

    // Closing resumes the listener's code after the dialog, which gives the gate free.
    world.close();
    world.settle();
    EXPECT_EQ(OneTimeHintGate::count(), 0);

    auto again = world.listener();
    world.settle();
    EXPECT_EQ(world.shown.size(), 1u) << "a second scaffold shows nothing";
}

TEST(WhatsNewListener, ReleasesTheHintGateWhenTheListenerGoesWhileWaiting)
{
    ListenerWorld world;
    world.sync->start(u"Laden"_s, 3);
    auto listener = world.listener();
    world.settle();
    ASSERT_EQ(OneTimeHintGate::count(), 1);
    listener.reset();
    // Gives a timer left over from the wait the time to fire; it must not open a dialog for a
    // listener that is gone.
    world.scheduler.advance(300ms);
    world.settle();
    EXPECT_EQ(OneTimeHintGate::count(), 0);
    EXPECT_TRUE(world.shown.empty());
}

TEST(OneTimeHintGate, CountsNestedBlocksAndWakesHintsWhenTheLastEnds)
{
    int calls = 0;
    const Subscription listening = OneTimeHintGate::addListener([&calls] { ++calls; });
    // The count must not fall below 0. At -1 the two blocks that follow would only reach 1, and
    // the first release would open the gate too early.
    OneTimeHintGate::release();
    EXPECT_EQ(OneTimeHintGate::count(), 0) << "releasing without a block does nothing";
    OneTimeHintGate::block();
    OneTimeHintGate::block();
    OneTimeHintGate::release();
    EXPECT_TRUE(OneTimeHintGate::isBlocked());
    // The four calls so far have woken the listener twice; the release that ends the last block
    // adds the third.
    EXPECT_EQ(calls, 2);
    OneTimeHintGate::release();
    EXPECT_FALSE(OneTimeHintGate::isBlocked());
    EXPECT_EQ(calls, 3);
}
