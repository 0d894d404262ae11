// The device registry against the embedded backend on the fake clock: the device key, what a heartbeat
// writes, remote sign-out by heartbeat and by realtime, the retry while the practice is unknown, the
// live device list and the administrator's requests.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/data/services/device/device_registry_service.h"
#include "app/ui/office/main/route_table.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/main/logout_utils.h"
#include "app/ui/shared/views/errors/error_surface.h"
#include "app/utils/client_labels.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using media_test::FakeOfficeIds;

namespace {

// makeRegistry() runs as the initializer of the last member and uses the preferences, the office
// ids and the lifecycle, so these must stay declared above the registry. Its callbacks also refer
// to this world, which therefore has to outlive every registry made from it.
struct DeviceWorld : sync_test::SyncWorld {
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakeOfficeIds> office = std::make_shared<FakeOfficeIds>(officeA);
    AppLifecycle lifecycle;
    bool windowShown = true;
    std::vector<SignOutScope> signOuts;
    std::shared_ptr<DeviceRegistryService> registry = makeRegistry();

    DeviceWorld()
    {
        // The sign-out callback runs the real logout, which looks up its services in this locator
        // and fails when no AppDatabase is registered.
        locator.registerSingleton<AppDatabase>(database.db);
        locator.registerSingleton<DeviceRegistryService>(registry);
    }

    // Calling this again imitates another start of the same installation: a new service over the
    // same preferences.
    std::shared_ptr<DeviceRegistryService> makeRegistry()
    {
        DeviceRegistryService::Environment environment;
        // The padding is deliberate; the registered device name is expected as "Empfang-PC".
        environment.hostName = [] { return u"  Empfang-PC \n"_s; };
        environment.appVersion = [] { return u"2.4.1"_s; };
        // Read at the moment of the call, so a test can still hide the window after the registry
        // has been built.
        environment.hasNavigatorContext = [this] { return windowShown; };
        // Records the scope and then performs the logout, so a test sees both that it was asked
        // for and what it did. The null router leaves out navigation and toast.
        environment.signOut = [this](SignOutScope scope) {
            signOuts.push_back(scope);
            return logoutSupabase(locator, nullptr, scope);
        };
        return DeviceRegistryService::create(client, preferences, office, std::move(environment), clock, scheduler,
                                             lifecycle);
    }

    QString key() { return registry->deviceKey(); }

    // This device's backend rows, read as the backend itself.
    std::vector<Row> deviceRows()
    {
        // Reading through the service client keeps this working after the user's session is gone,
        // which the sign-out tests depend on.
        return run(service.from(u"office_device"_s).select().eq(u"device_key"_s, rowValue(key())).list());
    }

    // The upserts of office_device this client sent.
    std::vector<TableRequest> upserts() const
    {
        // Covers what was logged since the last clearRequests(); tests that count the effect of a
        // single step clear the log right before it.
        std::vector<TableRequest> found;
        for (const TableRequest& request : requestsTo(u"office_device"_s)) {
            if (request.method == TableMethod::Upsert)
                found.push_back(request);
        }
        return found;
    }

    // The row carries this device's key, so a heartbeat finds it as its own. The given columns are
    // merged over the defaults, and a sign-out column exists in the row just when the caller
    // passes it.
    Row seedDevice(Row columns)
    {
        Row row{{"office_id", officeA}, {"user_uuid", "jemand"}, {"device_key", key().toStdString()},
                {"device_name", "Alt"}, {"platform", "macOS"}, {"app_version", "1.0.0"}, {"app_role", "praxis"},
                {"last_seen_at", "2023-01-01T08:00:00.000Z"}};
        row.update(columns);
        return seed(u"office_device"_s, std::move(row)).front();
    }
};

} // namespace

