/*
 * The tests drive the statutory billing service against a simulated backend and its local mirror.
 * Rows are seeded in the backend, loadBillingTables brings them into the mirror, computeBillable
 * lists the prescriptions that can be billed, and createRun turns a group of them into a stored
 * run with its CSV file. From then on the run's status decides whether its prescriptions are
 * billable again. Seeding therefore has to come before loading, and loading before computing.
 * Failed requests and moved clocks show what is stored, in what order runs are listed, and what is
 * sent.
 */
#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include <QStringList>
#include <gtest/gtest.h>

#include "app/data/billing/gkv/gkv_billing_service.h"
#include "tests/app/billing/gkv_world.h"

using namespace Qt::StringLiterals;
using gkv_test::GkvWorld;

namespace {

// Three complete prescriptions of one patient with one KG appointment each (2000 cents, tariff 2100), the
// second without LANR, so that it is listed but not ready.
struct RunWorld : GkvWorld {
    // Members are initialised in the order they are declared, after the base class has set up the
    // world. The prescriptions need the patient's id, so they have to stay below it.
    qint64 patient = seedPatient();
    qint64 therapist = seedTherapist();
    qint64 kg = seedTreatment("Krankengymnastik", "X0501", 2000);
    qint64 first = seedPrescription(patient);
    qint64 blocked = seedPrescription(patient, 1, Row{{"doctor_lanr", nullptr}});
    qint64 third = seedPrescription(patient);

    RunWorld()
    {
        seed(u"health_insurer"_s, Row{{"office_id", officeA}, {"name", "AOK Bayern"}, {"ik", "108310400"}});
        // The tariff differs from the treatment's own price of 2000, so a unit price of 2100 in a
        // result proves that the tariff was used.
        seed(u"gkv_tariff"_s, Row{{"office_id", officeA}, {"position_number", "X0501"}, {"price_cents", 2100}});
        for (const qint64 prescription : {first, blocked, third})
            seedAppointment(therapist, patient, prescription, "2025-03-10T09:00:00", {kg});
    }

    static std::vector<qint64> idsOf(const std::vector<GkvBillablePrescription>& billable)
    {
        std::vector<qint64> ids;
        for (const GkvBillablePrescription& entry : billable)
            ids.push_back(entry.prescription.id.value_or(0));
        // Sorting makes the comparison independent of the order in which the service lists
        // prescriptions. A missing id has become 0 by now and shows up as an unexpected entry.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

} // namespace

// The mirror's rows as the pure computation sees them; runs that were not rejected keep their prescriptions
// out, entries that are no id are dropped.
TEST(GkvBillingServiceRead, ComputesFromTheMirrorWithoutBilledPrescriptions)
{
    RunWorld world;
    // The first prescription is in a rejected run and stays billable, while the blocked one is in
    // a submitted run and drops out. The entry "abc" beside it must not disturb this.
    world.seedRun("rejected", Row::array({QString::number(world.first).toStdString()}));
    world.seedRun("submitted", Row::array({"abc", QString::number(world.blocked).toStdString()}));
    world.loadBillingTables();

    const std::vector<GkvBillablePrescription> billable = world.run(world.billing.computeBillable());
    // The blocked prescription is missing because of its submitted run, not because of its
    // doctor's number: being not ready does not take an entry off the list.
    EXPECT_EQ(RunWorld::idsOf(billable), (std::vector<qint64>{world.first, world.third}));
    for (const GkvBillablePrescription& entry : billable) {
        EXPECT_EQ(entry.insurerIk, std::optional<QString>(u"108310400"_s));
        ASSERT_EQ(entry.positions.size(), 1u);
        EXPECT_EQ(entry.positions[0].unitPriceCents, 2100);
        EXPECT_TRUE(entry.isReady());
        ASSERT_TRUE(entry.patient.has_value());
        EXPECT_EQ(entry.patient->insuranceNumber, std::optional<QString>(u"A123456789"_s));
    }

    // The submitted run rejected: its prescription is billable again.
    const std::vector<GkvBillingRun> runs = world.run(world.billing.loadRuns());
    for (const GkvBillingRun& run : runs) {
        if (run.status == u"submitted"_s)
            world.run(world.billing.updateRunStatus(run, u"rejected"_s));
    }
    // Both runs are rejected now, so nothing holds a prescription back and all three are listed.
    EXPECT_EQ(RunWorld::idsOf(world.run(world.billing.computeBillable())),
              (std::vector<qint64>{world.first, world.blocked, world.third}));
}

TEST(GkvBillingServiceRuns, CreateStoresTheReadyPrescriptionsWithTheirFile)
{
    RunWorld world;
    world.setPracticeIk("123456789");
    world.loadBillingTables();
    const std::vector<GkvBillablePrescription> group = world.run(world.billing.computeBillable());
    // All three go into createRun, including the one that is not ready; the service has to leave
    // that one out itself.
    ASSERT_EQ(group.size(), 3u);

    const std::optional<GkvBillingService::CreatedRun> created = world.run(world.billing.createRun(group));
    ASSERT_TRUE(created.has_value());
    const GkvBillingRun& run = created->run;
    ASSERT_TRUE(run.id.has_value());
    std::vector<qint64> listed;
    for (const QString& id : run.prescriptionIds)
        listed.push_back(id.toLongLong());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<qint64>{world.first, world.third}));
    // Two ready prescriptions at the tariff price: 2 * 2100. The blocked one adds nothing.
    EXPECT_EQ(run.totalCents, 4200);
    // Each prescription brings 1210 cents: 10 percent of 2100, which is 210, plus the statutory 10
    // euros per prescription.
    EXPECT_EQ(run.coPaymentCents, 2 * 1210);
    EXPECT_EQ(run.status, u"created"_s);
    EXPECT_EQ(run.insurerName, u"AOK Bayern"_s);
    EXPECT_EQ(run.insurerIk, std::optional<QString>(u"108310400"_s));
    EXPECT_EQ(run.officeId, world.officeA);
    EXPECT_EQ(run.createdAt, DateTime::local(2025, 6, 2, 12));

