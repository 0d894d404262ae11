// Loading tables from the embedded backend into the encrypted mirror: pages, pruning, sync markers,
// retries on virtual time, unreadable rows, id reconciliation of hard-delete tables and remote counts.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/data/entities/therapist_shift.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using sync_test::SyncWorld;

namespace {

// These tests load whole tables through initialLoadFromRemote, with the embedded backend seeded
// first and the mirror, the sync marker, the requests and the log checked afterwards. Without a
// marker a load reads the full table by id and prunes local rows the backend lacks; with one it
// reads just the rows changed after it. The marker comes from the updated_at values of the rows
// read, so the tests move the fake clock between seeded batches to tell them apart. A table with
// hard deletes is compared by count and ids instead, once it has been loaded.
const RequestMatch roomRequests{RequestKind::Table, u"room"_s};

// Both sides of a comparison have to be in UTC, as the stored marker is compared with this value
// for equality.
DateTime updatedAtOf(const Row& row)
{
    return DateTime::parse(rowString(row["updated_at"])).toUtc();
}

// Needs at least one row, since the search starts from the first one.
DateTime newestUpdatedAt(const std::vector<Row>& rows)
{
    DateTime newest = updatedAtOf(rows.front());
    for (const Row& row : rows)
        newest = std::max(newest, updatedAtOf(row));
    return newest;
}

// Writes through the DAO and not through the service, so no request is sent and no sync marker is
// set. That way a test can give the mirror a row the backend lacks, or an older version of one it
// has.
void storeLocalRoom(SyncWorld& world, qint64 id, const QString& name = u"Lokal"_s)
{
    Room room;
    room.id = id;
    room.name = name;
    room.officeId = world.officeA;
    lumrik::test::awaitTask(world.database.db->roomDao().insertOrUpdate(room));
}

// Both ends belong to the range: 1 to 3 gives 1, 2, 3. If from lies above to, the result is empty.
std::vector<qint64> idRange(qint64 from, qint64 to)
{
    std::vector<qint64> ids;
    for (qint64 id = from; id <= to; ++id)
        ids.push_back(id);
    return ids;
}

} // namespace

TEST(UniversalLoad, FullLoadPagesPrunesAndSetsTheMarker)
{
    SyncWorld world;
    std::vector<Row> remote;
    // Each pair is a number of rooms and the number of the first one. The clock moves on a second
    // after each batch, so the newest updated_at belongs to the last 500 rows.
    for (auto [count, first] : {std::pair{1000, 1}, std::pair{1000, 1001}, std::pair{500, 2001}}) {
        const std::vector<Row> batch = world.seedRooms(count, first);
        remote.insert(remote.end(), batch.begin(), batch.end());
        world.clock.advanceMicros(1'000'000);
    }
    storeLocalRoom(world, 99'999); // gone on the backend
    std::vector<std::pair<QString, qint64>> reported;
    world.entities.onRowsLoaded = [&](const QString& table, qint64 rows) { reported.emplace_back(table, rows); };

    EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Room>()));

    // 2500 rows make two full pages and one of 500. The short page shows that the table has ended,
    // so no fourth request follows.
    const std::vector<TableRequest> pages = world.requestsTo(u"room"_s);
    ASSERT_EQ(pages.size(), 3u);
    // Both bounds are inclusive, so 0 to 999 asks for 1000 rows. The last range asks for a full
    // page too, although just 500 rows are left.
    const std::pair<std::int64_t, std::int64_t> ranges[] = {{0, 999}, {1000, 1999}, {2000, 2999}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].method, TableMethod::Select);
        EXPECT_EQ(pages[i].range, ranges[i]);
        EXPECT_TRUE(pages[i].filters.empty()); // no practice filter: the backend decides what is visible
        // The pages are separate requests; a fixed order by id keeps a row from showing up on two
        // of them or on none.
        EXPECT_EQ(pages[i].order, (std::vector<Order>{{u"id"_s, true}}));
    }
    // The local room 99999 was on no page and has been pruned.
    EXPECT_EQ(world.localRoomIds(), idRange(1, 2500));
    // The marker is the newest time among the rows, not the time of the load. The clock already
    // stands a second later here.
    EXPECT_EQ(world.lastSync(u"room"_s), newestUpdatedAt(remote));
    EXPECT_EQ(reported, (std::vector<std::pair<QString, qint64>>{{u"room"_s, 1000}, {u"room"_s, 1000}, {u"room"_s, 500}}));
    EXPECT_EQ(world.log.lines().first(), u"⬇️ Loading room from remote..."_s);
    EXPECT_TRUE(world.log.lines().last().startsWith(u"✅ Successfully loaded 2500 entities for room from remote in "_s));
}

