// The entity service's own operations against the embedded backend and the encrypted mirror: batch inserts,
// partial updates of one and of many rows, and the one-shot and by-id reads.
#include <gtest/gtest.h>

#include "app/data/entities/patient.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using sync_test::newRoom;
using sync_test::SyncWorld;

namespace {

const RequestMatch roomRequests{RequestKind::Table, u"room"_s};

// The order is part of the contract: the tests pick results by index, such as stored[1] for "Raum
// 2" and stored[2] for "Raum 3".
std::vector<Room> threeRooms(qint64 office)
{
    return {newRoom(u"Raum 1"_s, office), newRoom(u"Raum 2"_s, office), newRoom(u"Raum 3"_s, office)};
}

// The ids of an "in" filter.
std::vector<qint64> idsOf(const TableRequest& request)
{
    // Ids come out in the order they were sent, which the test of the 200-id runs compares.
    // Filters on other columns or with other operators are passed over, so a request without an id
    // list gives an empty vector.
    std::vector<qint64> ids;
    for (const Filter& filter : request.filters) {
        if (filter.column == u"id"_s && filter.op == FilterOp::In) {
            for (const Row& id : filter.value)
                ids.push_back(id.get<qint64>());
        }
    }
    return ids;
}

} // namespace

TEST(UniversalEntityService, AddAllSendsOneInsertAndStoresTheAnsweredRowsInOneBatch)
{
    SyncWorld world;
    int roomWrites = 0;
    // Counts announcements for room, not rows: three rows stored in one batch raise it to 1, three
    // single writes would raise it to 3.
    Subscription writes = world.database.db->changeListener()->stream().listen([&](const QString& table) {
        if (table == u"room"_s)
            ++roomWrites;
    });
    std::vector<Room> rooms = threeRooms(world.officeA);
    rooms[0].id = 77; // not sent

    const std::vector<Room> stored = world.run(world.entities.addAll(rooms));
    // Lets announcements still waiting in the event loop reach the listener, so that a second
    // write would be counted before the check below.
    lumrik::test::drainEvents();

    const std::vector<TableRequest> sent = world.requestsTo(u"room"_s);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().method, TableMethod::Insert);
    ASSERT_EQ(sent.front().body.size(), 3u);
    for (const Row& row : sent.front().body)
        EXPECT_FALSE(row.contains("id"));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].name, u"Raum 3"_s);
    // The mirror has to hold exactly the ids of the returned rooms; the 77 set above must not have
    // found its way in.
    std::vector<qint64> ids;
    for (const Room& room : stored)
        ids.push_back(*room.id);
    EXPECT_EQ(world.localRoomIds(), ids);
    EXPECT_EQ(roomWrites, 1);
    EXPECT_TRUE(world.log.contains(u"➕ Adding 3 entities to room..."_s));
    // The duration can be compared literally because nothing moves the test clock during the call,
    // so it comes out as 0.
    EXPECT_TRUE(world.log.contains(u"✅ Successfully added a batch of 3 entities to room in 0ms."_s));
    // Every answered row is remembered, so that its echo is dropped.
    for (const Row& row : world.rowsOf(u"room"_s))
        EXPECT_TRUE(world.entities.echoFilter().isEcho(u"room"_s, row));

    world.log.clear();
    world.controls.clearRequests();
    // An empty list is no error: the call returns an empty list, sends nothing and leaves a single
    // log line.
    EXPECT_TRUE(world.run(world.entities.addAll(std::vector<Room>{})).empty());
    EXPECT_TRUE(world.requestsTo(u"room"_s).empty());
    EXPECT_EQ(world.log.lines(), QStringList{u"Attempted to add an empty list of entities to room. Operation skipped."_s});
}

