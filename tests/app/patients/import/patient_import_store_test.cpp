// Storing imported patients against the embedded backend and the encrypted local mirror: batches of 100,
// duplicates within the file and against the practice, the reload afterwards, a failing batch, and the
// service's registration.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/data/di/service_locator.h"
#include "app/data/services/patients/import/patient_import_service.h"
#include "app/data/services/patients/import/patient_import_service_provider.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/patients/import/import_test_printers.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using sync_test::SyncWorld;
using sync_test::unowned;

namespace {

using F = PatientImportField;

// Members are built in the order written and destroyed in reverse, so the service goes first, then
// the key configuration, then the base world it borrows from.
struct ImportWorld : SyncWorld {
    lumrik::test::KeyConfigGuard keys{lumrik::test::kTestMasterKey};
    PatientImportService service{unowned(entities), client, clock};

    // A table of patients "Vorname <i>" "Nachname" born on a day of 1980, and `nameless` rows without a
    // name after them.
    PatientImportBuildResult build(int count, int nameless = 0)
    {
        // The index in the first name keeps the patients distinct, because birth dates repeat: 1 +
        // i % 28 gives day 1 for i = 0, day 28 for i = 27 and day 1 again for i = 28, and each of
        // these days exists in January.
        PatientImportTable table;
        table.headers = {u"Vorname"_s, u"Nachname"_s, u"Geburtsdatum"_s, u"Ort"_s};
        for (int i = 0; i < count; ++i)
            table.rows << QStringList{u"Vorname %1"_s.arg(i), u"Nachname"_s, u"%1.01.1980"_s.arg(1 + i % 28), u"Köln"_s};
        // The city keeps such a row from being blank, so it counts as a patient that cannot be
        // stored instead of vanishing.
        for (int i = 0; i < nameless; ++i)
            table.rows << QStringList{QString(), QString(), QString(), u"Bonn"_s};
        return service.buildPatients({{0, F::firstName}, {1, F::lastName}, {2, F::birthDate}, {3, F::city}}, officeA, table);
    }

    // Takes the build result by value, so a test may pass a temporary or keep its own copy.
    PatientImportResult import(PatientImportBuildResult built) { return run(service.importPatients(std::move(built))); }

    // Rows per insert into "patient", in order.
    std::vector<std::size_t> insertSizes() const
    {
        // Read from the recorded requests, so a batch that was sent but failed is counted too. A
        // body that is a single object stands for one row.
        std::vector<std::size_t> sizes;
        for (const TableRequest& request : requestsTo(u"patient"_s)) {
            if (request.method == TableMethod::Insert)
                sizes.push_back(request.body.is_array() ? request.body.size() : 1);
        }
        return sizes;
    }
    // Counted from log lines, not from requests, so a test that wants a fresh count has to clear
    // the log as well.
    int reloads() const { return int(linesStartingWith(u"⬇️ Loading patient from remote"_s).size()); }
    std::size_t remotePatients() { return rowsOf(u"patient"_s).size(); }
    // Rows marked as deleted are included, so none can hide from the count.
    std::size_t localPatients() { return lumrik::test::firstValue(database.db->patientsDao().observeAllIncludingDeleted()).size(); }
};

} // namespace

