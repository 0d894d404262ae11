// Two devices of one practice, each with its own local database and generic services, signed in as two users
// on one backend (the embedded one, and a PostgreSQL practice server): what one writes reaches the other's
// live list through realtime, and under many interleaved writes to the same rows both mirrors end equal to
// the backend, without duplicates or losses; and editors on both devices changing one patient or prescription
// merge edits of different fields and ask which value to keep for the same field.
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "app/ui/shared/views/dialogs/merging_save.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/sync/sync_world.h"
#include "tests/support/edit_conflict_chooser.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One device with everything it does not share: database, locator, sync markers and live list. The
// member order matters, because `rooms` is initialised by observeRooms(), which already uses the
// database, the locator and the entity service.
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
        // Started in the body, once observeRooms() has registered the room table with the service.
        entities.startSubscription<Room>();
    }

    // Does the registration as well as the observing, since the list has to be opened while the
    // members are still being initialised. It is called once, by the initialiser of `rooms`.
    Stream<std::vector<Room>> observeRooms()
    {
        sync_test::registerDataAccessObjects(locator, database.db);
        registerUniversalEntityTables(entities, locator);
        return entities.observe<Room>();
    }

    // Every local row, soft-deleted ones included: id -> (name, deleted).
    std::map<qint64, std::pair<QString, bool>> mirror()
    {
        // Read from the database and not from the live list, so that deletions can be compared
        // too.
        std::map<qint64, std::pair<QString, bool>> rows;
        for (const Room& room : lumrik::test::firstValue(database.db->roomDao().observeAllIncludingDeleted()))
            rows.emplace(*room.id, std::make_pair(room.name, room.deleted));
        return rows;
    }
};

// Both devices share one backend, clock and scheduler, so a single advance moves both. The backend
// is declared first and outlives the devices, whose clients and services depend on it.
struct TwoDevices {
    explicit TwoDevices(backend_test::BackendKind kind = backend_test::BackendKind::Local) : backend(kind)
    {
        // On the server this reaches only the idle embedded backend and has no effect on the
        // devices.
        backend.controls().setRequestLogLimit(0);
        // Runs what the two constructors left queued before a test makes its first write.
        scheduler.flush();
        // The server's channels join over the network.
        backend.settleRealtime();
        // Start-up lines are dropped last, so the tests see only the log of their own writes. Both
        // devices write into this one log.
        log.clear();
    }

    sync_test::SyncBackend backend;
    FakeClock& clock = backend.clock();
    FakeScheduler& scheduler = backend.scheduler();
    DevLogCapture log;
    Device a{sync_test::unowned<BackendClient>(backend.user()), clock, scheduler};
    // A second user with a client of its own. This device owns its client, while device A only
    // borrows the one the backend holds.
    Device b{backend.signInAnotherUserOfPracticeA(u"carla@praxis-a.de"_s), clock, scheduler};

    template<class T>
    T run(QCoro::Task<T> task)
    {
        return backend.run(std::move(task));
    }

    // The backend's rows: id -> (name, deleted).
    std::map<qint64, std::pair<QString, bool>> remote()
    {
        // Has the same shape as Device::mirror(), so the maps can be compared directly. Without a
        // filter on `deleted`, soft-deleted rooms are in it as well.
        std::map<qint64, std::pair<QString, bool>> rows;
        for (const Row& row : run(backend.service().from(u"room"_s).select().list()))
            rows.emplace(row["id"].get<qint64>(), std::make_pair(rowString(row["name"]), row["deleted"].get<bool>()));
        return rows;
    }
};

std::vector<qint64> idsOf(const std::vector<Room>& rooms)
{
    // Keeps the order and any duplicates of the list; every room must have an id.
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
    // Incoming changes are collected for 300 ms before they are written, so one millisecond
    // earlier device B must still show nothing.
    world.scheduler.advance(299ms);
    // Both are fine here: no emission so far, or one of an empty list.
    EXPECT_TRUE(world.b.rooms.values.empty() || world.b.rooms.values.back().empty());

    // Completes the 300 ms, and the collected change is written.
    world.scheduler.advance(1ms);
    ASSERT_FALSE(world.b.rooms.values.empty());
    EXPECT_EQ(idsOf(world.b.rooms.values.back()), std::vector<qint64>{*added->id});
    EXPECT_TRUE(world.log.contains(u"✅ Subscription: 1 Zeile(n) fuer room gebuendelt geschrieben."_s));
    // Exactly one entry: the echo of its own write did not add the room to A's list a second time.
    EXPECT_EQ(idsOf(world.a.rooms.values.back()), std::vector<qint64>{*added->id});
}