TEST(UniversalEntityService, OptimisticAddAllShowsPlaceholdersUntilTheBackendAnswered)
{
    struct Case {
        const char* name;
        bool backendFails;
    };
    for (const Case& c : {Case{"success", false}, Case{"backend failure", true}}) {
        SCOPED_TRACE(c.name);
        SyncWorld world;
        // The delay keeps the answer away long enough for the placeholders to be looked at; the
        // local rows are read before the clock moves on.
        world.controls.setAnswerDelay(1s);
        if (c.backendFails)
            world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), roomRequests);
        // Placeholder ids are the negated clock time in milliseconds, counted down by one for each
        // row. With m = 5000 the three rooms get -5000, -5001 and -5002, and sorted upwards the
        // last room stands first. Being negative, they cannot meet the positive ids of the
        // backend.
        const qint64 m = world.clock.nowMicros() / 1000;

        // A QCoro task starts running when it is called, so the placeholders are already stored
        // when control returns here, at the first wait for the backend. The task is kept and
        // finished by world.run below.
        QCoro::Task<std::vector<Room>> adding = world.entities.addAll(threeRooms(world.officeA), AddOptions{.optimistic = true});
        EXPECT_EQ(world.localRoomIds(), (std::vector<qint64>{-m - 2, -m - 1, -m}));

        if (c.backendFails) {
            // The caller gets the backend's error, and the placeholders are gone by then, so no
            // room remains that the backend does not know.
            EXPECT_THROW(world.run(std::move(adding)), BackendError);
            EXPECT_TRUE(world.localRoomIds().empty());
            EXPECT_TRUE(world.log.contains(u"❌ Failed to add a batch of 3 entities to room: kaputt (code: XX000)"_s));
        } else {
            const std::vector<Room> stored = world.run(std::move(adding));
            ASSERT_EQ(stored.size(), 3u);
            // The answered rows take the place of the placeholders: three ids, not six.
            EXPECT_EQ(world.localRoomIds(), (std::vector<qint64>{*stored[0].id, *stored[1].id, *stored[2].id}));
        }
    }
}

TEST(UniversalEntityService, UpdateFieldsSendsOnlyTheGivenColumns)
{
    SyncWorld world;
    const qint64 id = world.seed(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Muster"}, {"office_id", world.officeA}})
                          .front()["id"]
                          .get<qint64>();
    world.controls.clearRequests();

    // Empty fields count as success, because there is nothing to change; only the warning tells
    // that no request was sent.
    EXPECT_TRUE(world.run(world.entities.updateFields<Patient>(id, Row::object())));
    EXPECT_TRUE(world.requestsTo(u"patient"_s).empty());
    EXPECT_EQ(world.log.lines(),
              QStringList{u"⚠️ updateFields called with empty fields for patient (id=%1). Skipping."_s.arg(id)});

    world.log.clear();
    EXPECT_TRUE(world.run(world.entities.updateFields<Patient>(id, Row{{"city", "Berlin"}, {"email", "erika@example.de"}})));
    const TableRequest sent = world.requestsTo(u"patient"_s).back();
    EXPECT_EQ(sent.method, TableMethod::Update);
    // MaybeSingle allows for an answer without a row, the case that id 999 below runs into.
    EXPECT_EQ(sent.returning, Returning::MaybeSingle);
    // The changed columns only, encrypted, with the e-mail's blind index.
    EXPECT_EQ(sent.body.size(), 3u);
    EXPECT_TRUE(rowString(sent.body["city"]).startsWith(u"enc1:"_s));
    EXPECT_TRUE(sent.body.contains("email_hash"));
    const std::vector<Patient> local = lumrik::test::firstValue(world.database.db->patientsDao().observeAllIncludingDeleted());
    ASSERT_EQ(local.size(), 1u);
    // The first name was not part of the update, yet the mirrored patient has it: more than the
    // sent columns is stored. The city is readable here although it was sent encrypted.
    EXPECT_EQ(local.front().city, u"Berlin"_s);
    EXPECT_EQ(local.front().firstName, u"Erika"_s);
    // The line names the two columns the caller gave, not the email_hash that was added on the
    // way.
    EXPECT_EQ(world.log.lines().last(),
              u"✅ Successfully updated fields for entity with id %1 in patient. Fields: city, email"_s.arg(id));
    EXPECT_TRUE(world.entities.echoFilter().isEcho(u"patient"_s, world.rowsOf(u"patient"_s).front()));

    world.log.clear();
    // An id without a row is reported by false and a warning, not by an exception.
    EXPECT_FALSE(world.run(world.entities.updateFields<Patient>(999, Row{{"city", "Bonn"}})));
    EXPECT_EQ(world.log.lines(), QStringList{u"⚠️ updateFields: no row affected for id 999 in patient. Fields: city"_s});

    world.log.clear();
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), RequestMatch{RequestKind::Table, u"patient"_s});
    // A backend error is caught here and turned into false with two log lines. updateFieldsForIds
    // differs: there the error reaches the caller.
    EXPECT_FALSE(world.run(world.entities.updateFields<Patient>(id, Row{{"city", "Bonn"}})));
    EXPECT_EQ(world.log.lines(), (QStringList{u"❌ Failed to update fields for entity with id %1 in patient."_s.arg(id),
                                              u"kaputt (code: XX000)"_s}));
}

