// Reads and writes of the generic table service against the embedded backend and the encrypted mirror:
// what is sent, what the mirror holds afterwards, what each operation answers, and its log lines.
#include <gtest/gtest.h>

#include "app/data/entities/appointment.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/therapist_absence.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using sync_test::newRoom;
using sync_test::SyncWorld;

namespace {

// These matchers are handed to failNext, so that an injected failure hits a table request to the
// table under test.
const RequestMatch roomRequests{RequestKind::Table, u"room"_s};
const RequestMatch appointmentRequests{RequestKind::Table, u"appointment"_s};

// Practice A with a patient and a therapist, so that appointments can be booked.
struct PracticeWorld : SyncWorld {
    qint64 patientId = 0;
    qint64 therapistId = 0;

    PracticeWorld()
    {
        // The ids are taken from the rows the backend answers, so the tests need not assume
        // particular values.
        patientId = seed(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Muster"}, {"office_id", officeA}})
                        .front()["id"]
                        .get<qint64>();
        therapistId = seed(u"therapist"_s, Row{{"first_name", "Tom"}, {"last_name", "Kraft"}, {"office_id", officeA}})
                          .front()["id"]
                          .get<qint64>();
        // Seeding sends requests of its own; without clearing them, request counts in the tests
        // would include the setup.
        controls.clearRequests();
    }

    // Builds a half-hour appointment without an id, so appointment(9) runs from 9:00 to 9:30 UTC.
    // Tests rely on the missing id to provoke ArgumentError on updates.
    Appointment appointment(int hour) const
    {
        Appointment appointment;
        appointment.officeId = officeA;
        appointment.patientId = patientId;
        appointment.therapistId = therapistId;
        appointment.start = DateTime::utc(2024, 5, 6, hour);
        appointment.end = DateTime::utc(2024, 5, 6, hour, 30);
        return appointment;
    }

    // `count` appointments created on the backend, read back as entities.
    std::vector<Appointment> seedAppointments(int count)
    {
        Row rows = Row::array();
        for (int i = 0; i < count; ++i) {
            // Each appointment gets its own hour: a count of 5 gives starts from 8:00 to 12:00.
            Row row = appointment(8 + i).toJson();
            // Without the id key the backend numbers the rows itself; the ids come back with the
            // answered rows below.
            row.erase("id");
            rows.push_back(std::move(row));
        }
        std::vector<Appointment> seeded;
        for (const Row& row : seed(u"appointment"_s, std::move(rows)))
            seeded.push_back(Appointment::fromJson(row));
        // The rows now exist on the backend only. The mirror stays empty until a write stores
        // something, which the tests use to tell which rows were mirrored.
        controls.clearRequests();
        return seeded;
    }

    // Includes rows marked deleted, so a count taken from this covers all that the mirror holds.
    std::vector<Appointment> localAppointments()
    {
        return lumrik::test::firstValue(database.db->appointmentDao().observeAllIncludingDeleted());
    }
};

} // namespace

TEST(UniversalWrites, AddSendsNoIdAndMirrorsTheAnsweredRow)
{
    SyncWorld world;
    Room room = newRoom(u"Raum 1"_s, world.officeA);
    room.id = 4711; // ignored: the backend assigns the id

    const std::optional<Room> stored = world.run(world.entities.add(room));

    const std::vector<Row> remote = world.rowsOf(u"room"_s);
    ASSERT_EQ(remote.size(), 1u);
    const qint64 backendId = remote.front()["id"].get<qint64>();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->id, backendId);
    EXPECT_NE(backendId, 4711);

    const std::vector<TableRequest> sent = world.requestsTo(u"room"_s);
    // One request does both jobs: the insert asks for the single stored row back, so no second
    // read is needed to learn the id.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().method, TableMethod::Insert);
    EXPECT_FALSE(sent.front().body.contains("id"));
    EXPECT_EQ(sent.front().body["name"], "Raum 1");
    EXPECT_EQ(sent.front().returning, Returning::Single);