class TwoDevicesOnEitherBackend : public ::testing::TestWithParam<backend_test::BackendKind> {};

// Two instantiations instead of one with two values, so the prefix Local/ or Postgres/ in a test
// filter selects one backend.
INSTANTIATE_TEST_SUITE_P(Local, TwoDevicesOnEitherBackend, ::testing::Values(backend_test::BackendKind::Local));
INSTANTIATE_TEST_SUITE_P(Postgres, TwoDevicesOnEitherBackend, ::testing::Values(backend_test::BackendKind::Postgres));

TEST_P(TwoDevicesOnEitherBackend, ThousandInterleavedWritesLeaveBothMirrorsEqualToTheBackend)
{
    TwoDevices world(GetParam());
    // A fixed seed with plain modulo instead of the library's distributions: the generator's
    // sequence is set by the standard, so a failing run repeats with the same choices on every
    // platform.
    std::mt19937 random(11);
    std::vector<qint64> live; // rooms not deleted
    int ownWrites = 0;
    for (int i = 0; i < 1000; ++i) {
        Device& device = random() % 2 == 0 ? world.a : world.b;
        // With fewer than 10 live rooms the write is forced to be an add, so the later branches
        // have rooms to pick from. Otherwise the draw gives 0 to 2 for an add, 3 to 8 for an
        // update and 9 for a removal, roughly 30, 60 and 10 percent.
        const unsigned kind = live.size() < 10 ? 0 : random() % 10;
        // Each write has its own number in the name, so a mirror left with an older update differs
        // visibly from the backend.
        const QString name = u"Name %1"_s.arg(i);
        if (kind < 3) {
            const std::optional<Room> added =
                world.run(device.entities.add(sync_test::newRoom(name, world.backend.officeA())));
            ASSERT_TRUE(added.has_value()) << i;
            live.push_back(*added->id);
        } else if (kind < 9) {
            // Mostly the same few rows, so that both devices change them within one flush window.
            const qint64 id = live[random() % std::min<std::size_t>(live.size(), 12)];
            // The writing device is drawn independently of the one that added the room, so it may
            // change a room whose arrival is still pending on its side.
            ASSERT_TRUE(world.run(device.entities.update(sync_test::newRoom(name, world.backend.officeA(), id)))) << i;
        } else {
            const std::size_t index = random() % live.size();
            ASSERT_TRUE(world.run(device.entities.remove<Room>(live[index]))) << i;
            // Removed from the list at once, so no later update or removal picks a room that is
            // already deleted.
            live.erase(live.begin() + qsizetype(index));
        }
        ++ownWrites;
        // Steps of 0 to 39 ms are much shorter than the 300 ms of collecting, so changes from many
        // writes are pending together.
        world.scheduler.advance(std::chrono::milliseconds(random() % 40));
    }
    // First the changes must reach the channels, then the clock must pass the 300 ms of
    // collecting. The other way round, a change arriving after the advance would still be waiting
    // when the mirrors are compared.
    world.backend.settleRealtime();
    world.scheduler.advance(1s);

    const auto remote = world.remote();
    EXPECT_EQ(world.a.mirror(), remote);
    EXPECT_EQ(world.b.mirror(), remote);
    // Filled from a map and therefore ascending by id, which is why the listed ids are sorted
    // before the comparison.
    std::vector<qint64> visible;
    for (const auto& [id, row] : remote) {
        if (!row.second)
            visible.push_back(id);
    }
    for (Device* device : {&world.a, &world.b}) {
        // Sorting keeps duplicates, so a room listed twice fails the comparison as surely as a
        // missing one.
        std::vector<qint64> listed = idsOf(device->rooms.values.back());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, visible);
    }
    // Each device recognised the echo of every write of its own, and of nothing else. From the server an echo
    // comes over a connection of its own and may arrive before the write's answer; it is then written again.
    const auto echoes = world.log.lines().filter(u"⏭️ Realtime-Echo der eigenen Aenderung uebersprungen (room id "_s).size();
    // The log holds the echoes of both devices, so their sum is compared with all writes, 1000 at
    // the end. Only the embedded backend allows the exact count.
    if (GetParam() == backend_test::BackendKind::Local) {
        EXPECT_EQ(echoes, ownWrites);
    } else {
        EXPECT_LE(echoes, ownWrites);
    }
}

