// Realtime of the generic table services against the embedded backend's channels, on the fake clock:
// buffered batch writes, the own-write echo filter, reconnects with growing waits, failing flushes, pause.
#include <gtest/gtest.h>

#include "app/data/services/universal/base_universal_service_impl.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using sync_test::SyncWorld;

namespace {

// Changes travel here from the backend's channel through the echo filter into a buffer, which is
// flushed to the mirror in one batch after 300 ms. Nothing moves by itself: a test makes its
// change, advances the fake scheduler and then looks at the mirror, the log and the number of
// batch writes. Changes made through the entity service are own writes whose echo is dropped,
// while those sent straight to the backend stand for another device. Rooms are seeded and loaded
// before the subscription starts, so that their inserts do not arrive as events.
const QString kRoom = u"room"_s;

// Practice A's rooms on the backend and in the mirror, with the entity service listening on "public:room".
struct RealtimeWorld : SyncWorld {
    // Batch writes to the local room table: one change announcement each.
    int roomWrites = 0;
    // The listener captures this, so a RealtimeWorld has to stay where it was built. It is
    // declared after roomWrites, so the counter has its 0 before the first announcement can come.
    Subscription writes = database.db->changeListener()->stream().listen([this](const QString& table) {
        if (table == kRoom)
            ++roomWrites;
    });

    // Starting only sets the join going; the flush lets the scheduler finish it, so the channel is
    // open when this returns.
    void subscribeRooms()
    {
        entities.startSubscription<Room>();
        scheduler.flush();
    }

    // Seeded rooms, loaded into the mirror, with the counters cleared.
    std::vector<Row> seedSyncedRooms(int count)
    {
        std::vector<Row> rows = seedRooms(count);
        run(entities.initialLoadFromRemote<Room>());
        // Announcements of the load must have arrived before the counter is reset, or they would
        // be counted as realtime writes later on.
        scheduler.flush();
        roomWrites = 0;
        log.clear();
        return rows;
    }

    // A change made on another device.
    Row renameElsewhere(qint64 id, const std::string& name)
    {
        // Goes around the entity service, so the echo filter knows nothing of the write and its
        // event is treated as foreign.
        return run(service.from(kRoom).update(Row{{"name", name}}).eq(u"id"_s, id).single());
    }
    void deleteElsewhere(qint64 id) { run(service.from(kRoom).deleteRows().eq(u"id"_s, id).execute()); }

    // Gives an empty optional if the mirror has no such room; several tests use that to check for
    // a deletion or a missing insert.
    std::optional<Room> localRoom(qint64 id)
    {
        for (const Room& room : localRooms()) {
            if (room.id == id)
                return room;
        }
        return std::nullopt;
    }

    int count(const QString& prefix) const { return int(linesStartingWith(prefix).size()); }
};

// Leaves the id unset, since the backend assigns it on insert.
Room newRoomFor(qint64 office, int number)
{
    Room room;
    room.name = u"Raum "_s + QString::number(number);
    room.officeId = office;
    return room;
}

qint64 idOf(const Row& row)
{
    return row["id"].get<qint64>();
}

// A room table whose batch writes fail while `failingWrites` is above 0.
class FlakyRoomDao final : public BaseEntityDao<Room> {
public:
    // Shares ownership of the real DAO and hands everything but the batch insert straight on to
    // it, so reads and deletions work as usual.
    explicit FlakyRoomDao(std::shared_ptr<BaseEntityDao<Room>> inner) : inner_(std::move(inner)) {}

    // Counts down with each failed batch: 2 makes two calls fail and lets the third one through.
    int failingWrites = 0;

    QCoro::Task<void> insertOrUpdate(Room entity) override { return inner_->insertOrUpdate(std::move(entity)); }
    QCoro::Task<void> insertAll(std::vector<Room> entities) override
    {
        if (failingWrites > 0) {
            --failingWrites;
            return failed();
        }
        return inner_->insertAll(std::move(entities));
    }
    QCoro::Task<void> deleteById(qint64 id) override { return inner_->deleteById(id); }
    QCoro::Task<void> deleteByIds(std::vector<qint64> ids) override { return inner_->deleteByIds(std::move(ids)); }
    Stream<std::vector<Room>> observeAll() override { return inner_->observeAll(); }
    Stream<std::vector<Room>> observeAllIncludingDeleted() override { return inner_->observeAllIncludingDeleted(); }
    QCoro::Task<std::vector<qint64>> idsIncludingDeleted() override { return inner_->idsIncludingDeleted(); }
    QCoro::Task<std::vector<Room>> getAll() override { return inner_->getAll(); }
    Stream<std::optional<Room>> observeById(qint64 id) override { return inner_->observeById(id); }

private:
    // Delivers the error the way a real DAO coroutine would: through the returned task, when it is
    // awaited, and not at the call itself.
    static QCoro::Task<void> failed()
    {
        throw StateError(u"Datenträger voll"_s);
        // Never reached, but it makes this function a coroutine. Without it the exception would be
        // thrown directly out of insertAll.
        co_return;
    }