TEST(DeviceRegistry, NamesTheSystemItRunsOnAsItsUsersDo)
{
    struct Case {
        const char* productType;
        const char* kernelType;
        const char* want;
    };
    // The Linux distributions are recognised by their kernel type, not by their product name, and
    // a system without a friendly name of its own keeps the raw one.
    const Case cases[] = {
        {"macos", "darwin", "macOS"},
        {"osx", "darwin", "macOS"},
        {"windows", "winnt", "Windows"},
        {"debian", "linux", "Linux"},
        {"ubuntu", "linux", "Linux"},
        {"freebsd", "freebsd", "freebsd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productType);
        EXPECT_EQ(client_labels::platformName(QString::fromLatin1(c.productType), QString::fromLatin1(c.kernelType)),
                  QString::fromLatin1(c.want));
    }
}

TEST(DeviceRegistry, AFreshInstallationKeepsOneKeyAndRegistersWithTheFirstHeartbeat)
{
    DeviceWorld world;
    world.run(world.registry->ensureStarted());

    // The key is written to the preferences during the start, which is what lets a later start
    // find it again.
    const std::optional<QString> stored = world.preferences->getString(u"office_device_key"_s);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(QRegularExpression(u"^[a-z0-9]{32}$"_s).match(*stored).hasMatch()) << stored->toStdString();
    EXPECT_TRUE(world.registry->isStarted());

    const std::vector<TableRequest> upserts = world.upserts();
    ASSERT_EQ(upserts.size(), 1u);
    // The conflict target is the pair of key and practice: a repeated heartbeat updates the same
    // row, while the same device in a second practice gets a row of its own.
    EXPECT_EQ(upserts[0].onConflict, (QStringList{u"device_key"_s, u"office_id"_s}));
    // The whole body is compared, so an extra column fails as well. The expected last_seen_at
    // matches exactly because the fake clock has not moved since the heartbeat.
    const Row expected{{"office_id", world.officeA},
                       {"user_uuid", world.backend.user().currentSession()->user.id.toStdString()},
                       {"device_key", stored->toStdString()},
                       {"device_name", "Empfang-PC"},
                       {"platform", client_labels::platform().toStdString()},
                       {"app_version", "2.4.1"},
                       {"app_role", "praxis"},
                       {"last_seen_at", DateTime::now(world.clock).toUtc().toIso8601String().toStdString()},
                       {"sign_out_requested_at", nullptr},
                       {"sign_out_at", nullptr}};
    EXPECT_EQ(upserts[0].body, expected) << "a new device clears both sign-out columns";
    ASSERT_EQ(world.deviceRows().size(), 1u);
    EXPECT_EQ(world.deviceRows()[0]["app_role"], "praxis");

    // Another start of the same installation keeps the key; an empty stored key is replaced.
    EXPECT_EQ(world.makeRegistry()->deviceKey(), *stored);
    // An empty text counts as no key. Accepting it would let every installation in this state
    // share one row per practice.
    world.preferences->setString(u"office_device_key"_s, QString());
    const QString replaced = world.makeRegistry()->deviceKey();
    EXPECT_EQ(replaced.size(), 32);
    EXPECT_NE(replaced, *stored);
    EXPECT_EQ(world.preferences->getString(u"office_device_key"_s), replaced);
}

TEST(DeviceRegistry, TheHeartbeatClearsAnEarlierSignOutAndOtherwiseLeavesTheSignOutColumnsAlone)
{
    DeviceWorld world;
    // This request has already been carried out, since sign_out_at is set too. The heartbeat
    // therefore registers the device again and clears both columns instead of signing out; with
    // the request column alone it would sign out, as the next test shows.
    world.seedDevice(Row{{"sign_out_requested_at", "2023-01-01T09:00:00.000Z"}, {"sign_out_at", "2023-01-01T09:01:00.000Z"}});
    world.run(world.registry->heartbeat());
    Row row = world.deviceRows().front();
    EXPECT_TRUE(row["sign_out_requested_at"].is_null());
    EXPECT_TRUE(row["sign_out_at"].is_null());
    EXPECT_EQ(row["device_name"], "Empfang-PC");
    EXPECT_TRUE(world.signOuts.empty());

    // From here the log holds the second heartbeat alone. It finds both columns already empty and
    // leaves them out of its upsert, so it cannot overwrite a request that arrives in between.
    world.controls.clearRequests();
    world.clock.advanceMicros(60'000'000);
    world.run(world.registry->heartbeat());
    ASSERT_EQ(world.upserts().size(), 1u);
    EXPECT_FALSE(world.upserts()[0].body.contains("sign_out_at")) << "kept columns are not sent";
    EXPECT_FALSE(world.upserts()[0].body.contains("sign_out_requested_at"));
    EXPECT_EQ(world.deviceRows().size(), 1u) << "merged into the device's row";
}

TEST(DeviceRegistry, APendingRequestOfThisPracticeSignsTheDeviceOutAtTheFirstHeartbeat)
{
    DeviceWorld world;
    // sign_out_requested_at without sign_out_at is what makes a request pending.
    world.seedDevice(Row{{"sign_out_requested_at", "2023-01-01T09:00:00.000Z"}});
    world.seed(u"room"_s, Row{{"name", "Raum 1"}, {"office_id", world.officeA}});
    // Fills the local mirror with one room, since finding it empty after the sign-out would
    // otherwise prove nothing.
    world.run(world.entities.initialLoadFromRemote<Room>());
    ASSERT_EQ(world.localRooms().size(), 1u);
    world.locator.registerSingleton<UniversalEntityService>(sync_test::unowned(world.entities));
    // Kept to compare with the stream handed out after the logout; a different one shows that the
    // old live list was dropped.
    const Stream<std::vector<Room>> roomsBefore = world.entities.observe<Room>();

    world.run(world.registry->ensureStarted());

    EXPECT_TRUE(world.log.contains(u"🔒 Fernabmeldung angefordert — Gerät wird abgemeldet."_s));
    EXPECT_EQ(world.signOuts, std::vector<SignOutScope>{SignOutScope::Local});
    // The start ends in the sign-out: the first heartbeat finds the request before the registry
    // counts as started.
    EXPECT_FALSE(world.registry->isStarted());
    EXPECT_FALSE(world.backend.user().currentSession()) << "signed out of the backend";
    EXPECT_TRUE(world.localRooms().empty()) << "local tables emptied";
    EXPECT_FALSE(world.entities.observe<Room>() == roomsBefore) << "the generic services' live lists were disposed";
    EXPECT_TRUE(world.log.contains(u"✅ Logout completed: subscriptions torn down + session + local cache cleared"_s));
    // The mark has to be written while the session still exists, because the logout takes away the
    // right to write as this user.
    const Row row = world.deviceRows().front();
    EXPECT_FALSE(row["sign_out_at"].is_null()) << "the request is marked done";
    EXPECT_TRUE(world.upserts().empty()) << "a device that signs out does not register";
    // A timer left behind would keep starting heartbeats for a device that is signed out.
    EXPECT_EQ(world.scheduler.pendingTimers(), 0u) << "no heartbeat timer after the sign-out";
}

TEST(DeviceRegistry, ARequestArrivingByRealtimeSignsOutAtOnceAndOneOfAnotherPracticeOnlyLogs)
{
    DeviceWorld world;
    world.run(world.registry->ensureStarted());
    const Row device = world.deviceRows().front();

    // The user has meanwhile switched to another practice: the request is for the old one.
    world.office->id = world.officeA + 100;
    // The server function sets the request column on the row, and the flush below delivers that
    // change to the registry by realtime. The request stays unmarked, so it is still pending for
    // the old practice.
    FunctionResponse answer = world.run(world.service.invoke(u"revoke_device_session"_s, Row{{"device_id", device["id"]}}));
    ASSERT_EQ(answer.status, 200);
    world.scheduler.flush();
    EXPECT_TRUE(world.log.contains(u"↩️ Fernabmeldung einer anderen Praxis — ignoriert."_s));
    EXPECT_FALSE(world.log.contains(u"🔒 Fernabmeldung angefordert"_s));
    EXPECT_TRUE(world.registry->isStarted());
    EXPECT_TRUE(world.signOuts.empty());
    EXPECT_TRUE(world.deviceRows().front()["sign_out_at"].is_null());

    // Back in the practice the row belongs to, a further change of the same row brings a new
    // event, and this time the registry acts on it without waiting for a heartbeat.
    world.office->id = world.officeA;
    world.run(world.service.from(u"office_device"_s)
                  .update(Row{{"sign_out_requested_at", "2023-11-14T22:20:00.000Z"}})
                  .eq(u"id"_s, device["id"])
                  .execute());
    world.scheduler.flush();
    EXPECT_EQ(world.signOuts, std::vector<SignOutScope>{SignOutScope::Local});
    EXPECT_FALSE(world.registry->isStarted());
    EXPECT_FALSE(world.deviceRows().front()["sign_out_at"].is_null());
}

// Two places can write sign_out_at: the registry when it handles the request, and the logout it
// then triggers. The second write is skipped when the first one succeeded.
TEST(DeviceRegistry, ARemoteSignOutMarksTheRowOnceAndTheLogoutWritesAgainOnlyAfterAFailedWrite)
{
    for (const bool firstWriteFails : {false, true}) {
        SCOPED_TRACE(firstWriteFails ? "first write fails" : "first write succeeds");
        DeviceWorld world;
        world.run(world.registry->ensureStarted());
        const Row device = world.deviceRows().front();
        world.run(world.service.from(u"office_device"_s)
                      .update(Row{{"sign_out_requested_at", "2023-11-14T22:20:00.000Z"}})
                      .eq(u"id"_s, device["id"])
                      .execute());
        // Cleared after the request has been written and before the flush delivers it, so the
        // updates counted below belong to the sign-out alone.
        world.controls.clearRequests();
        if (firstWriteFails)
            world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"office_device"_s});
        // The armed failure hits the first office_device request of the sign-out, which is the
        // registry's own mark.
        world.scheduler.flush();

        EXPECT_EQ(world.signOuts, std::vector<SignOutScope>{SignOutScope::Local});
        std::size_t updates = 0;
        for (const TableRequest& request : world.requestsTo(u"office_device"_s))
            updates += request.method == TableMethod::Update ? 1 : 0;
        // One update when the first write succeeds. When it fails there are two, the failed one
        // and the logout's repeat, and in both cases the row ends up marked.
        EXPECT_EQ(updates, firstWriteFails ? 2u : 1u);
        EXPECT_FALSE(world.deviceRows().front()["sign_out_at"].is_null());
    }
}