// Both devices opened the row as `loaded`; A saves its edit first, then B saves its own from the same row.
template<class T>
struct EditRace {
    EditRace(TwoDevices& world, QString table, QString subject)
        : world(world), table(std::move(table)), subject(std::move(subject))
    {
    }

    // Held by reference, so the world must outlive the race.
    TwoDevices& world;
    QString table;
    QString subject;
    QWidget window; // where B is asked
    // Shared by all saves of this race: a test sets the answer beforehand and reads afterwards
    // which questions were asked.
    std::shared_ptr<lumrik::test::EditConflictChooser> chooser = std::make_shared<lumrik::test::EditConflictChooser>();

    // `loaded` is the row as the editor opened it. The save needs it besides `edited` to tell
    // which fields this device changed and which were changed elsewhere in the meantime.
    SaveResult<T> save(Device& device, const T& loaded, T edited)
    {
        return world.run(saveMergingEdits<T>(sync_test::unowned(device.entities), &window,
                                             lumrik::test::EditConflictChooser::asking(chooser), loaded, std::move(edited),
                                             MergingSaveTexts{.subject = subject, .name = u"Anna Muster"_s}));
    }
    T stored(qint64 id)
    {
        // Reads the backend and not a device's database, so the result does not depend on realtime
        // having arrived.
        return T::fromJson(world.run(world.backend.service().from(table).select().eq(u"id"_s, id).single()));
    }
    // A changes one field, B another: both stay, B's save says it merged.
    void differentFields(const T& loaded, const std::function<void(T&)>& editA, const std::function<void(T&)>& editB)
    {
        // Both copies start from the same `loaded`, so B's still has the old value in the field A
        // has just changed. A save that wrote B's whole row would undo A's edit, which the callers
        // rule out by reading the stored row.
        T a = loaded;
        editA(a);
        // Nobody else has changed the row yet, so the first save is a plain one.
        EXPECT_EQ(save(world.a, loaded, a).kind, SaveResult<T>::Kind::saved);
        T b = loaded;
        editB(b);
        const SaveResult<T> merged = save(world.b, loaded, b);
        EXPECT_EQ(merged.kind, SaveResult<T>::Kind::merged);
        EXPECT_TRUE(chooser->questions.empty()) << "nothing to choose";
    }
};

TEST_P(TwoDevicesOnEitherBackend, EditsOfOnePatientOnBothDevicesMergeOrAskWhichValueToKeep)
{
    TwoDevices world(GetParam());
    Patient anna;
    anna.officeId = world.backend.officeA();
    anna.firstName = u"Anna"_s;
    anna.lastName = u"Muster"_s;
    anna.email = u"anna@alt.de"_s;
    const std::optional<Patient> added = world.run(world.a.entities.add(anna));
    // Checks the row and its id, since both are dereferenced right after.
    ASSERT_TRUE(added && added->id);
    const qint64 id = *added->id;
    EditRace<Patient> race(world, u"patient"_s, u"Dieser Patient"_s);

    // A changes the email and B the phone number, so there is no common field and no question.
    race.differentFields(*added, [](Patient& p) { p.email = u"anna@neu.de"_s; }, [](Patient& p) { p.phoneNumber = u"0301"_s; });
    Patient both = race.stored(id);
    EXPECT_EQ(both.email, u"anna@neu.de"_s) << "B did not put the old address back";
    EXPECT_EQ(both.phoneNumber, u"0301"_s);

    struct Case {
        const char* name;
        std::optional<QStringList> answer;
        QString want;
        SaveResult<Patient>::Kind kind;
    };
    // The answer lists the fields in which the other device's value wins. An empty list keeps all
    // of B's values, "city" takes Berlin from A, and no list at all means the dialog was
    // cancelled. Both real choices end as `saved`, only the cancelled one as `conflict`.
    const Case cases[] = {
        {"B keeps its own value", QStringList{}, u"Hamburg"_s, SaveResult<Patient>::Kind::saved},
        {"B takes A's value", QStringList{u"city"_s}, u"Berlin"_s, SaveResult<Patient>::Kind::saved},
        {"B cancels the choice", std::nullopt, u"Berlin"_s, SaveResult<Patient>::Kind::conflict},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The chooser lives across the cases, so old questions would spoil the count of one below.
        race.chooser->questions.clear();
        race.chooser->answer = c.answer;
        const Patient loaded = race.stored(id);
        Patient a = loaded;
        a.city = u"Berlin"_s;
        // A's save must go through first, or B would have nothing to conflict with.
        ASSERT_TRUE(race.save(world.a, loaded, a).isStored());
        Patient b = loaded;
        b.city = u"Hamburg"_s;
        // Only B changes the notes, so they must not appear in the question, yet must share the
        // fate of B's save.
        b.notes = u"Knie"_s;
        EXPECT_EQ(race.save(world.b, loaded, b).kind, c.kind);
        ASSERT_EQ(race.chooser->questions.size(), 1u);
        const EditConflictQuestion& question = race.chooser->questions[0];
        EXPECT_EQ(question.headline, u"Dieser Patient wurde inzwischen auf einem anderen Gerät geändert: Anna Muster"_s);
        ASSERT_EQ(question.fields.size(), 1u) << "only the field both changed";
        // Mine and theirs are seen from B, the device that saves second.
        EXPECT_EQ(question.fields[0].mine, u"Hamburg"_s);
        EXPECT_EQ(question.fields[0].theirs, u"Berlin"_s);
        const Patient stored = race.stored(id);
        EXPECT_EQ(stored.city, c.want);
        EXPECT_EQ(stored.notes, c.answer ? std::optional<QString>(u"Knie"_s) : loaded.notes)
            << "B's other edit is stored with the choice, and not at all when it was cancelled";
        // Back to a row both can start from again.
        const Patient reset = race.stored(id);
        // The next case needs a city that differs from both edits. If Berlin stayed, A's edit
        // would change nothing and no conflict would arise.
        Patient cleared = reset;
        cleared.city = std::nullopt;
        cleared.notes = std::nullopt;
        // A plain update without merging, as no editor is competing for the row at this point.
        world.run(world.a.entities.update(cleared));
    }
}