    std::shared_ptr<BaseEntityDao<Room>> inner_;
};

} // namespace

TEST(UniversalRealtime, ChangesWithinTheWindowAreWrittenAsOneBatch)
{
    RealtimeWorld world;
    const std::vector<Row> rooms = world.seedSyncedRooms(50);
    world.subscribeRooms();
    world.log.clear();

    for (int i = 0; i < 50; ++i)
        world.renameElsewhere(idOf(rooms[i]), "Neu " + std::to_string(i));
    // One millisecond short of the window of 300 ms: all 50 changes have been made, yet none may
    // show in the mirror.
    world.scheduler.advance(299ms);
    EXPECT_EQ(world.roomWrites, 0);
    EXPECT_EQ(world.localRoom(idOf(rooms[0]))->name, u"Raum 1"_s);

    world.scheduler.advance(1ms);
    // One announcement for 50 rows shows that they were stored in one batch and not one by one.
    EXPECT_EQ(world.roomWrites, 1);
    EXPECT_EQ(world.linesStartingWith(u"✅ Subscription:"_s),
              QStringList{u"✅ Subscription: 50 Zeile(n) fuer room gebuendelt geschrieben."_s});
    EXPECT_EQ(world.localRoom(idOf(rooms[0]))->name, u"Neu 0"_s);
    EXPECT_EQ(world.localRoom(idOf(rooms[49]))->name, u"Neu 49"_s);
}