TEST(PatientImportStore, DistinctPatientsGoInBatchesOfAHundredThenOneReload)
{
    ImportWorld world;
    const PatientImportResult result = world.import(world.build(250, 3));

    // The first number is the patients stored, the second those left out, here the three rows
    // without a name.
    EXPECT_EQ(result, (PatientImportResult{250, 3}));
    EXPECT_EQ(world.insertSizes(), (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(world.reloads(), 1);
    EXPECT_EQ(world.remotePatients(), 250u);
    EXPECT_EQ(world.localPatients(), 250u);
    // The reload comes after the last insert.
    const std::vector<TableRequest> sent = world.requestsTo(u"patient"_s);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, TableMethod::Select);
    EXPECT_TRUE(world.lastSync(u"patient"_s).has_value());
}

TEST(PatientImportStore, APatientThreeTimesInTheFileIsStoredOnce)
{
    ImportWorld world;
    PatientImportBuildResult built = world.build(200);
    // Rows 2, 50 and 180 of the file (after its header) are the same person, written differently.
    built.patients[1].firstName = u"Anna"_s;
    built.patients[1].lastName = u"Müller"_s;
    built.patients[1].birthDate = DateTime::local(1985, 2, 1);
    // The whole patient is copied only after name and birth date are set, so the three agree in
    // everything but the spelling changed afterwards.
    built.patients[49] = built.patients[1];
    built.patients[49].firstName = u" ANNA "_s;
    built.patients[179] = built.patients[1];
    built.patients[179].lastName = u"müller"_s;

    EXPECT_EQ(world.import(built), (PatientImportResult{198, 2}));
    // The list is cut into hundreds before duplicates are dropped: indexes 0 to 99 lose number 49
    // and 100 to 199 lose number 179. Dropping them first would give 100 and 98. The second batch
    // also shows that people seen in an earlier batch are remembered.
    EXPECT_EQ(world.insertSizes(), (std::vector<std::size_t>{99, 99}));
    EXPECT_EQ(world.remotePatients(), 198u);
}

TEST(PatientImportStore, ImportingTheSameFileAgainStoresNothing)
{
    ImportWorld world;
    ASSERT_EQ(world.import(world.build(120, 2)), (PatientImportResult{120, 2}));
    // Requests and log are both emptied, since the checks below use both and must see the second
    // run alone.
    world.controls.clearRequests();
    world.log.clear();

    // 122 is the 120 patients already stored plus the 2 nameless rows.
    EXPECT_EQ(world.import(world.build(120, 2)), (PatientImportResult{0, 122}));
    EXPECT_TRUE(world.requestsTo(u"patient"_s).empty()); // no insert, no reload
    EXPECT_EQ(world.reloads(), 0);
    EXPECT_EQ(world.remotePatients(), 120u);
}

TEST(PatientImportStore, PatientsOfThePracticeAreNotStoredAgain)
{
    ImportWorld world;
    auto existing = [&world](const char* first, const char* last, std::optional<DateTime> birth) {
        Patient patient;
        patient.officeId = world.officeA;
        patient.firstName = QString::fromUtf8(first);
        patient.lastName = QString::fromUtf8(last);
        patient.birthDate = birth;
        Row row = patient.toJson();
        row.erase("id");
        return row;
    };
    Row rows = Row::array();
    rows.push_back(existing("  anna ", "MÜLLER  ", DateTime::local(1985, 2, 1)));
    rows.push_back(existing("Ben", "Roth", std::nullopt));
    rows.push_back(existing("Clara", "Stein", DateTime::local(1990, 5, 5)));
    world.seed(u"patient"_s, std::move(rows));
    // The import finds known patients without asking the backend's patient table, so the seeded
    // rows must be loaded into the local mirror first.
    ASSERT_TRUE(world.run(world.entities.initialLoadFromRemote<Patient>()));
    world.controls.clearRequests();

    PatientImportTable table;
    // No headers are set, because the fields are assigned by column index below.
    table.rows = {
        {u"Anna"_s, u"Müller"_s, u"01.02.1985"_s}, // names differ only in case and blanks: the same
        {u"Ben"_s, u"Roth"_s, QString()},           // both without a birth date: the same
        {u"Clara"_s, u"Stein"_s, u"06.05.1990"_s},  // another birth date: another person
        {u"Dora"_s, u"Roth"_s, QString()},
    };
    const PatientImportBuildResult built =
        world.service.buildPatients({{0, F::firstName}, {1, F::lastName}, {2, F::birthDate}}, world.officeA, table);

    // Clara and Dora are stored, Anna and Ben are left out; with the three seeded rows that makes
    // five.
    EXPECT_EQ(world.import(built), (PatientImportResult{2, 2}));
    EXPECT_EQ(world.insertSizes(), std::vector<std::size_t>{2});
    EXPECT_EQ(world.remotePatients(), 5u);
}

TEST(PatientImportStore, AFailingBatchEndsTheRunAndKeepsTheStoredBatches)
{
    ImportWorld world;
    // Every answer takes a second, so that the failure can be armed between the second and third insert.
    world.controls.setAnswerDelay(1s);
    // Started but not awaited, so the loop below can step in while it runs. The outcome keeps an
    // exception until take() is called.
    QCoro::Task<Outcome<PatientImportResult>> running =
        outcomeOf(world.service.importPatients(world.build(250)));
    bool armed = false;
    // The step limit, 1000 seconds of scheduler time, ends the loop if the import never finishes.
    for (int step = 0; step < 10'000 && !running.isReady(); ++step) {
        lumrik::test::drainEvents();
        // Once the second insert is on record, the next request to the table is the third insert,
        // and that one is made to fail. The flag keeps the failure from being armed twice.
        if (!armed && world.insertSizes().size() == 2) {
            world.controls.failNext(1, BackendError(u"Speicher voll"_s, u"53100"_s), {RequestKind::Table, u"patient"_s});
            armed = true;
        }
        world.scheduler.advance(100ms);
    }
    ASSERT_TRUE(running.isReady());
    world.controls.setAnswerDelay(0ms);

    Outcome<PatientImportResult> outcome = QCoro::waitFor(std::move(running));
    try {
        // Throws the stored exception again; one of another type than BackendError leaves the test
        // body and fails it.
        outcome.take();
        ADD_FAILURE() << "the import succeeded";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code, u"53100"_s);
    }
    // The third batch was sent but not stored. The mirror also holds 200 although no reload ran,
    // so each stored batch reaches it without one.
    EXPECT_EQ(world.insertSizes(), (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(world.remotePatients(), 200u);
    EXPECT_EQ(world.localPatients(), 200u);
    EXPECT_EQ(world.reloads(), 0);
}

TEST(PatientImportStore, RegisteredLazilyWithTheLocatorsServices)
{
    ImportWorld world;
    // The entity service has to be in the locator before the import service is first fetched,
    // since it is built from what the locator holds.
    world.locator.registerSingleton<UniversalEntityService>(unowned(world.entities));
    providePatientImportService(world.locator, world.clock);

    PatientImportService& service = world.locator.get<PatientImportService>();
    EXPECT_EQ(&service, &world.locator.get<PatientImportService>());
    // Built on the locator's backend client: the matcher request reaches the embedded backend.
    EXPECT_EQ(world.run(service.requestAiMapping({u"Vorname"_s})), std::nullopt);
    EXPECT_EQ(world.controls.requests().back().target, u"map_patient_import_columns"_s);
}