TEST_P(TwoDevicesOnEitherBackend, EditsOfOnePrescriptionOnBothDevicesMergeOrAskWhichValueToKeep)
{
    TwoDevices world(GetParam());
    // The prescription refers to a patient by id, so the patient is stored first.
    Patient anna;
    anna.officeId = world.backend.officeA();
    anna.firstName = u"Anna"_s;
    anna.lastName = u"Muster"_s;
    const std::optional<Patient> patient = world.run(world.a.entities.add(anna));
    ASSERT_TRUE(patient && patient->id);
    Prescription row;
    row.officeId = world.backend.officeA();
    row.patientId = patient->id;
    row.numberOfAppointments = 6;
    row.diagnosis = u"Lumbago"_s;
    const std::optional<Prescription> added = world.run(world.a.entities.add(row));
    ASSERT_TRUE(added && added->id);
    const qint64 id = *added->id;
    EditRace<Prescription> race(world, u"prescription"_s, u"Dieses Rezept"_s);

    race.differentFields(*added, [](Prescription& p) { p.diagnosis = u"Cervikalsyndrom"_s; },
                         [](Prescription& p) { p.doctor = u"Dr. Weiß"_s; });
    const Prescription both = race.stored(id);
    EXPECT_EQ(both.diagnosis, u"Cervikalsyndrom"_s);
    EXPECT_EQ(both.doctor, u"Dr. Weiß"_s);

    // No reset is needed between the rounds, because the new counts are relative to the loaded
    // one. From 6, A saves 8 and B keeps 10; from 10, A saves 12, B enters 14 and takes the 12.
    for (const bool keepOwn : {true, false}) {
        SCOPED_TRACE(keepOwn ? "B keeps its own count" : "B takes A's count");
        race.chooser->questions.clear();
        // The field is named by its key, number_of_appointments, and not by the C++ member.
        race.chooser->answer = keepOwn ? QStringList{} : QStringList{u"number_of_appointments"_s};
        const Prescription loaded = race.stored(id);
        Prescription a = loaded;
        a.numberOfAppointments = *loaded.numberOfAppointments + 2;
        ASSERT_TRUE(race.save(world.a, loaded, a).isStored());
        // Built from `loaded` and not from A's result, so both devices have changed the same field
        // from the same start.
        Prescription b = loaded;
        b.numberOfAppointments = *loaded.numberOfAppointments + 4;
        EXPECT_TRUE(race.save(world.b, loaded, b).isStored());
        // The count also covers A's save, which must not have asked anything.
        ASSERT_EQ(race.chooser->questions.size(), 1u);
        EXPECT_EQ(race.chooser->questions[0].headline,
                  u"Dieses Rezept wurde inzwischen auf einem anderen Gerät geändert: Anna Muster"_s);
        // Read back from the backend: plus 4 is B's own count, plus 2 the one taken from A.
        EXPECT_EQ(race.stored(id).numberOfAppointments, *loaded.numberOfAppointments + (keepOwn ? 4 : 2));
    }
}