TEST(UniversalRealtime, LaterChangesOfOneIdReplaceEarlierOnesInTheWindow)
{
    // In both cases two changes hit the same id within one window and only the later one counts. A
    // flush that merely deletes writes no line about rows, hence the nullptr.
    struct Case {
        const char* name;
        bool deleteFirst;
        bool presentAfterwards;
        const char* flushLine; // nullptr: none
    };
    const Case cases[] = {
        {"update then delete", false, false, nullptr},
        {"delete then insert", true, true, "✅ Subscription: 1 Zeile(n) fuer room gebuendelt geschrieben."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealtimeWorld world;
        const Row room = world.seedSyncedRooms(1).front();
        world.subscribeRooms();
        world.log.clear();

        if (c.deleteFirst) {
            world.deleteElsewhere(idOf(room));
            // Inserted with the id of the deleted room, so that the buffer has to replace a
            // pending deletion by a row.
            world.seed(kRoom, Row{{"id", idOf(room)}, {"name", "Wieder da"}, {"office_id", world.officeA}});
        } else {
            world.renameElsewhere(idOf(room), "Umbenannt");
            world.deleteElsewhere(idOf(room));
        }
        world.scheduler.advance(300ms);

        EXPECT_EQ(world.roomWrites, 1); // one deletion or one insert, not both
        EXPECT_EQ(world.localRoom(idOf(room)).has_value(), c.presentAfterwards);
        if (c.presentAfterwards) {
            EXPECT_EQ(world.localRoom(idOf(room))->name, u"Wieder da"_s);
        }
        EXPECT_EQ(world.linesStartingWith(u"✅ Subscription:"_s),
                  c.flushLine ? QStringList{QString::fromUtf8(c.flushLine)} : QStringList{});
    }
}

TEST(UniversalRealtime, TheEchoOfAnOwnWriteIsDroppedOnce)
{
    RealtimeWorld world;
    const Row seeded = world.seedSyncedRooms(1).front();
    world.subscribeRooms();
    world.log.clear();

    // The feed delivers the event of the own write twice: the first is its echo, the second is applied.
    world.controls.repeatNextEvents(1, kRoom);
    // Built from the seeded row, so that the update differs from the backend's version in nothing
    // but the name.
    Room room = Room::fromJson(seeded);
    room.name = u"Eigener Name"_s;
    ASSERT_TRUE(world.run(world.entities.update(room)));
    world.scheduler.advance(300ms);

    // The entry in the filter is used up by the first match. The second, identical event therefore
    // counts as a foreign change and is written, which leaves the name as it is.
    EXPECT_EQ(world.linesStartingWith(u"⏭️"_s),
              QStringList{u"⏭️ Realtime-Echo der eigenen Aenderung uebersprungen (room id %1)."_s.arg(idOf(seeded))});
    EXPECT_EQ(world.linesStartingWith(u"✅ Subscription:"_s),
              QStringList{u"✅ Subscription: 1 Zeile(n) fuer room gebuendelt geschrieben."_s});
    EXPECT_EQ(world.localRoom(idOf(seeded))->name, u"Eigener Name"_s);

    // Another device's change of the same row is applied as well.
    world.log.clear();
    world.renameElsewhere(idOf(seeded), "Anderswo");
    world.scheduler.advance(300ms);
    EXPECT_TRUE(world.linesStartingWith(u"⏭️"_s).isEmpty());
    EXPECT_EQ(world.localRoom(idOf(seeded))->name, u"Anderswo"_s);
}

TEST(UniversalRealtime, AfterMoreThan200OwnWritesTheOldestEchoIsNoLongerRecognised)
{
    RealtimeWorld world;
    world.subscribeRooms();
    world.log.clear();

    // 201 own writes before any of their echoes arrives (nothing here waits for the event loop).
    std::vector<QCoro::Task<std::optional<Room>>> adds;
    // The filter remembers 200 writes, so the 201st pushes out the first. Each task has to be
    // finished at once: if one had to wait, echoes could arrive in between and free places in the
    // filter.
    for (int i = 1; i <= 201; ++i) {
        adds.push_back(world.entities.add(newRoomFor(world.officeA, i)));
        ASSERT_TRUE(adds.back().isReady()) << i;
    }
    world.scheduler.advance(300ms);

    // The first row on the backend is the room added first, the one whose entry was pushed out.
    const qint64 firstId = world.rowsOf(kRoom).front()["id"].get<qint64>();
    EXPECT_EQ(world.count(u"⏭️ Realtime-Echo der eigenen Aenderung uebersprungen (room id "_s), 200);
    EXPECT_FALSE(world.log.contains(u"(room id %1)."_s.arg(firstId)));
    // The forgotten echo is handled like a foreign change: its row is written once more.
    EXPECT_EQ(world.linesStartingWith(u"✅ Subscription:"_s),
              QStringList{u"✅ Subscription: 1 Zeile(n) fuer room gebuendelt geschrieben."_s});
}

TEST(UniversalRealtime, TheEchoOfTheLaterOfTwoQuickOwnWritesAlsoDropsTheEarlierOnesEvent)
{
    RealtimeWorld world;
    const Row seeded = world.seedSyncedRooms(1).front();
    world.subscribeRooms();

    // Both writes are mirrored before either echo arrives; only the later one is remembered.
    Room room = Room::fromJson(seeded);
    room.name = u"Erst"_s;
    QCoro::Task<bool> first = world.entities.update(room);
    room.name = u"Dann"_s;
    QCoro::Task<bool> second = world.entities.update(room);
    // Both must be finished before the scheduler moves, otherwise the first echo could arrive
    // ahead of the second write and the case would not arise.
    ASSERT_TRUE(first.isReady() && second.isReady());
    world.scheduler.advance(1s);

    // The event with "Erst" arrives although the mirror already has "Dann". If it were written,
    // the older name would come back.
    EXPECT_EQ(world.localRoom(idOf(seeded))->name, u"Dann"_s);
    EXPECT_EQ(world.count(u"✅ Subscription:"_s), 0);
}

TEST(UniversalRealtime, AnOwnWriteIsNotOverwrittenByAnOlderBufferedChangeOfTheSameRow)
{
    RealtimeWorld world;
    const Row seeded = world.seedSyncedRooms(1).front();
    world.subscribeRooms();

    world.renameElsewhere(idOf(seeded), "Vom anderen Geraet"); // buffered here, not yet written
    // Long enough for the event to reach the buffer, but far from the 300 ms after which it would
    // be written.
    world.scheduler.advance(10ms);
    Room room = Room::fromJson(seeded);
    room.name = u"Von hier, spaeter"_s;
    ASSERT_TRUE(world.run(world.entities.update(room)));
    world.scheduler.advance(1s);

    EXPECT_EQ(world.rowsOf(kRoom).front()["name"], "Von hier, spaeter");
    EXPECT_EQ(world.localRoom(idOf(seeded))->name, u"Von hier, spaeter"_s);
    // No flush line at all: the buffered older change was discarded and not just overwritten
    // afterwards.
    EXPECT_EQ(world.count(u"✅ Subscription:"_s), 0);
}

TEST(UniversalRealtime, AFailingChannelReopensAfterGrowingWaits)
{
    RealtimeWorld world;
    world.subscribeRooms();
    const auto subscribing = [&] { return world.count(u"📡 Subscribing to realtime changes for room..."_s); };
    ASSERT_EQ(subscribing(), 1);

    // The error that follows is the first failure and the six refused joins are the next ones.
    // That makes seven waits, and the seventh attempt is let in.
    world.controls.refuseNextJoins(6);
    world.controls.errorChannel(u"public:room"_s, u"Verbindung verloren"_s);
    world.scheduler.flush();
    // The wait doubles from 2 s and is capped at 60: the sixth would be 64. Further failures stay
    // at 60.
    const int waits[] = {2, 4, 8, 16, 32, 60, 60};
    for (std::size_t failure = 0; failure < std::size(waits); ++failure) {
        SCOPED_TRACE(failure + 1);
        const int before = subscribing();
        // Each failure adds one such line, so the index picks the line of this round. If it is
        // missing, value gives an empty string and the check fails without reading past the end.
        EXPECT_EQ(world.linesStartingWith(u"📡 Subscription for room closed"_s).value(qsizetype(failure)),
                  u"📡 Subscription for room closed or errored (%1). Reconnect attempt #%2 in %3s."_s
                      .arg(u"CHANNEL_ERROR"_s)
                      .arg(failure + 1)
                      .arg(waits[failure]));
        // Checked on both sides of the due time: nothing a millisecond before it, exactly one new
        // attempt at it.
        world.scheduler.advance(std::chrono::seconds(waits[failure]) - 1ms);
        EXPECT_EQ(subscribing(), before);
        world.scheduler.advance(1ms);
        EXPECT_EQ(subscribing(), before + 1);
    }

    // The seventh attempt joined: the count starts again.
    world.controls.closeChannel(u"public:room"_s);
    world.scheduler.flush();
    EXPECT_EQ(world.linesStartingWith(u"📡 Subscription for room closed"_s).last(),
              u"📡 Subscription for room closed or errored (CLOSED). Reconnect attempt #1 in 2s."_s);
}

TEST(UniversalRealtime, StartingAgainLeavesALiveChannelAloneUnlessForced)
{
    RealtimeWorld world;
    world.subscribeRooms();
    world.log.clear();

    // Without force the call ends after this one line; no second channel is opened.
    world.entities.startSubscription<Room>();
    EXPECT_EQ(world.log.lines(), QStringList{u"📡 Subscription for room already active."_s});

    world.log.clear();
    world.entities.startSubscription<Room>(true);
    world.scheduler.flush();
    EXPECT_EQ(world.log.lines(), (QStringList{u"📡 Force-restarting subscription for room."_s,
                                              u"📡 Subscribing to realtime changes for room..."_s,
                                              u"📡 Service subscribed to changes for room."_s}));

    // The new channel carries the changes; the old one is gone.
    const Row added = world.seedRooms(1).front();
    world.scheduler.advance(300ms);
    EXPECT_EQ(world.roomWrites, 1);
    EXPECT_TRUE(world.localRoom(idOf(added)).has_value());
}

TEST(UniversalRealtime, AFlushThatFailsThreeTimesDropsItsChanges)
{
    struct Case {
        const char* name;
        int failingWrites;
        bool written;
    };
    for (const Case& c : {Case{"two failures, then written", 2, true}, Case{"three failures, dropped", 3, false}}) {
        SCOPED_TRACE(c.name);
        RealtimeWorld world;
        const std::vector<Row> rooms = world.seedSyncedRooms(2);
        auto dao = std::make_shared<FlakyRoomDao>(sync_test::daoOf(world.database.db, &AppDatabase::roomDao));
        // A service of its own, because the batch writes have to go through the flaky DAO. The
        // world's entity service is not subscribed here, so it cannot bring the changes into the
        // mirror by another way.
        UniversalEntityService service(world.client, world.syncState, world.clock, world.scheduler);
        service.registerEntity<Room>(std::make_shared<const EntityConfig<Room>>(kRoom, entityFromJson<Room>(), dao));
        service.startSubscription<Room>();
        world.scheduler.flush();
        world.log.clear();

        dao->failingWrites = c.failingWrites;
        // One deletion, one update and one insert wait in the same buffer; the insert counts as a
        // row like the update, which gives the 1 and the 2 in the log line below.
        world.deleteElsewhere(idOf(rooms[0]));
        world.renameElsewhere(idOf(rooms[1]), "Neu");
        const Row added = world.seedRooms(1, 3).front();
        // Four windows are enough for the first flush and the repeated ones after it.
        world.scheduler.advance(300ms * 4);

        // Each failed attempt logs one line, and after the third no further one is made.
        EXPECT_EQ(world.count(u"❌ Failed to flush realtime buffer for room: Datenträger voll"_s),
                  std::min(c.failingWrites, 3));
        EXPECT_EQ(world.localRoom(idOf(added)).has_value(), c.written);
        // Dropped means that the mirror keeps its old version: the room is still called "Raum 2",
        // though the backend already has "Neu".
        EXPECT_EQ(world.localRoom(idOf(rooms[1]))->name, c.written ? u"Neu"_s : u"Raum 2"_s);
        EXPECT_EQ(world.log.contains(u"⚠️ Realtime-Puffer fuer room nach 3 Versuchen verworfen (1 Loeschungen, 2 Zeilen)."_s),
                  !c.written);
        EXPECT_EQ(world.count(u"✅ Subscription: 2 Zeile(n) fuer room gebuendelt geschrieben."_s), c.written ? 1 : 0);
        // Nothing is left to retry.
        const int failures = world.count(u"❌"_s);
        // Well beyond another window. A buffer kept after the third failure would be flushed again
        // and add to the failures.
        world.scheduler.advance(5s);
        EXPECT_EQ(world.count(u"❌"_s), failures);
    }
}

TEST(UniversalRealtime, PausingDropsBufferedChangesTimersAndChannels)
{
    RealtimeWorld world;
    const Row room = world.seedSyncedRooms(1).front();
    // The number before subscribing serves as the baseline, so timers that do not belong to the
    // subscription do not disturb the comparison.
    const std::size_t timersBefore = world.scheduler.pendingTimers();
    world.subscribeRooms();
    world.renameElsewhere(idOf(room), "Nie geschrieben");
    world.controls.errorChannel(u"public:room"_s, u"weg"_s); // a reconnect is pending as well
    world.scheduler.flush();
    ASSERT_GT(world.scheduler.pendingTimers(), timersBefore);

    world.run(world.entities.pauseSubscriptions());
    // Back at the baseline: neither the flush of the buffered rename nor the pending reconnect is
    // still scheduled.
    EXPECT_EQ(world.scheduler.pendingTimers(), timersBefore);
    world.log.clear();
    world.renameElsewhere(idOf(room), "Auch nicht");
    // Longer than the longest reconnect wait of 60 s, so a timer that had survived the pause would
    // have fired.
    world.scheduler.advance(2min);

    EXPECT_EQ(world.roomWrites, 0);
    EXPECT_EQ(world.localRoom(idOf(room))->name, u"Raum 1"_s);
    // An empty log also rules out a reconnect attempt, which would announce itself with a line.
    EXPECT_TRUE(world.log.lines().isEmpty());
}

TEST(UniversalRealtime, DisposingAlsoEndsTheSharedLiveLists)
{
    RealtimeWorld world;
    world.subscribeRooms();
    // Repeated calls share one live list per table, which the comparison below confirms by getting
    // an equal stream.
    const Stream<std::vector<Room>> before = world.entities.observe<Room>();
    ASSERT_TRUE(world.entities.observe<Room>() == before);

    world.run(world.entities.disposeAll());
    // Disposing lets go of the shared list, so the next call builds a new one.
    EXPECT_FALSE(world.entities.observe<Room>() == before);
    world.seedRooms(1);
    world.scheduler.advance(1s);
    // The channel has ended as well: a room added on the backend no longer leads to a batch write.
    EXPECT_EQ(world.roomWrites, 0);
}
