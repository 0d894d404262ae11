/*
 * Checks how a connectivity service turns probe results, change events, a poll timer, app resumes
 * and the reachability of a server into one stream of online and offline values. The tests drive a
 * fake probe, a fake clock and the lifecycle by hand and compare the whole list of values a
 * listener received, so a repeated or missing value fails as well as a wrong one. Listeners that
 * want the first value subscribe before init(), and drainEvents() delivers pending events before
 * the list is compared.
 */
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/services/sync/connectivity_service_impl.h"
#include "platform/log/dev_log.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/sync/fake_connectivity_probe.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace std::chrono_literals;
using lumrik::test::drainEvents;
using R = ConnectivityResult;
using sync_test::FakeConnectivityProbe;

namespace {

// Members are built in the order they are declared, and the service is constructed from the
// clock's scheduler, the lifecycle and the probe, so these come first. The subscription comes last
// and is therefore destroyed first, while the list its callback writes to still exists.
struct ConnectivityWorld {
    FakeClock clock{0};
    FakeScheduler scheduler{clock};
    AppLifecycle lifecycle;
    std::shared_ptr<FakeConnectivityProbe> probe = std::make_shared<FakeConnectivityProbe>();
    ConnectivityServiceImpl service{probe, scheduler, lifecycle};
    DevLogCapture log;
    std::vector<bool> seen;
    Subscription listening = service.observeConnectivity().listen([this](bool online) { seen.push_back(online); });
};

} // namespace

TEST(ConnectivityService, OnlineWhenAnyResultIsNotNone)
{
    struct Case {
        const char* name;
        std::vector<R> results;
        bool online;
    };
    // One result other than none is enough, so wifi together with none is online. An empty list
    // contains no such result and counts as offline.
    const Case cases[] = {
        {"wifi", {R::wifi}, true},
        {"wifi and none", {R::wifi, R::none}, true},
        {"none", {R::none}, false},
        {"nothing reported", {}, false},
        {"ethernet and vpn", {R::ethernet, R::vpn}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectivityServiceImpl::isOnline(c.results), c.online);
    }
}

TEST(ConnectivityService, InitialCheckThenChangesThenPollOnlyOnAChange)
{
    ConnectivityWorld w;
    w.service.init();
    drainEvents();
    EXPECT_EQ(w.seen, (std::vector<bool>{true}));
    EXPECT_TRUE(w.log.contains(QStringLiteral("Initial connectivity: true")));

    // A change event is emitted even when it repeats the last value.
    w.probe->changes.add({R::wifi});
    drainEvents();
    EXPECT_EQ(w.seen, (std::vector<bool>{true, true}));
    EXPECT_TRUE(w.log.contains(QStringLiteral("Connectivity changed: [wifi] (connected: true)")));

    // Polls every 15 s emit only a different value.
    w.scheduler.advance(15s);
    EXPECT_EQ(w.seen, (std::vector<bool>{true, true}));
    // Changes what the probe answers without raising a change event, so the poll alone can notice
    // it. The last poll was at 15 s; 14 s later nothing has happened, and the next second brings
    // the poll at 30 s.
    w.probe->current = {R::none};
    w.scheduler.advance(14s);
    EXPECT_EQ(w.seen.size(), 2u);
    w.scheduler.advance(1s);
    EXPECT_EQ(w.seen, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(w.log.contains(QStringLiteral("Connectivity poll changed state: false")));
    w.scheduler.advance(15s); // still offline: nothing
    EXPECT_EQ(w.seen.size(), 3u);
}

TEST(ConnectivityService, AResumePollsAtOnce)
{
    ConnectivityWorld w;
    w.service.init();
    drainEvents();
    // The clock stands still in this test, so the new value cannot come from the timer. Going
    // inactive leaves it unnoticed; the resume is what reads it.
    w.probe->current = {R::none};
    w.lifecycle.report(AppLifecycleState::inactive);
    drainEvents();
    EXPECT_EQ(w.seen, (std::vector<bool>{true}));
    w.lifecycle.report(AppLifecycleState::resumed);
    drainEvents();
    EXPECT_EQ(w.seen, (std::vector<bool>{true, false}));
}

// A first check that fails still emits offline, so listeners are not left without a value. Later
// failures are logged and emit nothing.
TEST(ConnectivityService, AFailingProbeStartsOfflineAndPollsQuietly)
{
    ConnectivityWorld w;
    w.probe->failing = true;
    w.service.init();
    drainEvents();
    EXPECT_EQ(w.seen, (std::vector<bool>{false}));
    EXPECT_TRUE(w.log.contains(QStringLiteral("Überprüfen der Verbindung fehlgeschlagen.")));
    w.scheduler.advance(15s);
    EXPECT_EQ(w.seen.size(), 1u);
    EXPECT_TRUE(w.log.contains(QStringLiteral("Connectivity poll failed: kein Netzwerkdienst")));
    // Back: the poll finds a different value than the last one emitted.
    w.probe->failing = false;
    w.scheduler.advance(15s);
    EXPECT_EQ(w.seen, (std::vector<bool>{false, true}));
}

TEST(ConnectivityService, LateListenersGetOnlyLaterValues)
{
    ConnectivityWorld w;
    w.service.init();
    drainEvents();
    std::vector<bool> late;
    Subscription subscription = w.service.observeConnectivity().listen([&](bool online) { late.push_back(online); });
    drainEvents();
    // Earlier values are not replayed, so a late subscriber knows nothing about the current state
    // until the next value is emitted.
    EXPECT_TRUE(late.empty());
    w.probe->changes.add({R::none});
    drainEvents();
    EXPECT_EQ(late, (std::vector<bool>{false}));
}

TEST(ConnectivityService, AnUnreachablePracticeServerCountsAsOfflineUntilItAnswersAgain)
{
    FakeClock clock{0};
    FakeScheduler scheduler{clock};
    AppLifecycle lifecycle;
    auto probe = std::make_shared<FakeConnectivityProbe>();
    StreamController<bool> server;
    // The optional fourth argument adds the server as a second condition: online requires both a
    // network and a server that answers.
    ConnectivityServiceImpl service{probe, scheduler, lifecycle, server.stream()};
    std::vector<bool> seen;
    Subscription listening = service.observeConnectivity().listen([&](bool online) { seen.push_back(online); });
    service.init();
    drainEvents();
    ASSERT_EQ(seen, (std::vector<bool>{true}));

    server.add(false); // a request or a join found the server gone
    drainEvents();
    server.add(false);
    drainEvents();
    EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "told once";
    scheduler.advance(ConnectivityServiceImpl::kPollInterval);
    drainEvents();
    EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "the system's poll does not make it online";

    probe->change({R::none}); // the network goes too, and comes back while the server is still gone
    drainEvents();
    probe->change({R::wifi});
    drainEvents();
    // Both probe changes are passed on as offline, even though the value repeats, because the
    // returning wifi does not outweigh the server's false.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, false, false}));

    // The probe last reported wifi, so the server's answer is all that was missing.
    server.add(true);
    drainEvents();
    EXPECT_EQ(seen, (std::vector<bool>{true, false, false, false, true}));
}