    // The file holds exactly the two ready prescriptions' lines, with the practice IK.
    const QStringList lines = created->csv.split(u"\r\n"_s);
    // A heading line and two entries. The file has no line end after its last line, or the split
    // would give a fourth, empty element.
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines.mid(1)) {
        EXPECT_TRUE(line.startsWith(u"123456789;108310400;AOK Bayern;"_s)) << line.toStdString();
        // The fourth column holds the prescription's id.
        EXPECT_NE(line.split(u';')[3], QString::number(world.blocked));
    }

    // Stored in the backend and the mirror.
    const std::vector<Row> rows = world.rowsOf(u"gkv_billing_run"_s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["total_cents"], 4200);
    EXPECT_EQ(world.run(world.entities.getAll<GkvBillingRun>()).size(), 1u);
    // The run's prescriptions are billed now.
    EXPECT_EQ(RunWorld::idsOf(world.run(world.billing.computeBillable())), (std::vector<qint64>{world.blocked}));

    // Rebuilt from the current rows: the same file; entries that are no id are ignored.
    GkvBillingRun withJunk = run;
    // The stored ids are texts, so an entry that is no number is possible. Putting it first shows
    // that the entries after it are still read.
    withJunk.prescriptionIds.prepend(u"abc"_s);
    EXPECT_EQ(world.run(world.billing.rebuildCsv(withJunk)), created->csv);
}

TEST(GkvBillingServiceRuns, NothingStoredWithoutReadyPrescriptionsOrWhenTheBackendRefuses)
{
    RunWorld world;
    world.loadBillingTables();
    const std::vector<GkvBillablePrescription> all = world.run(world.billing.computeBillable());
    std::vector<GkvBillablePrescription> blocked;
    std::copy_if(all.begin(), all.end(), std::back_inserter(blocked),
                 [](const GkvBillablePrescription& entry) { return !entry.isReady(); });
    // Makes sure that the group really holds something; otherwise the first call below would
    // merely repeat the one with an empty list.
    ASSERT_EQ(blocked.size(), 1u);

    // Forgets the requests made so far, so that the check for "nothing sent" sees only those of
    // the two calls below.
    world.controls.clearRequests();
    EXPECT_FALSE(world.run(world.billing.createRun(blocked)).has_value());
    EXPECT_FALSE(world.run(world.billing.createRun({})).has_value());
    EXPECT_TRUE(world.requestsTo(u"gkv_billing_run"_s).empty()) << "nothing sent";

    // Only the next request to this table fails. The group now contains ready prescriptions, so
    // the missing result can come only from the refusal, which createRun reports as no value
    // instead of an exception.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"gkv_billing_run"_s});
    EXPECT_FALSE(world.run(world.billing.createRun(all)).has_value());
    EXPECT_TRUE(world.rowsOf(u"gkv_billing_run"_s).empty());
    // The mirror has to stay empty too; a run kept only locally would take its prescriptions off
    // the billable list although the backend has no record of it.
    EXPECT_TRUE(world.run(world.entities.getAll<GkvBillingRun>()).empty());
}