// Without a window there is nothing to run the logout in, so the callback is not called and the
// backend session survives, while the registry still stops.
TEST(DeviceRegistry, WithoutAWindowARemoteSignOutOnlyStopsTheRegistry)
{
    DeviceWorld world;
    world.windowShown = false;
    world.seedDevice(Row{{"sign_out_requested_at", "2023-01-01T09:00:00.000Z"}});
    world.run(world.registry->ensureStarted());
    EXPECT_FALSE(world.registry->isStarted());
    EXPECT_TRUE(world.signOuts.empty());
    EXPECT_TRUE(world.backend.user().currentSession());
}

// Lookups of the practice, counted along the fake clock: 1 at the start, 2 after the resume, 3 at
// 10 s, 4 at 20 s, 5 at 30 s when the practice is known, and still 5 at 40 s.
TEST(DeviceRegistry, AnUnknownPracticeRetriesAfterTenSecondsWithNeverMoreThanOneRetryPending)
{
    DeviceWorld world;
    world.office->id.reset();
    world.run(world.registry->ensureStarted());
    EXPECT_EQ(world.office->lookups, 1);
    world.lifecycle.report(AppLifecycleState::resumed);
    world.scheduler.flush();
    EXPECT_EQ(world.office->lookups, 2) << "a resume runs a heartbeat";

    // Nine seconds and then one more pin the delay to ten seconds. A second pending retry would
    // raise the count to 4 here.
    world.scheduler.advance(9s);
    EXPECT_EQ(world.office->lookups, 2);
    world.scheduler.advance(1s);
    EXPECT_EQ(world.office->lookups, 3) << "one retry, although two heartbeats asked for one";
    world.scheduler.advance(10s);
    EXPECT_EQ(world.office->lookups, 4);

    world.office->id = world.officeA;
    world.scheduler.advance(10s);
    // The retry that finds the practice also registers the device; none of the earlier heartbeats
    // sent an upsert.
    EXPECT_EQ(world.upserts().size(), 1u);
    world.scheduler.advance(10s);
    EXPECT_EQ(world.office->lookups, 5) << "no retry once the practice is known";

    // The periodic heartbeat, started with the registry.
    world.scheduler.advance(DeviceRegistryService::kHeartbeatInterval);
    EXPECT_EQ(world.upserts().size(), 2u);
    // stop() has to end both the timer and the reaction to a resume, so both are tried afterwards
    // and the number of upserts stays at 2.
    world.run(world.registry->stop());
    world.lifecycle.report(AppLifecycleState::resumed);
    world.scheduler.advance(DeviceRegistryService::kHeartbeatInterval);
    EXPECT_EQ(world.upserts().size(), 2u) << "nothing after stop";
}