TEST(UniversalLoad, FullLoadOfAnEmptyTableEmptiesTheMirrorAndSetsNoMarker)
{
    SyncWorld world;
    storeLocalRoom(world, 7);

    EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Room>()));

    EXPECT_TRUE(world.localRoomIds().empty());
    // With no row there is no updated_at to take a marker from, so the next load is a full one
    // again.
    EXPECT_FALSE(world.lastSync(u"room"_s).has_value());
}

TEST(UniversalLoad, IncrementalLoadStartsAtTheMarkerItself)
{
    struct Case {
        const char* name;
        std::chrono::minutes age;
    };
    const Case cases[] = {
        {"last load 10 minutes ago", 10min},
        {"last load 60 minutes ago", 60min},
        {"last load 2 hours ago", 120min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncWorld world;
        // Kept in UTC, because the ISO text of this value has to match both the filter and the log
        // line exactly.
        const DateTime last = DateTime::now(world.clock).toUtc().subtract(c.age);
        world.run(world.syncState->setLastSync(u"room"_s, last));
        const QString since = last.toIso8601String();

        EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Room>()));

        const std::vector<TableRequest> pages = world.requestsTo(u"room"_s);
        ASSERT_EQ(pages.size(), 1u);
        // Nothing is subtracted from the marker, whatever its age, and the comparison is strict: a
        // row changed at the very time of the marker is not read again.
        EXPECT_EQ(pages[0].filters, (std::vector<Filter>{{u"updated_at"_s, FilterOp::Gt, rowValue(since)}}));
        // Total order: rows with the same time keep their places between two page requests.
        EXPECT_EQ(pages[0].order, (std::vector<Order>{{u"updated_at"_s, true}, {u"id"_s, true}}));
        EXPECT_EQ(pages[0].range, (std::pair<std::int64_t, std::int64_t>{0, 999}));
        EXPECT_EQ(world.log.lines().first(), u"⬇️ Loading room from remote (since "_s + since + u")..."_s);
        EXPECT_EQ(world.lastSync(u"room"_s), last); // no row: the marker stays
    }
}

TEST(UniversalLoad, ADeltaLoadSoonAfterABulkChangeReadsOnlyTheRowsNewerThanTheLastStored)
{
    SyncWorld world;
    // A bulk change: 2500 rows written over two minutes, then loaded in full.
    for (auto [count, first] : {std::pair{1000, 1}, std::pair{1000, 1001}, std::pair{500, 2001}}) {
        // The three batches get times one minute apart, and the marker after the full load is the
        // time of the third.
        world.seedRooms(count, first);
        world.clock.advanceMicros(60'000'000);
    }
    EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Room>()));
    ASSERT_EQ(world.localRoomIds().size(), 2500u);

    // A few minutes later three more rows; then the program starts again and loads the changes.
    world.clock.advanceMicros(3 * 60'000'000);
    const std::vector<Row> added = world.seedRooms(3, 2501);
    world.clock.advanceMicros(60'000'000);
    qint64 rowsRead = 0;
    world.entities.onRowsLoaded = [&](const QString&, qint64 rows) { rowsRead += rows; };
    // Earlier requests stay in the list, so the delta load is measured against this number.
    const std::size_t requestsBefore = world.requestsTo(u"room"_s).size();

    EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Room>()));

    EXPECT_EQ(rowsRead, 3);
    // Three rows fit on one page, so one request is enough; the 2500 older rows are not read
    // again.
    EXPECT_EQ(world.requestsTo(u"room"_s).size(), requestsBefore + 1);
    EXPECT_EQ(world.localRoomIds().size(), 2503u);
    // The marker moves to the time of the three new rows. As the filter is strict, the load that
    // follows finds none of them newer.
    EXPECT_EQ(world.lastSync(u"room"_s), newestUpdatedAt(added));
    EXPECT_TRUE(world.log.lines().last().startsWith(u"✅ Successfully loaded 3 entities for room from remote in "_s));

    // Nothing new: nothing read.
    rowsRead = 0;
    EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Room>()));
    EXPECT_EQ(rowsRead, 0);
}