TEST(UniversalEntityService, UpdateFieldsForIdsSendsRunsOf200Ids)
{
    SyncWorld world;
    std::vector<qint64> ids;
    // 450 ids do not divide evenly by 200, so the last run is a short one: 200 + 200 + 50.
    for (const Row& row : world.seedRooms(450))
        ids.push_back(row["id"].get<qint64>());
    world.controls.clearRequests();

    // Without ids or without fields the result is 0 rows, and no request goes out.
    EXPECT_EQ(world.run(world.entities.updateFieldsForIds<Room>({}, Row{{"name", "Gleich"}})), 0);
    EXPECT_EQ(world.run(world.entities.updateFieldsForIds<Room>(ids, Row::object())), 0);
    EXPECT_TRUE(world.requestsTo(u"room"_s).empty());

    // The result is the sum over the runs, 200 + 200 + 50, not the count of the last one.
    EXPECT_EQ(world.run(world.entities.updateFieldsForIds<Room>(ids, Row{{"name", "Gleich"}})), 450);
    const std::vector<TableRequest> sent = world.requestsTo(u"room"_s);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(idsOf(sent[0]), std::vector<qint64>(ids.begin(), ids.begin() + 200));
    EXPECT_EQ(idsOf(sent[1]), std::vector<qint64>(ids.begin() + 200, ids.begin() + 400));
    EXPECT_EQ(idsOf(sent[2]), std::vector<qint64>(ids.begin() + 400, ids.end()));
    for (const TableRequest& request : sent)
        EXPECT_EQ(request.body, (Row{{"name", "Gleich"}}));
    const std::vector<Room> local = world.localRooms();
    ASSERT_EQ(local.size(), 450u);
    EXPECT_TRUE(std::all_of(local.begin(), local.end(), [](const Room& room) { return room.name == u"Gleich"_s; }));
    EXPECT_TRUE(world.log.contains(u"✅ updateFieldsForIds: 450/450 rows in room. Fields: name"_s));

    // Only the rows that exist count; a failing request fails the call.
    EXPECT_EQ(world.run(world.entities.updateFieldsForIds<Room>({ids[0], 99999}, Row{{"name", "Einer"}})), 1);
    // Only one of the three runs is made to fail. That is enough for the call to end with the
    // error instead of a partial count.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), roomRequests);
    EXPECT_THROW(world.run(world.entities.updateFieldsForIds<Room>(ids, Row{{"name", "Nie"}})), BackendError);
}

TEST(UniversalEntityService, ReadsServeTheMirrorWithoutBackendCalls)
{
    SyncWorld world;
    const std::vector<Room> stored = world.run(world.entities.addAll(threeRooms(world.officeA)));
    // The removal sends requests of its own, so it has to come before clearRequests for the zero
    // at the end to mean anything.
    ASSERT_TRUE(world.run(world.entities.remove<Room>(*stored[1].id)));
    world.controls.clearRequests();

    std::vector<QString> names;
    for (const Room& room : world.run(world.entities.getAll<Room>()))
        names.push_back(room.name);
    EXPECT_EQ(names, (std::vector<QString>{u"Raum 1"_s, u"Raum 3"_s}));
    EXPECT_EQ(lumrik::test::firstValue(world.entities.observeById<Room>(*stored[2].id))->name, u"Raum 3"_s);
    // For a removed room the live query still delivers a first value, an empty optional, so a
    // listener learns that the room is gone.
    EXPECT_FALSE(lumrik::test::firstValue(world.entities.observeById<Room>(*stored[1].id)).has_value());
    EXPECT_TRUE(world.requestsTo(u"room"_s).empty());
}