TEST(DeviceRegistry, NothingHappensWithoutASignedInSession)
{
    DeviceWorld world;
    // With no session there is no user to register, so the start leaves the registry stopped, and
    // markSignedOut() sends no request either.
    world.run(world.backend.user().signOut(SignOutScope::Local));
    world.run(world.registry->ensureStarted());
    world.run(world.registry->markSignedOut());
    EXPECT_FALSE(world.registry->isStarted());
    EXPECT_TRUE(world.requestsTo(u"office_device"_s).empty());
}

TEST(DeviceRegistry, TheDeviceListIsLiveAndNewestFirst)
{
    DeviceWorld world;
    // The older device is inserted first, so the expected order comes from last_seen_at and not
    // from the order of insertion.
    world.seed(u"office_device"_s, Row{{"office_id", world.officeA}, {"device_key", "a"}, {"device_name", "Alt"},
                                       {"last_seen_at", "2023-01-01T08:00:00.000Z"}});
    world.seed(u"office_device"_s, Row{{"office_id", world.officeA}, {"device_key", "b"}, {"device_name", "Neu"},
                                       {"last_seen_at", "2023-06-01T08:00:00.000Z"}});
    std::vector<std::vector<QString>> seen;
    // Each emission is stored as a list of names. The checks look at the last one, so they do not
    // depend on how many intermediate lists arrive.
    Subscription listening = world.registry->observeOfficeDevices(world.officeA).listen([&](const auto& devices) {
        std::vector<QString> names;
        for (const OfficeDevice& device : devices)
            names.push_back(device.deviceName);
        seen.push_back(names);
    });
    world.scheduler.flush();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (std::vector<QString>{u"Neu"_s, u"Alt"_s}));

    // The heartbeat stamps the row with the fake clock's time, which is later than both seeded
    // ones, so this device moves to the top.
    world.run(world.registry->heartbeat()); // this device, seen now
    world.scheduler.flush();
    EXPECT_EQ(seen.back(), (std::vector<QString>{u"Empfang-PC"_s, u"Neu"_s, u"Alt"_s}));

    // removeDevice() takes an OfficeDevice, so the row is read back from the backend with the id
    // it was given there.
    std::vector<Row> rows = world.rowsOf(u"office_device"_s);
    const auto old = std::find_if(rows.begin(), rows.end(), [](const Row& row) { return row["device_key"] == "a"; });
    ASSERT_TRUE(world.run(world.registry->removeDevice(OfficeDevice::fromJson(*old))));
    world.scheduler.flush();
    EXPECT_EQ(seen.back(), (std::vector<QString>{u"Empfang-PC"_s, u"Neu"_s}));
}