    EXPECT_EQ(world.localRoomIds(), (std::vector<qint64>{backendId}));
    EXPECT_EQ(world.log.lines(), (QStringList{u"➕ Adding entity to room..."_s,
                                              u"✅ Successfully added entity to room, id: %1."_s.arg(backendId)}));
    // The stored row is remembered, so that its realtime echo is recognised once.
    EXPECT_TRUE(world.entities.echoFilter().isEcho(u"room"_s, remote.front()));
    // The first check used up the remembered row. A second identical event therefore counts as a
    // foreign change, which is why the order of these two lines matters.
    EXPECT_FALSE(world.entities.echoFilter().isEcho(u"room"_s, remote.front()));
}

TEST(UniversalWrites, OptimisticAddShowsAPlaceholderUntilTheBackendAnswered)
{
    struct Case {
        const char* name;
        bool backendFails;
    };
    for (const Case& c : {Case{"success", false}, Case{"backend failure", true}}) {
        SCOPED_TRACE(c.name);
        SyncWorld world;
        // Holds the answer back, so that the state between sending and answering can be observed.
        world.controls.setAnswerDelay(1s);
        if (c.backendFails)
            world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), roomRequests);
        // The placeholder id is the negated clock time in milliseconds: 5,000,000 microseconds
        // would give -5000. Being negative, it can't clash with the positive ids of the backend.
        // It is computed before the call and matches only while the world's clock stands still in
        // between.
        const qint64 placeholderId = -(world.clock.nowMicros() / 1000);

        // A QCoro task starts running at once and stops at its first suspension, so the
        // placeholder is already in the mirror before world.run drives the task to its end.
        QCoro::Task<std::optional<Room>> adding =
            world.entities.add(newRoom(u"Raum 1"_s, world.officeA), AddOptions{.optimistic = true});
        EXPECT_EQ(world.localRoomIds(), (std::vector<qint64>{placeholderId}));

        std::optional<Room> stored; // a failed insert answers nothing and throws nothing
        ASSERT_NO_THROW(stored = world.run(std::move(adding)));
        if (c.backendFails) {
            EXPECT_FALSE(stored.has_value());
            // The placeholder is taken back on failure, otherwise a room the backend never
            // accepted would stay visible.
            EXPECT_TRUE(world.localRoomIds().empty());
            EXPECT_TRUE(world.log.contains(u"❌ Failed to add entity to room: kaputt (code: XX000)"_s));
        } else {
            ASSERT_TRUE(stored.has_value());
            EXPECT_GT(stored->id.value_or(0), 0);
            // Exactly one id remains: the stored row replaces the placeholder and does not join
            // it.
            EXPECT_EQ(world.localRoomIds(), (std::vector<qint64>{*stored->id}));
        }
    }
}

TEST(UniversalWrites, UpdateOfARowGoneOnTheBackend)
{
    PracticeWorld world;
    std::vector<Appointment> seeded = world.seedAppointments(5);
    // The literal ids 5 and 4 below depend on the backend numbering from 1, so this is checked
    // first.
    ASSERT_EQ(seeded[4].id, 5);
    // Deletes through the backend client directly, past the entity service, as another device
    // would.
    world.run(world.service.from(u"appointment"_s).deleteRows().eq(u"id"_s, 5).execute());

    // Zero affected rows is no error for update: it answers false and logs a warning.
    // updateOrThrow turns the same situation into a StateError below.
    EXPECT_FALSE(world.run(world.entities.update(seeded[4])));
    EXPECT_TRUE(world.log.contains(u"⚠️ update: no row affected for id 5 in appointment."_s));

    try {
        world.run(world.entities.updateOrThrow(seeded[4]));
        FAIL() << "updateOrThrow must fail";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(),
                  u"update betraf keine Zeile: appointment#5 existiert remote nicht (mehr) oder ist nicht sichtbar."_s);
    }

    // An existing row: the whole row is sent, the answered row mirrored (decrypted again when read).
    seeded[3].note = u"Bitte Handtuch mitbringen"_s;
    EXPECT_TRUE(world.run(world.entities.update(seeded[3])));
    // The two failed attempts were recorded as well, so the latest request is the one to look at.
    const TableRequest sent = world.requestsTo(u"appointment"_s).back();
    EXPECT_EQ(sent.method, TableMethod::Update);
    EXPECT_EQ(sent.body["id"], 4);
    EXPECT_EQ(sent.body.size(), seeded[3].toJson().size());
    const std::vector<Appointment> local = world.localAppointments();
    // Only appointment 4 is mirrored: seeding left the mirror empty, and the updates of the
    // missing row 5 stored nothing.
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local.front().note, u"Bitte Handtuch mitbringen"_s);
    EXPECT_TRUE(world.log.contains(u"✅ Successfully updated entity with id 4 in appointment."_s));

    // A missing id is a caller's mistake, so even the variant that otherwise answers false throws
    // here.
    EXPECT_THROW(world.run(world.entities.update(world.appointment(9))), ArgumentError);
    EXPECT_THROW(world.run(world.entities.updateOrThrow(world.appointment(9))), ArgumentError);
}

