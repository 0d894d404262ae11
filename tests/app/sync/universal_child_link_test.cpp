// The child and link services against the embedded backend's "replace_child_rows" and link tables, and the
// mirror: replacing all children of one parent, syncing, adding and removing links.
#include <gtest/gtest.h>

#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/treatment.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using sync_test::SyncWorld;

namespace {

// Every test starts from a freshly seeded ChildWorld whose request record and log have been
// emptied, so what it asserts on was caused by its own service calls. A call goes in through run,
// and its effect is then checked from several sides: the parameters sent, the rows on the backend,
// the rows in the local mirror and exact log lines. Failures are queued with failNext just before
// the call that should meet them. linkRequests limits such a failure to table requests on
// prescription_treatment; calls of the database function are of another kind and do not match it.
const RequestMatch linkRequests{RequestKind::Table, u"prescription_treatment"_s};

// Practice A with two therapists, a patient with a prescription and three catalogue treatments; the link
// service reads practice A's id.
struct ChildWorld : SyncWorld {
    qint64 therapist = 0;
    qint64 otherTherapist = 0;
    qint64 prescription = 0;
    std::vector<qint64> treatments;

    // Seeding follows the references between rows: the patient comes before the prescription that
    // stores its id. The two clears must stay last, because the tests count requests and compare
    // whole logs, and leftovers from the setup would break those counts.
    ChildWorld()
    {
        therapist = idOf(seed(u"therapist"_s, Row{{"first_name", "Tom"}, {"last_name", "Kraft"}, {"office_id", officeA}}));
        otherTherapist = idOf(seed(u"therapist"_s, Row{{"first_name", "Ina"}, {"last_name", "Lauf"}, {"office_id", officeA}}));
        const qint64 patient =
            idOf(seed(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Muster"}, {"office_id", officeA}}));
        prescription = idOf(seed(u"prescription"_s, Row{{"patient_id", patient}, {"office_id", officeA}}));
        for (const char* name : {"KG", "MT", "Fango"})
            treatments.push_back(idOf(seed(u"treatment"_s, Row{{"name", name}, {"duration", 20}, {"office_id", officeA}})));
        // The callback captures this, so the world has to stay at its address while the link
        // service can still ask for the id. The id it returns ends up as office_id in the link
        // rows.
        links.setOfficeIdSource([this] { return officeIdOfA(); });
        controls.clearRequests();
        log.clear();
    }

    // Nothing is awaited here; the coroutine form only gives the link service the asynchronous
    // source it expects.
    QCoro::Task<qint64> officeIdOfA() const { co_return officeA; }

    // Reads the first row only, so the list must not be empty. The typed get throws if the id is
    // not a number.
    static qint64 idOf(const std::vector<Row>& rows) { return rows.front()["id"].get<qint64>(); }

    // The id stays unset, as for a row not stored yet. Callers vary therapist and weekday, while
    // practice and times are the same for each row.
    TherapistWorkingHour hour(qint64 therapistId, int weekday) const
    {
        TherapistWorkingHour hour;
        hour.therapistId = therapistId;
        hour.officeId = officeA;
        hour.weekday = weekday;
        hour.startTime = TimeOfDay{8, 0};
        hour.endTime = TimeOfDay{12, 0};
        return hour;
    }

    // The stream includes rows marked as deleted. A count taken from it therefore shows that
    // replaced children have really left the mirror, not just been flagged.
    std::vector<TherapistWorkingHour> localHours()
    {
        return lumrik::test::firstValue(database.db->therapistWorkingHoursDao().observeAllIncludingDeleted());
    }
    std::vector<PrescriptionTreatment> localLinks()
    {
        return lumrik::test::firstValue(database.db->prescriptionTreatmentDao().observeAllIncludingDeleted());
    }

    // Both kind and target must match, so table requests and other database functions are skipped.
    // The order of the request record is kept, which lets tests address calls by index or take the
    // last one.
    std::vector<Row> rpcCalls() const
    {
        std::vector<Row> calls;
        for (const LoggedRequest& request : controls.requests()) {
            if (request.kind == RequestKind::DatabaseFunction && request.target == u"replace_child_rows"_s)
                calls.push_back(request.params);
        }
        return calls;
    }
};

// Sorting makes the comparison independent of the order in which the mirror returns rows. The
// expected lists are written in seeding order, so they rely on treatment ids rising in that order.
std::vector<qint64> treatmentIdsOf(const std::vector<PrescriptionTreatment>& links)
{
    std::vector<qint64> ids;
    for (const PrescriptionTreatment& link : links)
        ids.push_back(link.treatmentId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

TEST(UniversalChildService, ReplaceAllForParentReplacesTheParentsChildrenOnly)
{
    ChildWorld world;
    std::vector<TherapistWorkingHour> first = {world.hour(world.therapist, 0), world.hour(world.therapist, 1)};
    first[0].id = 5; // not sent
    ASSERT_TRUE(world.run(world.children.replaceAllForParent(world.therapist, first)));
    ASSERT_TRUE(world.run(world.children.replaceAllForParent(world.otherTherapist,
                                                             std::vector{world.hour(world.otherTherapist, 4)})));

    // One call per parent is expected, in the order made above, so calls[0] belongs to the first
    // therapist.
    const std::vector<Row> calls = world.rpcCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["p_table"], "therapist_working_hours");
    EXPECT_EQ(calls[0]["p_parent_column"], "therapist_id");
    EXPECT_EQ(calls[0]["p_parent_id"], world.therapist);
    ASSERT_EQ(calls[0]["p_rows"].size(), 2u);
    // This row went in with id 5, so the check proves that a set id is dropped from the payload,
    // not that it was missing anyway.
    EXPECT_FALSE(calls[0]["p_rows"][0].contains("id"));
    EXPECT_EQ(calls[0]["p_rows"][0]["therapist_id"], world.therapist);
    // Two rows of the first therapist plus one of the other make three: the second replacement
    // left the first parent's children alone.
    EXPECT_EQ(world.localHours().size(), 3u);
    EXPECT_TRUE(world.log.contains(u"🧩 Replacing therapist_working_hours children for therapist_id=%1 (count=2)..."_s
                                       .arg(world.therapist)));
    // The measured duration is part of the text, so an exact match needs a clock that stands still
    // during the call.
    EXPECT_TRUE(world.log.contains(
        u"✅ Successfully replaced children in therapist_working_hours for parent ID %1. New count: 2. Took 0ms."_s.arg(
            world.therapist)));

    // An empty list removes all children of that parent, here and on the backend.
    EXPECT_TRUE(world.run(world.children.replaceAllForParent(world.therapist, std::vector<TherapistWorkingHour>{})));
    // The request still goes out for an empty list, and it carries an empty array, not null.
    EXPECT_EQ(world.rpcCalls().back()["p_rows"], Row::array());
    // Of the three local rows the two of the emptied parent are gone, 3 - 2 = 1.
    const std::vector<TherapistWorkingHour> left = world.localHours();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().therapistId, world.otherTherapist);
    EXPECT_EQ(world.rowsOf(u"therapist_working_hours"_s).size(), 1u);
    // The one-shot read and the live stream must agree on the parent's children.
    EXPECT_EQ(lumrik::test::awaitTask(world.children.getAllForParent<TherapistWorkingHour>(world.otherTherapist)).size(), 1u);
    EXPECT_EQ(lumrik::test::firstValue(world.children.observeForParent<TherapistWorkingHour>(world.otherTherapist)).size(),
              1u);

    // A failing call answers false and leaves the mirror alone.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), RequestMatch{RequestKind::DatabaseFunction});
    // The error is turned into a return value here, whereas syncAssociations below lets it reach
    // the caller.
    EXPECT_FALSE(world.run(world.children.replaceAllForParent(world.otherTherapist, std::vector<TherapistWorkingHour>{})));
    // Had the empty list been applied locally despite the error, this last row would be gone.
    EXPECT_EQ(world.localHours().size(), 1u);
    EXPECT_TRUE(world.log.contains(
        u"❌ Failed to replace records in therapist_working_hours for parent ID %1: kaputt (code: XX000)"_s.arg(
            world.otherTherapist)));
}

TEST(UniversalChildService, ARegistrationOfAnotherKindFails)
{
    ChildWorld world;
    // Registering succeeds because the entity type fits. The kind of configuration matters only
    // once replaceAllForParent asks for a OneToManyConfig, so the refusal comes at the call.
    world.children.registerEntity<TherapistAbsence>(std::make_shared<const EntityConfig<TherapistAbsence>>(
        u"therapist_absence"_s, entityFromJson<TherapistAbsence>(),
        sync_test::daoOf(world.database.db, &AppDatabase::therapistAbsenceDao)));
    // A plain throw check would cover the type alone; catching the error also allows its message
    // to be compared. FAIL catches the case where the call returns normally.
    try {
        world.run(world.children.replaceAllForParent(world.therapist, std::vector<TherapistAbsence>{}));
        FAIL() << "a plain entity registration must be refused";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), u"Configuration for TherapistAbsence is not a OneToManyConfig<TherapistAbsence>"_s);
    }
}

TEST(UniversalLinkService, SyncAssociationsMakesThePrescriptionsLinksExactlyTheGivenOnes)
{
    ChildWorld world;
    // Starting from three links gives the second sync something to remove.
    world.run(world.links.syncAssociations<PrescriptionTreatment, Prescription, Treatment>(
        world.prescription, {world.treatments[0], world.treatments[1], world.treatments[2]}));
    world.controls.clearRequests();

    // Leaves out treatments[1], which must disappear. The map adds extra columns by treatment id,
    // so count 6 belongs to the row of treatments[2] and to no other.
    world.run(world.links.syncAssociations<PrescriptionTreatment, Prescription, Treatment>(
        world.prescription, {world.treatments[0], world.treatments[2]},
        std::map<qint64, Row>{{world.treatments[2], Row{{"count", 6}}}}));

    const std::vector<Row> calls = world.rpcCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["p_parent_column"], "prescription_id");
    // Comparing the whole row also shows what is absent: treatments[0] has no entry in the map, so
    // its row gets no count, and no id is sent either.
    EXPECT_EQ(calls[0]["p_rows"][0],
              (Row{{"prescription_id", world.prescription}, {"treatment_id", world.treatments[0]}, {"office_id", world.officeA}}));
    EXPECT_EQ(calls[0]["p_rows"][1]["count"], 6);
    const std::vector<PrescriptionTreatment> local = world.localLinks();
    EXPECT_EQ(treatmentIdsOf(local), (std::vector<qint64>{world.treatments[0], world.treatments[2]}));
    // Equal id lists show that the mirror holds the backend's rows under their own ids. The
    // backend list is compared as it comes, so it has to arrive in ascending order.
    std::vector<qint64> remoteIds;
    for (const Row& row : world.rowsOf(u"prescription_treatment"_s))
        remoteIds.push_back(row["id"].get<qint64>());
    std::vector<qint64> localIds;
    // Dereferencing is valid only because a mirrored link is expected to carry an id.
    for (const PrescriptionTreatment& link : local)
        localIds.push_back(*link.id);
    std::sort(localIds.begin(), localIds.end());
    EXPECT_EQ(localIds, remoteIds);
    EXPECT_TRUE(world.log.contains(u"🔗 Syncing prescription_treatment associations for prescription_id=%1 (count=2)..."_s
                                       .arg(world.prescription)));

    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), RequestMatch{RequestKind::DatabaseFunction});
    EXPECT_THROW(world.run(world.links.syncAssociations<PrescriptionTreatment, Prescription, Treatment>(world.prescription, {})),
                 BackendError);
    EXPECT_TRUE(world.log.contains(
        u"❌ Failed to sync prescription_treatment associations for prescription_id=%1: kaputt (code: XX000)"_s.arg(
            world.prescription)));
}