TEST(UniversalLoad, IncrementalLoadFailingOnItsThirdPageKeepsTwoPagesAndTheirCheckpoint)
{
    SyncWorld world;
    // A marker older than all the seeded rows turns this into an incremental load that still has
    // three pages to read.
    world.run(world.syncState->setLastSync(u"room"_s, DateTime::now(world.clock).toUtc().subtract(2h)));
    std::vector<std::vector<Row>> batches;
    for (auto [count, first] : {std::pair{1000, 1}, std::pair{1000, 1001}, std::pair{500, 2001}}) {
        // The batches need different times, or the checkpoint below could not show which page it
        // was taken from.
        world.clock.advanceMicros(1'000'000);
        batches.push_back(world.seedRooms(count, first));
    }
    int pagesLoaded = 0;
    // The hook runs once a page has been loaded, so the failure is set after the second page and
    // before the third is asked for. Three failures use up all three attempts of that page.
    world.entities.onRowsLoaded = [&](const QString&, qint64) {
        if (++pagesLoaded == 2)
            world.controls.failNext(3, BackendError(u"kaputt"_s, u"XX000"_s), roomRequests);
    };

    EXPECT_FALSE(world.run(world.entities.initialLoadFromRemote<Room>()));

    EXPECT_EQ(world.localRoomIds(), idRange(1, 2000));
    // The checkpoint lies one millisecond before the newest row stored. More rows with that same
    // time could stand on the page that failed, and the strict filter would pass them by. If page
    // two ends at 12:00:02.000, the marker is 12:00:01.999, and the next load reads the rows of
    // 12:00:02.000 again.
    EXPECT_EQ(world.lastSync(u"room"_s), newestUpdatedAt(batches[1]).subtract(1ms));
    EXPECT_EQ(world.requestsTo(u"room"_s).size(), 5u); // two pages, then three attempts at the third
    EXPECT_EQ(world.linesStartingWith(u"❌"_s),
              (QStringList{u"❌ pagination page [2000,2999] for room giving up: kaputt (code: XX000)"_s,
                           u"❌ Failed to load entities for room from remote: kaputt (code: XX000)"_s}));
}

TEST(UniversalLoad, TimedOutRequestIsRetriedAfterGrowingWaits)
{
    SyncWorld world;
    world.seedRooms(3);
    // The backend would answer only after 200 s; each attempt gives up after 90 s.
    world.controls.timeOutNext(2, 200s, roomRequests);
    // Taken after seeding, so that the times below count from the start of the load.
    const qint64 start = world.clock.nowMicros();

    EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Room>()));

    std::vector<qint64> sentAt;
    // The backend logs requests of every client; those of the user's client for room are the ones
    // the retries show up in.
    for (const LoggedRequest& request : world.controls.requests()) {
        if (request.clientId == world.backend.userClientId() && request.target == u"room")
            sentAt.push_back(request.atMicros - start);
    }
    // Each attempt lasts 90 s and is followed by a wait that doubles: 90 + 0.5 = 90.5 s for the
    // second request, then 90.5 + 90 + 1 = 181.5 s for the third.
    EXPECT_EQ(sentAt, (std::vector<qint64>{0, 90'500'000, 181'500'000}));
    EXPECT_EQ(world.linesStartingWith(u"⚠️"_s),
              (QStringList{u"⚠️ pagination page [0,999] for room failed (attempt 1/3): timed out after 90000 ms — retrying in 500ms"_s,
                           u"⚠️ pagination page [0,999] for room failed (attempt 2/3): timed out after 90000 ms — retrying in 1000ms"_s}));
    EXPECT_EQ(world.localRoomIds(), idRange(1, 3));
    // The abandoned requests still wait for their late answers; let them come so nothing is left pending.
    world.scheduler.advance(200s);
    lumrik::test::drainEvents();
}