TEST(UniversalWrites, UpdateOrThrowPassesBackendErrorsOn)
{
    PracticeWorld world;
    const std::vector<Appointment> seeded = world.seedAppointments(1);
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), appointmentRequests);
    try {
        world.run(world.entities.updateOrThrow(seeded[0]));
        FAIL() << "updateOrThrow must fail";
    } catch (const BackendError& error) {
        // The original error type and code must survive, so that callers can tell a backend
        // failure from the StateError for a missing row.
        EXPECT_EQ(error.code, u"XX000"_s);
    }
}

TEST(UniversalWrites, UpdateAllStoresWhatSucceeded)
{
    PracticeWorld world;
    // An empty list counts as success and sends nothing.
    EXPECT_TRUE(world.run(world.entities.updateAll(std::vector<Appointment>{})));
    EXPECT_TRUE(world.requestsTo(u"appointment"_s).empty());

    std::vector<Appointment> seeded = world.seedAppointments(3);
    for (Appointment& appointment : seeded)
        appointment.note = u"verschoben"_s;
    // Rows are sent one by one in list order, so the single failure hits the first one, id 1.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), appointmentRequests);

    // One failed row makes the overall answer false, yet the rows after it are still sent and
    // stored. Of 3 requests 1 fails, which leaves 2 appointments in the mirror.
    EXPECT_FALSE(world.run(world.entities.updateAll(seeded)));

    EXPECT_EQ(world.requestsTo(u"appointment"_s).size(), 3u);
    const std::vector<Appointment> local = world.localAppointments();
    ASSERT_EQ(local.size(), 2u);
    for (const Appointment& appointment : local) {
        EXPECT_NE(appointment.id, seeded[0].id);
        EXPECT_EQ(appointment.note, u"verschoben"_s);
    }
    // A failure is logged twice, once for the row with its cause and once as a summary for the
    // whole call.
    EXPECT_EQ(world.linesStartingWith(u"❌"_s),
              (QStringList{u"❌ Failed to update entity with id 1 in appointment: kaputt (code: XX000)"_s,
                           u"❌ updateAll: 1 of 3 rows failed in appointment."_s}));

    world.log.clear();
    EXPECT_TRUE(world.run(world.entities.updateAll(std::vector<Appointment>{seeded[1], seeded[2]})));
    EXPECT_TRUE(world.log.contains(u"✅ Successfully updated 2 entities in appointment."_s));

    // One row without an id is enough to make the whole call throw, although the other two have
    // theirs.
    seeded[2].id.reset();
    EXPECT_THROW(world.run(world.entities.updateAll(seeded)), ArgumentError);
}

