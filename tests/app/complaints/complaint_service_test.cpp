// Complaints written and loaded against the embedded backend and the encrypted local mirror: the row as
// the backend stores it, the mirror after each call, and the answers and log lines of failures.
#include <algorithm>

#include <gtest/gtest.h>

#include "app/data/services/complaints/complaint_service_impl.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

// A drawing of one stroke with a single point. Equal coordinates give equal rows, so the tests can
// compare the drawing that comes back with the one sent.
Row drawingAt(double x, double y)
{
    return Row{{"v", 1}, {"strokeWidth", 18}, {"strokes", Row::array({Row::array({Row{{"x", x}, {"y", y}}})})}};
}

// The sync world with the complaint service and two patients of the same office. The test and the
// service share one dao, so a test can read or empty the local mirror behind the service's back.
// dao is declared before complaints because the service takes it when it is built.
struct ComplaintWorld : sync_test::SyncWorld {
    std::shared_ptr<ComplaintDao> dao = sync_test::daoOf(database.db, &AppDatabase::complaintDao);
    ComplaintServiceImpl complaints{client, dao, clock, sync_test::unowned(entities)};
    qint64 patientId = 0;
    qint64 otherPatientId = 0;

    // Complaints refer to a patient, so both rows are seeded here and their ids kept in the order
    // of seeding. The log is cleared last, which leaves only lines from the calls of the test.
    ComplaintWorld()
    {
        const std::vector<Row> patients
            = seed(u"patient"_s, Row::array({Row{{"first_name", "Erika"}, {"last_name", "Muster"}, {"office_id", officeA}},
                                             Row{{"first_name", "Max"}, {"last_name", "Muster"}, {"office_id", officeA}}}));
        patientId = patients[0]["id"].get<qint64>();
        otherPatientId = patients[1]["id"].get<qint64>();
        log.clear();
    }

    // Everything but the patient and the description is fixed, so the tests can expect the same
    // values throughout. The result is empty when the service could not create the complaint.
    std::optional<Complaint> create(qint64 patient, const QString& description)
    {
        return run(complaints.create(officeA, patient, description, u"seit einigen Wochen"_s, 6,
                                     QStringList{u"ziehend"_s, u"stechend"_s}, drawingAt(0.34, 0.55)));
    }
    // Reads the first value of the observed query, from the mirror alone and without asking the
    // backend. A soft-deleted complaint no longer turns up here.
    std::vector<Complaint> local(qint64 patient) { return lumrik::test::firstValue(dao->observeByPatientId(patient)); }
    // Goes to the table directly and not through the complaint service, so encrypted columns come
    // back as they are stored. The row has to exist, since exactly one is asked for.
    Row backendRow(qint64 id) { return run(service.from(u"pain_areas"_s).select().eq(u"id"_s, Row(id)).single()); }
};

} // namespace

