// Two devices of one practice, each with its own local database and generic services, signed in as two users
// on one backend (the embedded one, and a PostgreSQL practice server): what one writes reaches the other's
// live list through realtime, and under many interleaved writes to the same rows both mirrors end equal to
// the backend, without duplicates or losses.
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "tests/app/database/database_test_support.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct Device {
    lumrik::test::TestDatabase database;
    ServiceLocator locator;
    std::shared_ptr<SyncStateServiceImpl> syncState;
    std::shared_ptr<BackendClient> client;
    UniversalEntityService entities;
    lumrik::test::Emissions<std::vector<Room>> rooms;

    Device(std::shared_ptr<BackendClient> signedIn, FakeClock& clock, FakeScheduler& scheduler)
        : syncState(std::make_shared<SyncStateServiceImpl>(sync_test::daoOf(database.db, &AppDatabase::syncStateDao))),
          client(std::move(signedIn)), entities(client, syncState, clock, scheduler), rooms(observeRooms())
    {
        entities.startSubscription<Room>();
    }

    Stream<std::vector<Room>> observeRooms()
    {
        sync_test::registerDataAccessObjects(locator, database.db);
        registerUniversalEntityTables(entities, locator);
        return entities.observe<Room>();
    }

    // Every local row, soft-deleted ones included: id -> (name, deleted).
    std::map<qint64, std::pair<QString, bool>> mirror()
    {
        std::map<qint64, std::pair<QString, bool>> rows;
        for (const Room& room : lumrik::test::firstValue(database.db->roomDao().observeAllIncludingDeleted()))
            rows.emplace(*room.id, std::make_pair(room.name, room.deleted));
        return rows;
    }
};

struct TwoDevices {
    explicit TwoDevices(backend_test::BackendKind kind = backend_test::BackendKind::Local) : backend(kind)
    {
        backend.controls().setRequestLogLimit(0);
        scheduler.flush();
        // The server's channels join over the network.
        backend.settleRealtime();
        log.clear();
    }

    sync_test::SyncBackend backend;
    FakeClock& clock = backend.clock();
    FakeScheduler& scheduler = backend.scheduler();
    DevLogCapture log;
    Device a{sync_test::unowned<BackendClient>(backend.user()), clock, scheduler};
    Device b{backend.signInAnotherUserOfPracticeA(u"carla@praxis-a.de"_s), clock, scheduler};

    template<class T>
    T run(QCoro::Task<T> task)
    {
        return backend.run(std::move(task));
    }

    // The backend's rows: id -> (name, deleted).
    std::map<qint64, std::pair<QString, bool>> remote()
    {
        std::map<qint64, std::pair<QString, bool>> rows;
        for (const Row& row : run(backend.service().from(u"room"_s).select().list()))
            rows.emplace(row["id"].get<qint64>(), std::make_pair(rowString(row["name"]), row["deleted"].get<bool>()));
        return rows;
    }
};

std::vector<qint64> idsOf(const std::vector<Room>& rooms)
{
    std::vector<qint64> ids;
    for (const Room& room : rooms)
        ids.push_back(*room.id);
    return ids;
}

} // namespace

TEST(TwoDevices, AWriteOnOneDeviceReachesTheOthersLiveListThroughRealtime)
{
    TwoDevices world;
    const std::optional<Room> added = world.run(world.a.entities.add(sync_test::newRoom(u"Raum 1"_s, world.backend.officeA())));
    ASSERT_TRUE(added.has_value());
    world.scheduler.advance(299ms);
    EXPECT_TRUE(world.b.rooms.values.empty() || world.b.rooms.values.back().empty());

    world.scheduler.advance(1ms);
    ASSERT_FALSE(world.b.rooms.values.empty());
    EXPECT_EQ(idsOf(world.b.rooms.values.back()), std::vector<qint64>{*added->id});
    EXPECT_TRUE(world.log.contains(u"✅ Subscription: 1 Zeile(n) fuer room gebuendelt geschrieben."_s));
    EXPECT_EQ(idsOf(world.a.rooms.values.back()), std::vector<qint64>{*added->id});
}

class TwoDevicesOnEitherBackend : public ::testing::TestWithParam<backend_test::BackendKind> {};

INSTANTIATE_TEST_SUITE_P(Local, TwoDevicesOnEitherBackend, ::testing::Values(backend_test::BackendKind::Local));
INSTANTIATE_TEST_SUITE_P(Postgres, TwoDevicesOnEitherBackend, ::testing::Values(backend_test::BackendKind::Postgres));

TEST_P(TwoDevicesOnEitherBackend, ThousandInterleavedWritesLeaveBothMirrorsEqualToTheBackend)
{
    TwoDevices world(GetParam());
    std::mt19937 random(11);
    std::vector<qint64> live; // rooms not deleted
    int ownWrites = 0;
    for (int i = 0; i < 1000; ++i) {
        Device& device = random() % 2 == 0 ? world.a : world.b;
        const unsigned kind = live.size() < 10 ? 0 : random() % 10;
        const QString name = u"Name %1"_s.arg(i);
        if (kind < 3) {
            const std::optional<Room> added =
                world.run(device.entities.add(sync_test::newRoom(name, world.backend.officeA())));
            ASSERT_TRUE(added.has_value()) << i;
            live.push_back(*added->id);
        } else if (kind < 9) {
            // Mostly the same few rows, so that both devices change them within one flush window.
            const qint64 id = live[random() % std::min<std::size_t>(live.size(), 12)];
            ASSERT_TRUE(world.run(device.entities.update(sync_test::newRoom(name, world.backend.officeA(), id)))) << i;
        } else {
            const std::size_t index = random() % live.size();
            ASSERT_TRUE(world.run(device.entities.remove<Room>(live[index]))) << i;
            live.erase(live.begin() + qsizetype(index));
        }
        ++ownWrites;
        world.scheduler.advance(std::chrono::milliseconds(random() % 40));
    }
    world.backend.settleRealtime();
    world.scheduler.advance(1s);

    const auto remote = world.remote();
    EXPECT_EQ(world.a.mirror(), remote);
    EXPECT_EQ(world.b.mirror(), remote);
    std::vector<qint64> visible;
    for (const auto& [id, row] : remote) {
        if (!row.second)
            visible.push_back(id);
    }
    for (Device* device : {&world.a, &world.b}) {
        std::vector<qint64> listed = idsOf(device->rooms.values.back());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, visible);
    }
    // Each device recognised the echo of every write of its own, and of nothing else. From the server an echo
    // comes over a connection of its own and may arrive before the write's answer; it is then written again.
    const auto echoes = world.log.lines().filter(u"⏭️ Realtime-Echo der eigenen Aenderung uebersprungen (room id "_s).size();
    if (GetParam() == backend_test::BackendKind::Local) {
        EXPECT_EQ(echoes, ownWrites);
    } else {
        EXPECT_LE(echoes, ownWrites);
    }
}
