/*
 * Checks the service that tells the program whether a data import is running for a practice. Each
 * test writes a start time into the practice's office row, lets the service read it, by a direct
 * check or by its polling, and compares the state, the notifications and the logged lines. Time is
 * the backend's fake clock and scheduler, so nothing happens between steps until a test flushes or
 * advances it. Polling is measured by counting backend requests, which is why the request log is
 * cleared just before each stretch that is counted.
 */
#include <memory>

#include <gtest/gtest.h>

#include "app/data/services/sync/import_mode_service_impl.h"
#include "platform/log/dev_log.h"
#include "tests/app/sync/sync_world.h"

using namespace std::chrono_literals;

namespace {

// Members are built in this order because each needs the earlier ones: the client takes the
// backend, the service takes the client, clock and scheduler, and the listener counts into
// notifications. Destruction runs backwards, so the subscription goes before the counter and the
// service it refers to.
struct ImportWorld {
    sync_test::SyncBackend backend;
    std::shared_ptr<BackendClient> client = sync_test::unowned<BackendClient>(backend.user());
    ImportModeServiceImpl service{client, backend.clock(), backend.scheduler()};
    DevLogCapture log;
    int notifications = 0;
    Subscription listening = service.addListener([this] { ++notifications; });

    template<class T>
    T run(QCoro::Task<T> task)
    {
        return sync_test::runOnFakeTime(backend.scheduler(), std::move(task));
    }

    // Sets the practice's import start, `ago` before now, or clears it.
    void importStartedAgo(std::optional<std::chrono::seconds> ago)
    {
        Row value = nullptr;
        if (ago)
            value = DateTime::now(backend.clock()).subtract(*ago).toUtc().toIso8601String().toStdString();
        // Written through the backend's service client, not the client the service under test
        // uses.
        run(backend.service().from(QStringLiteral("office")).update(Row{{"import_running_since", value}})
                .eq(QStringLiteral("id"), backend.officeA()).execute());
    }
};

} // namespace