TEST(UniversalWrites, DeleteKeepsTheLocalRowMarkedDeleted)
{
    SyncWorld world;
    const std::optional<Room> room = world.run(world.entities.add(newRoom(u"Raum 1"_s, world.officeA)));
    ASSERT_TRUE(room.has_value());
    const qint64 id = *room->id;
    // Both streams are opened before the deletion, so the test also shows that streams already in
    // use follow it.
    const Stream<std::vector<Room>> live = world.entities.observe<Room>();
    const Stream<std::vector<Room>> liveWithDeleted = world.entities.observeAllIncludingDeleted<Room>();
    world.log.clear();

    EXPECT_TRUE(world.run(world.entities.remove<Room>(id)));
    // Lets pending change notifications reach the streams; reading earlier could still give the
    // old list.
    lumrik::test::drainEvents();

    EXPECT_TRUE(lumrik::test::firstValue(live).empty());
    const std::vector<Room> withDeleted = lumrik::test::firstValue(liveWithDeleted);
    ASSERT_EQ(withDeleted.size(), 1u);
    EXPECT_EQ(withDeleted.front().id, id);
    EXPECT_TRUE(withDeleted.front().deleted);
    // The backend row is kept too and only carries the flag.
    EXPECT_EQ(world.rowsOf(u"room"_s).front()["deleted"], true);
    EXPECT_EQ(world.log.lines(),
              (QStringList{u"🗑️ Marking room id=%1 as deleted..."_s.arg(id),
                           u"✅ Successfully marked entity with id %1 as deleted in room."_s.arg(id)}));

    // An unknown id answers false with a warning, and a backend error answers false with an error
    // line; remove throws in neither case, so only the log tells them apart.
    EXPECT_FALSE(world.run(world.entities.remove<Room>(99)));
    EXPECT_TRUE(world.log.contains(u"⚠️ delete: no row affected for id 99 in room."_s));
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), roomRequests);
    EXPECT_FALSE(world.run(world.entities.remove<Room>(id)));
    EXPECT_TRUE(world.log.contains(u"❌ Failed to delete entity with id %1 in room: kaputt (code: XX000)"_s.arg(id)));
}

TEST(UniversalWrites, ObserveSharesOneStreamThatReplaysTheLatestList)
{
    SyncWorld world;
    const Stream<std::vector<Room>> first = world.entities.observe<Room>();
    // Equality here means the same shared stream. There is one per type and variant, so the list
    // with deleted rows has its own.
    EXPECT_TRUE(first == world.entities.observe<Room>());
    EXPECT_FALSE(first == world.entities.observeAllIncludingDeleted<Room>());
    EXPECT_TRUE(world.entities.observeAllIncludingDeleted<Room>() == world.entities.observeAllIncludingDeleted<Room>());

    // Writes through the data access object, past the service, and the shared stream still has to
    // pick the rows up.
    RoomDao& rooms = world.database.db->roomDao();
    for (qint64 id : {1, 2}) {
        Room room = newRoom(u"Raum"_s, world.officeA);
        room.id = id;
        lumrik::test::awaitTask(rooms.insertOrUpdate(room));
        lumrik::test::drainEvents(); // the stream stays live without listeners of its own
    }

    lumrik::test::Emissions<std::vector<Room>> late(world.entities.observe<Room>());
    lumrik::test::drainEvents();
    // A late listener gets exactly one emission, the latest list with both rooms, and not the
    // intermediate list that held one.
    ASSERT_EQ(late.values.size(), 1u);
    EXPECT_EQ(late.values.front().size(), 2u);
}