TEST(DeviceRegistry, RequestSignOutReportsWhatTheBackendAnswered)
{
    DeviceWorld world;
    world.run(world.registry->heartbeat());
    const OfficeDevice device = OfficeDevice::fromJson(world.deviceRows().front());

    // The first value says whether the request was accepted, the second whether sessions were
    // revoked immediately. The accepted request is also visible in the row, where the device will
    // find it.
    EXPECT_EQ(world.run(world.registry->requestSignOut(device)), std::make_pair(true, false))
        << "accepted; the embedded backend revokes no session on the spot";
    EXPECT_FALSE(world.deviceRows().front()["sign_out_requested_at"].is_null());

    struct Case {
        const char* name;
        FunctionResponse answer;
        std::pair<bool, bool> want;
        const char* logged;
    };
    // The "ok" field decides, not the status: 200 without it counts as refused. A missing
    // sessions_revoked reads as false, and a refusal logs the error text from the answer.
    const Case cases[] = {
        {"ok without sessions_revoked", {200, Row{{"ok", true}}}, {true, false}, nullptr},
        {"ok and revoked", {200, Row{{"ok", true}, {"sessions_revoked", true}}}, {true, true}, nullptr},
        {"refused", {403, Row{{"ok", false}, {"error", "Nur Administratoren"}}}, {false, false},
         "⚠️ revoke_device_session: Nur Administratoren"},
        {"status 200 without ok", {200, Row{{"error", "kaputt"}}}, {false, false}, "⚠️ revoke_device_session: kaputt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering under the same name replaces the function of the previous case. The answer
        // is copied into the lambda, so it does not depend on the loop variable.
        world.backend.registerServerFunction(u"revoke_device_session"_s,
                                             [answer = c.answer](FunctionContext&, const Row&) { return answer; });
        // Without this a message from an earlier case could satisfy the check below.
        world.log.clear();
        EXPECT_EQ(world.run(world.registry->requestSignOut(device)), c.want);
        if (c.logged) {
            EXPECT_TRUE(world.log.contains(QString::fromUtf8(c.logged)));
        }
    }

    // A request that fails outright does not throw to the caller: requestSignOut() returns false
    // for both values, removeDevice() returns false, and the reason goes to the log.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::ServerFunction, {}});
    EXPECT_EQ(world.run(world.registry->requestSignOut(device)), std::make_pair(false, false));
    EXPECT_TRUE(world.log.contains(u"⚠️ office_device requestSignOut failed: offline"_s));
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"office_device"_s});
    EXPECT_FALSE(world.run(world.registry->removeDevice(device)));
    EXPECT_TRUE(world.log.contains(u"⚠️ office_device removeDevice failed: offline"_s));
}