TEST(UniversalLinkService, AddingAnExistingLinkStoresTheExistingRow)
{
    ChildWorld world;
    // The row is put on the backend directly, so the link already exists there before the service
    // tries to add it.
    const std::vector<Row> existing = world.seed(u"prescription_treatment"_s,
                                                 Row{{"prescription_id", world.prescription},
                                                     {"treatment_id", world.treatments[1]},
                                                     {"office_id", world.officeA}});
    world.log.clear();

    world.run(world.links.addAssociation<PrescriptionTreatment, Prescription, Treatment>(world.prescription, world.treatments[1]));

    const std::vector<PrescriptionTreatment> local = world.localLinks();
    ASSERT_EQ(local.size(), 1u);
    // The local row takes the id of the seeded one, and the backend count below stays at one, so
    // the collision created no second link.
    EXPECT_EQ(local.front().id, existing.front()["id"].get<qint64>());
    EXPECT_EQ(world.log.lines().front(), u"Association already exists in prescription_treatment, syncing locally..."_s);
    EXPECT_EQ(world.rowsOf(u"prescription_treatment"_s).size(), 1u);

    // A new link, then its removal.
    world.log.clear();
    world.run(world.links.addAssociation<PrescriptionTreatment, Prescription, Treatment>(world.prescription, world.treatments[0]));
    EXPECT_EQ(treatmentIdsOf(world.localLinks()), (std::vector<qint64>{world.treatments[0], world.treatments[1]}));
    // The chained arg calls fill the lowest free placeholder in turn, so their order must follow
    // prescription, treatment, practice.
    const QString pairs = u"prescription_id: %1, treatment_id: %2, office_id: %3"_s.arg(world.prescription)
                              .arg(world.treatments[0])
                              .arg(world.officeA);
    // The whole log is compared, so it must have been cleared before this add; a further line
    // would fail the test.
    EXPECT_EQ(world.log.lines(), QStringList{u"✅ Successfully added association to prescription_treatment (%1)."_s.arg(pairs)});

    // Removal is addressed by the pair of ids, and the seeded link of the same prescription has to
    // survive it.
    world.run(world.links.removeAssociation<PrescriptionTreatment, Prescription, Treatment>(world.prescription, world.treatments[0]));
    EXPECT_EQ(treatmentIdsOf(world.localLinks()), (std::vector<qint64>{world.treatments[1]}));
    EXPECT_EQ(world.rowsOf(u"prescription_treatment"_s).size(), 1u);
    EXPECT_TRUE(world.log.contains(u"✅ Successfully removed association from prescription_treatment (%1)."_s.arg(pairs)));

    // Other errors fail the call.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), linkRequests);
    // treatments[2] is not linked yet, so the exception comes from the injected error and not from
    // a duplicate. Only the duplicate case is absorbed.
    EXPECT_THROW(world.run(world.links.addAssociation<PrescriptionTreatment, Prescription, Treatment>(world.prescription,
                                                                                                  world.treatments[2])),
                 BackendError);
    EXPECT_TRUE(world.log.contains(u"Failed to add association to prescription_treatment: kaputt (code: XX000)"_s));
}