TEST(UniversalWrites, ForeignKeyViolationReloadsTheReferencedTableWhereItIsServed)
{
    PracticeWorld world;
    // A stale local patient the backend no longer has, and a marker that would make the next load incremental.
    Patient stale = Patient::fromJson(Row{{"id", 999}, {"first_name", "Alt"}, {"last_name", "Patient"}, {"office_id", 1}});
    lumrik::test::awaitTask(world.database.db->patientsDao().insertOrUpdate(stale));
    world.run(world.syncState->setLastSync(u"patient"_s, DateTime::utc(2024, 1, 1)));

    Appointment orphan = world.appointment(8);
    // No patient has this id, so the backend refuses the insert with a foreign key violation. add
    // answers nothing instead of throwing, and repairs the patient cache on the way.
    orphan.patientId = 4242;
    EXPECT_FALSE(world.run(world.entities.add(orphan)).has_value());

    EXPECT_TRUE(world.log.contains(u"🩹 FK-Verletzung auf \"patient\" — lokalen Cache voll neu laden."_s));
    const std::vector<TableRequest> patientRequests = world.requestsTo(u"patient"_s);
    ASSERT_EQ(patientRequests.size(), 1u);
    EXPECT_TRUE(patientRequests.front().filters.empty()); // a full load
    const std::vector<Patient> local =
        lumrik::test::firstValue(world.database.db->patientsDao().observeAllIncludingDeleted());
    // The full load also removes what the backend lacks: stale patient 999 is gone and the seeded
    // patient is there. An incremental load from the 2024 marker would have had no reason to drop
    // 999.
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local.front().id, world.patientId);
    const std::optional<DateTime> marker = world.lastSync(u"patient"_s);
    ASSERT_TRUE(marker.has_value());
    // The marker ends at the updated_at of the loaded row, not at the local time of loading, so
    // the next load continues from the backend's own clock.
    EXPECT_EQ(*marker, DateTime::parse(rowString(world.rowsOf(u"patient"_s).front()["updated_at"])).toUtc());

    // The child service does not serve "therapist": only the warning.
    world.log.clear();
    world.controls.clearRequests();
    // Set to a known value, so that the last check can show that the marker was left alone.
    world.run(world.syncState->setLastSync(u"therapist"_s, DateTime::utc(2024, 1, 1)));
    TherapistAbsence absence;
    absence.therapistId = 4242;
    absence.officeId = world.officeA;
    absence.reason = u"Urlaub"_s;
    EXPECT_FALSE(world.run(world.children.add(absence)).has_value());
    EXPECT_TRUE(world.log.contains(u"⚠️ FK-Verletzung auf \"therapist\" — Tabelle hier nicht registriert, kein Repair."_s));
    EXPECT_TRUE(world.requestsTo(u"therapist"_s).empty());
    // Resetting the marker without reloading would be pointless here, so a table that this service
    // does not serve keeps its sync state.
    EXPECT_EQ(world.lastSync(u"therapist"_s), DateTime::utc(2024, 1, 1));
}

TEST(UniversalWrites, ForeignKeyViolationTableNamesTheReferencedTable)
{
    struct Case {
        const char* name;
        // An exception_ptr lets backend errors and other exception types share one list, and it is
        // also what the function takes.
        std::exception_ptr error;
        // No value means that no referenced table could be determined.
        std::optional<QString> want;
    };
    const QString message = u"insert or update on table \"appointment\" violates foreign key constraint \"%1\""_s;
    // Details win over the constraint name. Without them the table is the part between the first
    // matching prefix and _id_fkey: appointment_patient_id_fkey gives patient. With
    // appointment_treatment_appointment_id_fkey the match starts at the leftmost place and gives
    // treatment_appointment, so a name with several underscores need not yield a real table. Any
    // code other than 23503 gives nothing, even if the details name a table.
    const Case cases[] = {
        {"details name the table",
         std::make_exception_ptr(BackendError(message.arg(u"x_fkey"_s), u"23503"_s,
                                              u"Key (patient_id)=(9) is not present in table \"patient\"."_s)),
         u"patient"_s},
        {"constraint name, no details",
         std::make_exception_ptr(BackendError(message.arg(u"appointment_patient_id_fkey"_s), u"23503"_s)), u"patient"_s},
        {"leftmost match of the constraint name",
         std::make_exception_ptr(BackendError(message.arg(u"appointment_treatment_appointment_id_fkey"_s), u"23503"_s)),
         u"treatment_appointment"_s},
        {"nothing to read", std::make_exception_ptr(BackendError(u"violates a foreign key"_s, u"23503"_s)), std::nullopt},
        {"another code",
         std::make_exception_ptr(BackendError(message.arg(u"appointment_patient_id_fkey"_s), u"23505"_s,
                                              u"table \"patient\""_s)),
         std::nullopt},
        {"not a backend error", std::make_exception_ptr(StateError(u"table \"patient\""_s)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foreignKeyViolationTable(c.error), c.want);
    }
}