TEST(ComplaintService, CreateStoresAnEncryptedRowAndMirrorsIt)
{
    ComplaintWorld world;
    const std::optional<Complaint> created = world.create(world.patientId, u"Rückenschmerzen (LWS)"_s);
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->id);
    EXPECT_EQ(created->patientId, world.patientId);
    EXPECT_EQ(created->officeId, world.officeA);
    EXPECT_EQ(created->description, u"Rückenschmerzen (LWS)"_s);
    EXPECT_EQ(created->complaintDuration, u"seit einigen Wochen"_s);
    EXPECT_EQ(created->painLevel, 6);
    EXPECT_EQ(created->painCharacter, (QStringList{u"ziehend"_s, u"stechend"_s}));
    EXPECT_EQ(created->data, drawingAt(0.34, 0.55));
    EXPECT_FALSE(created->isCompleted);
    EXPECT_FALSE(created->operated);
    EXPECT_FALSE(created->deleted);

    // The request carries the columns in their order; the health data leave the device encrypted only.
    const std::vector<TableRequest> inserts = world.requestsTo(u"pain_areas"_s);
    // An ASSERT because the first element is read next. It also fixes that one create sends one
    // request.
    ASSERT_EQ(inserts.size(), 1u);
    // The keys are gathered in the order of the body and compared as a list, so a reordered column
    // fails as well as an added or dropped one. The id is not among them; it comes back with the
    // created row.
    QStringList keys;
    for (auto it = inserts[0].body.begin(); it != inserts[0].body.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{u"patient_id"_s, u"office_id"_s, u"description"_s, u"complaint_duration"_s, u"pain_level"_s,
                                 u"pain_character"_s, u"data"_s, u"is_completed"_s, u"operated"_s, u"deleted"_s}));
    const Row stored = world.backendRow(*created->id);
    // In the model these are a text, a list and an object, but in the stored row each is a single
    // string with the prefix of the encrypted form. pain_level, checked below, stays a plain
    // number.
    for (const char* column : {"description", "pain_character", "data"}) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(stored[column].is_string());
        EXPECT_TRUE(stored[column].get<std::string>().starts_with("enc1:"));
    }
    EXPECT_EQ(stored["pain_level"], 6);

    const std::vector<Complaint> mirrored = world.local(world.patientId);
    // The mirrored drawing equals the one returned by create, so the mirror gives back readable
    // data and not the encrypted string of the backend.
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_EQ(mirrored[0].id, created->id);
    EXPECT_EQ(mirrored[0].data, created->data);
    EXPECT_TRUE(world.log.contains(u"➕ Creating complaint for patient %1..."_s.arg(world.patientId)));
    EXPECT_TRUE(world.log.contains(u"✅ Created complaint %1 for patient %2."_s.arg(*created->id).arg(world.patientId)));

    // "operated" is passed through; an empty description and drawing are stored as they are.
    const std::optional<Complaint> operated = world.run(world.complaints.create(
        world.officeA, world.patientId, QString(), QString(), 0, QStringList(), Row::object(), true));
    // Pain level 0 and the empty texts are real values here and must not make the create fail.
    ASSERT_TRUE(operated);
    EXPECT_TRUE(operated->operated);
    EXPECT_EQ(operated->description, QString());
    EXPECT_EQ(operated->painLevel, 0);
}

TEST(ComplaintService, AFailedCreateAnswersNoneAndStoresNothing)
{
    ComplaintWorld world;
    // The match names the table but no method, so it hits the first request to pain_areas, which
    // is the insert. The mirror must stay empty as well: a complaint the backend refused would
    // otherwise show up locally only.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"pain_areas"_s});
    EXPECT_FALSE(world.create(world.patientId, u"Knieschmerzen"_s));
    EXPECT_TRUE(world.local(world.patientId).empty());
    EXPECT_TRUE(world.rowsOf(u"pain_areas"_s).empty());
    EXPECT_TRUE(world.log.contains(u"❌ Failed to create complaint for patient %1: "_s.arg(world.patientId)));
    EXPECT_TRUE(world.log.contains(u"offline"_s));
}