TEST(UniversalLoad, UnreadableRowIsSkippedReportedAndPassedByTheMarker)
{
    SyncWorld world;
    std::vector<Row> remote = world.seedRooms(999);
    world.clock.advanceMicros(1'000'000);
    // The newest row has no name, which a room must have.
    const std::vector<Row> bad = world.seed(u"room"_s, Row{{"name", nullptr}, {"office_id", world.officeA}});
    remote.push_back(bad.front());
    // The local row, the log line and the crash report below all use id 1000, so the test stops
    // here if the backend gave another one.
    ASSERT_EQ(bad.front()["id"], 1000);
    storeLocalRoom(world, 1000, u"Ältere Fassung"_s); // still on the backend: not pruned

    EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Room>()));

    // Room 1000 could not be read but was seen on the backend, so pruning leaves it and its older
    // local version stays.
    EXPECT_EQ(world.localRoomIds(), idRange(1, 1000));
    EXPECT_EQ(world.localRooms().back().name, u"Ältere Fassung"_s);
    // The marker takes the time of the unreadable row as well. Otherwise each later delta load
    // would fetch and report it again.
    EXPECT_EQ(world.lastSync(u"room"_s), newestUpdatedAt(remote));
    const QStringList skipped = world.linesStartingWith(u"⚠️ Skipped unreadable row of room (id 1000): "_s);
    EXPECT_EQ(skipped.size(), 1);
    EXPECT_FALSE(skipped.value(0).contains(u"Raum"_s)); // no row values in the log
    ASSERT_EQ(world.crash.reports->events.size(), 1u);
    // The report identifies the row by its id, passed as text.
    EXPECT_EQ(world.crash.reports->events.front().hint.at(u"rowId"_s), u"1000"_s);
    // The number counts the rows received, the skipped one included: 999 + 1.
    EXPECT_TRUE(world.log.lines().last().startsWith(u"✅ Successfully loaded 1000 entities for room from remote in "_s));
}