TEST(ImportModeService, RunsOnlyWhileTheImportStartIsLessThanTenMinutesOld)
{
    struct Case {
        const char* name;
        std::optional<std::chrono::seconds> ago;
        bool running;
    };
    // The limit is exclusive: 599 s still runs, 600 s no longer does. A start time that was never
    // cleared therefore stops counting by itself.
    const Case cases[] = {
        {"no import", std::nullopt, false},
        {"started two minutes ago", 120s, true},
        {"started nine minutes 59 ago", 599s, true},
        {"started exactly ten minutes ago", 600s, false},
        {"started an hour ago (left over)", 3600s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportWorld w;
        w.importStartedAgo(c.ago);
        EXPECT_EQ(w.run(w.service.check(w.backend.officeA())), c.running);
        EXPECT_EQ(w.service.isImportRunning(), c.running);
        // The service begins as not running, so a first check that finds no import changes nothing
        // and stays silent.
        EXPECT_EQ(w.notifications, c.running ? 1 : 0);
    }
}

TEST(ImportModeService, StartPollsEvery20SecondsAndNotifiesOnEachChange)
{
    ImportWorld w;
    w.importStartedAgo(30s);
    w.service.start(w.backend.officeA());
    // No time passes here; the flush alone brings the first check, which shows that start does not
    // wait a full period.
    w.backend.scheduler().flush();
    EXPECT_TRUE(w.service.isImportRunning());
    EXPECT_EQ(w.notifications, 1);
    EXPECT_TRUE(w.log.contains(QStringLiteral("📥 Datenimport laeuft — Oberflaeche und Sync pausieren.")));

    w.backend.scheduler().advance(20s); // still running: no second notification
    EXPECT_EQ(w.notifications, 1);

    w.importStartedAgo(std::nullopt);
    // The cleared start time is noticed at the next poll and not before: after 19 s the old state
    // still holds, and the 20th second brings the check that ends it.
    w.backend.scheduler().advance(19s);
    EXPECT_TRUE(w.service.isImportRunning());
    w.backend.scheduler().advance(1s);
    EXPECT_FALSE(w.service.isImportRunning());
    EXPECT_EQ(w.notifications, 2);
    EXPECT_TRUE(w.log.contains(QStringLiteral("📥 Datenimport beendet — Daten werden frisch geladen.")));

    // A second start replaces the first poll: one check per 20 s, not two.
    w.service.start(w.backend.officeA());
    // Flushed before the log is cleared, so that anything start sends at once is not counted and
    // the next 20 s show the periodic check alone.
    w.backend.scheduler().flush();
    w.backend.controls().clearRequests();
    w.backend.scheduler().advance(20s);
    EXPECT_EQ(w.backend.controls().requests().size(), 1u);
}

TEST(ImportModeService, AFailedCheckKeepsTheLastKnownState)
{
    ImportWorld w;
    w.importStartedAgo(60s);
    ASSERT_TRUE(w.run(w.service.check(w.backend.officeA())));
    w.importStartedAgo(std::nullopt);
    // Set up after the row is written, so the single failure is left for the check that follows.
    w.backend.controls().failNext(1, BackendError(QStringLiteral("Netzwerk weg")));
    // The row no longer has a start time, but the failed check cannot know that: it returns the
    // earlier true, and no second notification goes out.
    EXPECT_TRUE(w.run(w.service.check(w.backend.officeA())));
    EXPECT_TRUE(w.service.isImportRunning());
    EXPECT_TRUE(w.log.contains(QStringLiteral("⚠️ Import-Status nicht abrufbar: Netzwerk weg")));
    EXPECT_EQ(w.notifications, 1);
}

TEST(ImportModeService, StartKeepsTheWatchOfTheSamePracticeAndRestartsForAnotherAndStopKeepsTheTime)
{
    ImportWorld w;
    w.importStartedAgo(30s);
    w.service.start(w.backend.officeA());
    w.backend.scheduler().flush();
    ASSERT_TRUE(w.service.isImportRunning());

    // 15 s into the period: the same practice changes nothing, the next check still comes 5 s later.
    w.backend.scheduler().advance(15s);
    w.backend.controls().clearRequests();
    w.service.start(w.backend.officeA());
    w.backend.scheduler().flush();
    EXPECT_EQ(w.backend.controls().requests().size(), 0u) << "no new check";
    // 15 s plus 5 s complete the period begun by the first start; a restarted one would be due
    // only after 20 s.
    w.backend.scheduler().advance(5s);
    EXPECT_EQ(w.backend.controls().requests().size(), 1u);

    // Another practice: checked at once, then every 20 s from now.
    w.backend.scheduler().advance(10s);
    w.backend.controls().clearRequests();
    w.service.start(w.backend.officeB());
    w.backend.scheduler().flush();
    EXPECT_EQ(w.backend.controls().requests().size(), 1u);
    EXPECT_EQ(w.service.watchedOfficeId(), std::optional<qint64>(w.backend.officeB()));
    w.backend.scheduler().advance(10s);
    // The watch of practice A was already 10 s into its period at the switch and would have fired
    // by now. The count stays at the one immediate check until B's own 20 s are over.
    EXPECT_EQ(w.backend.controls().requests().size(), 1u) << "the old period is gone";
    w.backend.scheduler().advance(10s);
    EXPECT_EQ(w.backend.controls().requests().size(), 2u);

    // Stopped while an import of practice A runs: the screen stays until a check says otherwise.
    w.service.start(w.backend.officeA());
    w.backend.scheduler().flush();
    ASSERT_TRUE(w.service.isImportRunning());
    w.service.stop();
    w.backend.controls().clearRequests();
    // Long enough for three polls, none of which may come after stop.
    w.backend.scheduler().advance(60s);
    EXPECT_EQ(w.backend.controls().requests().size(), 0u);
    EXPECT_EQ(w.service.watchedOfficeId(), std::nullopt);
    EXPECT_TRUE(w.service.importRunningSince().has_value()) << "stop keeps the running-since time";
}