TEST(ComplaintService, LoadForPatientAnswersTheLiveRowsNewestFirstAndMirrorsThem)
{
    ComplaintWorld world;
    const std::optional<Complaint> older = world.create(world.patientId, u"Nackenverspannung"_s);
    // The world's clock moves only when told to. Sixty seconds between the creates give the
    // complaints different times, without which "newest first" would have no defined order.
    world.clock.advanceMicros(60'000'000);
    const std::optional<Complaint> newer = world.create(world.patientId, u"Schulterschmerzen"_s);
    world.clock.advanceMicros(60'000'000);
    const std::optional<Complaint> removed = world.create(world.patientId, u"Ischias"_s);
    world.create(world.otherPatientId, u"Wadenschmerzen"_s);
    ASSERT_TRUE(older && newer && removed);
    // Marked as deleted on the backend directly, as if another device had done it. softDelete
    // would have changed the mirror too.
    world.run(world.service.from(u"pain_areas"_s).update(Row{{"deleted", true}}).eq(u"id"_s, Row(*removed->id)).execute());
    // Empties this patient's part of the mirror, so the rows found there later can only have been
    // put back by the load.
    world.run(world.dao->deleteByIds({*older->id, *newer->id, *removed->id}));
    world.log.clear();

    const std::vector<Complaint> loaded = world.run(world.complaints.loadForPatient(world.patientId));
    // Four complaints exist on the backend. The deleted one and the one of the other patient drop
    // out, which leaves two, the later one first.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id, newer->id);
    EXPECT_EQ(loaded[0].description, u"Schulterschmerzen"_s);
    EXPECT_EQ(loaded[1].id, older->id);
    const std::vector<Complaint> mirrored = world.local(world.patientId);
    ASSERT_EQ(mirrored.size(), 2u);
    EXPECT_EQ(mirrored[0].id, newer->id);
    EXPECT_TRUE(world.log.contains(u"⬇️ Loading complaints for patient %1..."_s.arg(world.patientId)));
    EXPECT_TRUE(world.log.contains(u"✅ Loaded 2 complaints for patient %1."_s.arg(world.patientId)));

    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"pain_areas"_s});
    // A failed load gives an empty list, the same answer as for a patient without complaints. Only
    // the log line tells the two apart.
    EXPECT_TRUE(world.run(world.complaints.loadForPatient(world.patientId)).empty());
    EXPECT_TRUE(world.log.contains(u"❌ Failed to load complaints for patient %1: "_s.arg(world.patientId)));
    EXPECT_EQ(world.local(world.patientId).size(), 2u) << "a failed load leaves the mirror alone";
}

TEST(ComplaintService, CompletingAndDeletingChangeOneColumnAndReportWhetherARowChanged)
{
    ComplaintWorld world;
    const std::optional<Complaint> knee = world.create(world.patientId, u"Knieschmerzen"_s);
    const std::optional<Complaint> back = world.create(world.patientId, u"Rückenschmerzen"_s);
    ASSERT_TRUE(knee && back);
    world.log.clear();

    EXPECT_TRUE(world.run(world.complaints.markCompleted(*knee->id, true)));
    EXPECT_TRUE(world.log.contains(u"✏️ Marking complaint %1 as completed=true..."_s.arg(*knee->id)));
    EXPECT_TRUE(world.backendRow(*knee->id)["is_completed"].get<bool>());
    std::vector<Complaint> local = world.local(world.patientId);
    ASSERT_EQ(local.size(), 2u);
    // Found by id and not by position: the clock was not moved between the two creates, so their
    // order says nothing.
    const auto localKnee = std::find_if(local.begin(), local.end(), [&](const Complaint& c) { return c.id == knee->id; });
    ASSERT_NE(localKnee, local.end());
    EXPECT_TRUE(localKnee->isCompleted);
    EXPECT_EQ(localKnee->description, u"Knieschmerzen"_s) << "the mirror holds the decrypted row";
    // Setting the flag back also counts as a change. It leaves is_completed false, which the last
    // check of this test relies on.
    EXPECT_TRUE(world.run(world.complaints.markCompleted(*knee->id, false)));
    EXPECT_FALSE(world.backendRow(*knee->id)["is_completed"].get<bool>());

    EXPECT_TRUE(world.run(world.complaints.softDelete(*back->id)));
    EXPECT_TRUE(world.log.contains(u"🗑️ Soft-deleting complaint %1..."_s.arg(*back->id)));
    EXPECT_TRUE(world.backendRow(*back->id)["deleted"].get<bool>()) << "the row stays, marked deleted";
    local = world.local(world.patientId);
    // The backend keeps the row, yet the mirror lists only the knee complaint from now on.
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].id, knee->id);

    // No row changed: false, for both calls; so does a refused request.
    EXPECT_FALSE(world.run(world.complaints.markCompleted(987654, true)));
    EXPECT_FALSE(world.run(world.complaints.softDelete(987654)));
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"pain_areas"_s});
    EXPECT_FALSE(world.run(world.complaints.markCompleted(*knee->id, true)));
    // Still false from the earlier call with false, so the refused request left the stored row as
    // it was.
    EXPECT_FALSE(world.backendRow(*knee->id)["is_completed"].get<bool>());
}