// A heartbeat swallows its error, since nobody waits for the result of a periodic one; the next
// heartbeat simply tries again in full.
TEST(DeviceRegistry, AFailedHeartbeatIsLoggedAndTheNextOneRegisters)
{
    DeviceWorld world;
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"office_device"_s});
    world.run(world.registry->heartbeat());
    EXPECT_TRUE(world.log.contains(u"⚠️ office_device heartbeat failed: offline"_s));
    EXPECT_TRUE(world.deviceRows().empty());
    world.run(world.registry->heartbeat());
    EXPECT_EQ(world.deviceRows().size(), 1u);

    // Called by itself this writes sign_out_at and leaves the session alone, so it has to come
    // before the backend sign-out.
    world.run(world.registry->markSignedOut());
    EXPECT_FALSE(world.deviceRows().front()["sign_out_at"].is_null());
}

TEST(Logout, SignsOutEmptiesTheMirrorShowsTheLoginPageAndTellsTheUser)
{
    sync_test::SyncWorld world;
    auto toasts = std::make_shared<FakeToastService>();
    world.locator.registerSingleton<ToastService>(toasts);
    BackendClient& client = world.backend.user();
    // Both guards ask for the session each time they run, so they notice when the logout has ended
    // it.
    AppRouter router(AuthGuard([&client] { return client.currentSession(); }),
                     OfficeGuard([&client] { return client.currentSession(); }), appRouteTable(),
                     buildErrorSurface);
    // Starts on an ordinary page, so that finding LoginRoute later shows a navigation took place.
    router.replaceAll({PatientsRoute()});

    // Without the local database the sequence stops after the backend sign-out.
    world.run(logoutSupabase(world.locator, &router, SignOutScope::Global));
    EXPECT_TRUE(world.log.contains(u"❌ Logout failed: "_s));
    EXPECT_EQ(toasts->shown, std::vector<QString>{u"info: Ausloggen fehlgeschlagen."_s});
    // The session is already gone although the user is told that the logout failed, because the
    // local database is needed after the backend sign-out.
    EXPECT_FALSE(client.currentSession());
    EXPECT_NE(router.stackNames(), QStringList{u"LoginRoute"_s}) << "a failed sign-out navigates nowhere";

    world.locator.registerSingleton<AppDatabase>(world.database.db);
    toasts->shown.clear();
    // The session ended in the first attempt, so this also shows that a logout can be repeated: it
    // completes, navigates and reports success.
    world.run(logoutSupabase(world.locator, &router, SignOutScope::Global));
    EXPECT_EQ(toasts->shown, std::vector<QString>{u"info: Erfolgreich ausgeloggt."_s});
    EXPECT_EQ(router.stackNames(), QStringList{u"LoginRoute"_s});
    const std::deque<LoggedRequest>& log = world.controls.requests();
    // Searches from the end because the log holds the sign-out of the first attempt too.
    const auto signOut = std::find_if(log.rbegin(), log.rend(), [](const LoggedRequest& r) { return r.operation == u"signOut"; });
    ASSERT_NE(signOut, log.rend());
    EXPECT_EQ(signOut->params["scope"], "global");

    toasts->shown.clear();
    // The toast service is still registered and the call differs from the previous one in the null
    // router, so that is what suppresses the message.
    world.run(logoutSupabase(world.locator, nullptr, SignOutScope::Global));
    EXPECT_TRUE(toasts->shown.empty()) << "no root router, no toast";
}