TEST(UniversalLoad, HardDeleteTableIsReconciledById)
{
    SyncWorld world;
    const qint64 therapist =
        world.seed(u"therapist"_s, Row{{"first_name", "Tom"}, {"last_name", "Kraft"}, {"office_id", world.officeA}})
            .front()["id"]
            .get<qint64>();
    // The day is appended to a fixed "0", which gives valid dates for the days 1 to 9.
    Row shifts = Row::array();
    for (int day = 1; day <= 4; ++day)
        shifts.push_back(Row{{"therapist_id", therapist}, {"date", "2024-05-0" + std::to_string(day)},
                             {"start_time", "08:00"}, {"end_time", "12:00"}, {"office_id", world.officeA}});
    const std::vector<Row> remote = world.seed(u"therapist_shifts"_s, std::move(shifts));
    // Sorted here, so the checks do not depend on the order in which the DAO delivers. A shift
    // without an id would show up as 0.
    auto localShiftIds = [&] {
        std::vector<qint64> ids;
        for (const TherapistShift& shift :
             lumrik::test::firstValue(world.database.db->therapistShiftDao().observeAllIncludingDeleted()))
            ids.push_back(shift.id.value_or(0));
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    auto shiftRequests = [&] { return world.requestsTo(u"therapist_shifts"_s); };

    // Nothing local yet: everything is loaded.
    EXPECT_TRUE(world.run(world.children.initialLoadFromRemote<TherapistShift>()));
    EXPECT_EQ(localShiftIds(), (std::vector<qint64>{1, 2, 3, 4}));
    EXPECT_TRUE(world.log.lines().last().startsWith(u"✅ Successfully loaded 4 entities for therapist_shifts from remote in "_s));
    EXPECT_TRUE(world.lastSync(u"therapist_shifts"_s).has_value());

    // Local {1, 2, 3}, remote {2, 3, 4}.
    lumrik::test::awaitTask(world.database.db->therapistShiftDao().deleteById(4));
    // Deleted directly on the backend, so the mirror is not told. Both sides now have three
    // shifts; just the highest id, 3 here and 4 there, gives the difference away.
    world.run(world.service.from(u"therapist_shifts"_s).deleteRows().eq(u"id"_s, 1).execute());
    world.log.clear();
    world.controls.clearRequests();
    EXPECT_TRUE(world.run(world.children.initialLoadFromRemote<TherapistShift>()));
    EXPECT_EQ(localShiftIds(), (std::vector<qint64>{2, 3, 4}));
    ASSERT_FALSE(world.log.lines().isEmpty());
    // One new is id 4, fetched again; one removed is id 1, which the backend no longer has.
    EXPECT_TRUE(world.log.lines().last().startsWith(u"✅ Reconciled therapist_shifts: +1 neu, -1 entfernt (3 remote) in "_s));
    const std::vector<TableRequest> requests = shiftRequests();
    ASSERT_EQ(requests.size(), 4u); // count, highest id, the ids, the missing row
    EXPECT_TRUE(requests[0].headOnly);
    EXPECT_EQ(requests[2].columns, u"id"_s);
    // Only what the mirror lacks is read in full: {2, 3, 4} without {1, 2, 3} leaves 4.
    EXPECT_EQ(requests[3].filters, (std::vector<Filter>{{u"id"_s, FilterOp::In, Row::array({4})}}));
    Q_UNUSED(remote);

    // Same count and highest id: two small requests and nothing else.
    world.log.clear();
    world.controls.clearRequests();
    EXPECT_TRUE(world.run(world.children.initialLoadFromRemote<TherapistShift>()));
    // Both sides now have three shifts with 4 as the highest id, so the id list is not asked for.
    EXPECT_EQ(shiftRequests().size(), 2u);
    EXPECT_TRUE(world.log.lines().last().startsWith(u"✅ Reconciled therapist_shifts: unveraendert (Anzahl + hoechste id) in "_s));
}

TEST(UniversalLoad, CountAllRemoteRowsLeavesOutHardDeleteTablesAndFailedCounts)
{
    SyncWorld world;
    using Counts = BaseUniversalService::RemoteRowCounts;
    // An empty table is listed with 0, while therapist_shifts, which this service loads as well,
    // does not appear.
    EXPECT_EQ(world.run(world.children.countAllRemoteRows(false)),
              (Counts{{u"therapist_absence"_s, 0}, {u"therapist_meetings"_s, 0}}));

    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), {RequestKind::Table, u"therapist_meetings"_s});
    // A table whose count failed is left out instead of being given as 0, so that unknown and
    // empty stay distinguishable.
    EXPECT_EQ(world.run(world.children.countAllRemoteRows(false)), (Counts{{u"therapist_absence"_s, 0}}));
    EXPECT_TRUE(world.log.contains(u"⚠️ count for therapist_meetings failed: kaputt (code: XX000)"_s));

    world.seedRooms(3);
    const Counts all = world.run(world.entities.countAllRemoteRows());
    // Has to hold before the access by index below, which also relies on the tables coming in a
    // fixed order.
    ASSERT_EQ(all.size(), 27u);
    EXPECT_EQ(all[5], (std::pair<QString, qint64>{u"room"_s, 3}));
}

TEST(UniversalLoad, PruneReadsTheLocalTableOnceAndLeavesNoLiveQueryBehind)
{
    SyncWorld world;
    world.seedRooms(2500);
    storeLocalRoom(world, 99'999);
    // Created after the local room was stored, so it records the statements of the load and not
    // those of the preparation.
    lumrik::test::StatementLog statements(world.database.handle());

    EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Room>()));
    lumrik::test::drainEvents();
    // Not once more for each page stored before the read began.
    EXPECT_EQ(statements.texts.filter(QRegularExpression(u"^SELECT .* FROM room"_s)), QStringList{u"SELECT * FROM room"_s});

    // A live query left over from pruning would run again on any change of room. After this write,
    // therefore, not a single SELECT may appear.
    statements.clear();
    storeLocalRoom(world, 100'000);
    lumrik::test::drainEvents();
    EXPECT_TRUE(statements.texts.filter(QRegularExpression(u"^SELECT"_s)).isEmpty());
}