TEST(GkvBillingServiceRuns, ListedNewestFirstAndOnlyTheStatusWritten)
{
    RunWorld world;
    world.loadBillingTables();
    std::vector<GkvBillablePrescription> all = world.run(world.billing.computeBillable());
    // The clock is set before each creation, because the runs' creation times are what the order
    // of the list is checked by: 9 o'clock for the first, 15 o'clock for the second.
    world.billingClock.setMicros(DateTime::local(2025, 6, 2, 9).microsecondsSinceEpoch());
    const std::optional<GkvBillingService::CreatedRun> morning = world.run(world.billing.createRun({all[0]}));
    world.billingClock.setMicros(DateTime::local(2025, 6, 2, 15).microsecondsSinceEpoch());
    // Entries 0 and 2 have to be the ready prescriptions. If the blocked one were among them,
    // createRun would return nothing and the assertion below would stop the test.
    const std::optional<GkvBillingService::CreatedRun> afternoon = world.run(world.billing.createRun({all[2]}));
    ASSERT_TRUE(morning && afternoon);

    std::vector<GkvBillingRun> runs = world.run(world.billing.loadRuns());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, afternoon->run.id);
    EXPECT_EQ(runs[1].id, morning->run.id);

    world.controls.clearRequests();
    world.run(world.billing.updateRunStatus(runs[1], u"submitted"_s));
    const std::vector<TableRequest> sent = world.requestsTo(u"gkv_billing_run"_s);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, TableMethod::Update);
    // Sending the status alone keeps the other columns as they are in the backend; a whole row
    // would write back whatever the caller's copy holds.
    EXPECT_EQ(sent[0].body, (Row{{"status", "submitted"}}));
    runs = world.run(world.billing.loadRuns());
    EXPECT_EQ(runs[1].status, u"submitted"_s) << "mirrored";
    EXPECT_EQ(runs[0].status, u"created"_s);

    // A run that is gone or has no id is reported, never taken for done.
    GkvBillingRun gone = runs[0];
    // The two failures differ in type: an id the backend does not have is a StateError, a run
    // without an id an ArgumentError.
    gone.id = 999999;
    EXPECT_THROW(world.run(world.billing.updateRunStatus(gone, u"paid"_s)), StateError);
    gone.id.reset();
    EXPECT_THROW(world.run(world.billing.updateRunStatus(gone, u"paid"_s)), ArgumentError);
}

TEST(GkvBillingServiceRuns, RebuildShowsTheCurrentRows)
{
    RunWorld world;
    world.loadBillingTables();
    const std::vector<GkvBillablePrescription> all = world.run(world.billing.computeBillable());
    const std::optional<GkvBillingService::CreatedRun> created = world.run(world.billing.createRun(all));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->csv.split(u"\r\n"_s).size(), 3);

    // A prescription turned private since: only the other one's line.
    world.run(world.service.from(u"prescription"_s).update(Row{{"insured_type", "private"}}).eq(u"id"_s, world.first).execute());
    // The change above went straight to the backend, so the prescriptions are loaded again to
    // bring the mirror up to date before the file is rebuilt.
    ASSERT_TRUE(world.run(world.entities.initialLoadFromRemote<Prescription>()));
    const QStringList lines = world.run(world.billing.rebuildCsv(created->run)).split(u"\r\n"_s);
    // The heading and one entry are left. The run still lists both ids, but a prescription that is
    // now private gets no line, so a rebuilt file can differ from the one first created.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].split(u';')[3], QString::number(world.third));
}

TEST(GkvBillingServiceRuns, FileName)
{
    GkvBillingRun run;
    run.id = 17;
    run.insurerIk = u"123456789"_s;
    run.createdAt = DateTime::local(2025, 3, 4, 23, 30);
    EXPECT_EQ(GkvBillingService::fileName(run), u"gkv_abrechnung_GKV-17_123456789_20250304.csv"_s);
    run.insurerIk.reset();
    run.id.reset();
    // Missing parts get a placeholder, "?" for the id and "ohne-ik" for the insurer's number, so
    // the name keeps its shape.
    EXPECT_EQ(GkvBillingService::fileName(run), u"gkv_abrechnung_GKV-?_ohne-ik_20250304.csv"_s);
}