TEST(UniversalLinkService, AddAssociationsInsertsAllLinksInOneRequest)
{
    ChildWorld world;
    world.run(world.links.addAssociations<PrescriptionTreatment, Prescription, Treatment>(
        world.prescription, {world.treatments[0], world.treatments[2]}));

    // One insert with two body rows tells a batch from two single inserts, which would leave the
    // same links behind.
    const std::vector<TableRequest> sent = world.requestsTo(u"prescription_treatment"_s);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().method, TableMethod::Insert);
    EXPECT_EQ(sent.front().body.size(), 2u);
    EXPECT_EQ(treatmentIdsOf(world.localLinks()), (std::vector<qint64>{world.treatments[0], world.treatments[2]}));
    EXPECT_TRUE(world.log.contains(u"✅ Inserted 2 associations into prescription_treatment."_s));

    // Without a practice id source the link writes fail before any request.
    ChildWorld unconnected;
    // Takes away the source that the constructor had set.
    unconnected.links.setOfficeIdSource({});
    EXPECT_THROW(unconnected.run(unconnected.links.addAssociations<PrescriptionTreatment, Prescription, Treatment>(
                     unconnected.prescription, {unconnected.treatments[0]})),
                 StateError);
    // Link rows need an office_id, so the call has to stop before sending. The constructor emptied
    // the request record, which makes an empty result meaningful.
    EXPECT_TRUE(unconnected.requestsTo(u"prescription_treatment"_s).empty());
}
