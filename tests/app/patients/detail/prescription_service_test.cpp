// The live prescription views against the embedded backend on the fake clock: one shared list that keeps
// joining while nobody listens and follows a rebuilt table stream, the single view's own join rules, and
// the two joins' differences for duplicate links and links to treatments missing from the catalogue.
#include <gtest/gtest.h>

#include "app/data/entities/prescription_treatment.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "platform/reactive/first.h"
#include "tests/app/patients/patient_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace {

// The service is built from the base class's entities, links and details. A base is constructed
// before the members of a derived struct and destroyed after them, so these exist for the whole
// life of the service.
struct PrescriptionServiceWorld : patient_test::PatientWorld {
    PrescriptionServiceImpl prescriptions{
        {.entities = sync_test::unowned(entities), .links = sync_test::unowned(links), .details = details}};
    Therapist tina;
    Patient mia;
    // Goes up before it is used, so the first appointment starts 24 hours after now() and the
    // second 48 hours after it.
    int appointmentsAdded = 0;

    PrescriptionServiceWorld()
    {
        // The lambda keeps its own copy of office and asks it for the id at each call, not once at
        // setup.
        links.setOfficeIdSource([office = office] { return office->getOfficeId(); });
        // The therapist has to be added first, because the patient is stored with her id.
        tina = addTherapist(u"Kraft"_s);
        mia = addPatient(u"Mia"_s, u"Zorn"_s, tina.id);
    }

    // Returns what added() gives back and not the local value, since the tests go on to
    // dereference the id, which is not set here.
    Prescription addPrescription()
    {
        Prescription prescription;
        prescription.officeId = officeA;
        prescription.patientId = mia.id;
        prescription.numberOfAppointments = 6;
        return added(prescription);
    }

    Treatment addTreatment(const QString& name)
    {
        Treatment treatment;
        treatment.officeId = officeA;
        treatment.name = name;
        return added(treatment);
    }

    // Pass std::nullopt for an appointment that belongs to no prescription.
    Appointment addAppointmentFor(std::optional<qint64> prescriptionId)
    {
        Appointment appointment;
        appointment.officeId = officeA;
        appointment.patientId = *mia.id;
        appointment.therapistId = *tina.id;
        appointment.prescriptionId = prescriptionId;
        // A day apart each: the backend refuses overlapping appointments of one patient.
        ++appointmentsAdded;
        appointment.start = now().add(std::chrono::hours(24 * appointmentsAdded));
        appointment.end = appointment.start.add(std::chrono::minutes(30));
        return added(appointment);
    }

    void link(const Prescription& prescription, const Treatment& treatment, qint64 count)
    {
        // The id list names just this one treatment. The count travels as an extra column of the
        // link row, in a map keyed by the same treatment id, so the two arguments have to agree.
        run(links.syncAssociations<PrescriptionTreatment, Prescription, Treatment>(
            *prescription.id, {*treatment.id}, std::map<qint64, Row>{{*treatment.id, Row{{"count", count}}}}));
    }

    std::vector<PrescriptionWithDetails> currentList()
    {
        // Settles before it subscribes, so that the first value taken is the list after the
        // preceding writes and not an earlier one.
        settle();
        return run(first(prescriptions.observePrescriptionsWithDetails()));
    }
};

// The callback holds this, so a recorder must stay where it was built and not be copied or moved.
// The order of the members matters too: values exists before listen() can deliver into it, and
// subscription is destroyed before values.
template<class T>
struct ValueRecorder {
    std::vector<T> values;
    Subscription subscription;
    explicit ValueRecorder(const Stream<T>& stream)
        : subscription(stream.listen([this](const T& value) { values.push_back(value); }))
    {
    }
};

// Keeps order and duplicates, because the join test compares both. A treatment without an id shows
// up as 0.
std::vector<qint64> treatmentIdsOf(const std::vector<Treatment>& treatments)
{
    std::vector<qint64> ids;
    for (const Treatment& treatment : treatments)
        ids.push_back(treatment.id.value_or(0));
    return ids;
}

Treatment catalogueTreatment(qint64 id)
{
    Treatment treatment;
    treatment.id = id;
    treatment.name = u"T%1"_s.arg(id);
    return treatment;
}

PrescriptionTreatment prescriptionLink(qint64 prescriptionId, qint64 treatmentId, qint64 count)
{
    PrescriptionTreatment link;
    link.prescriptionId = prescriptionId;
    link.treatmentId = treatmentId;
    link.count = count;
    return link;
}

} // namespace

// Calls the two join functions directly with the same links and catalogue, so no backend, clock or
// stream takes part.
TEST(PrescriptionJoins, ListAndSingleViewTreatDuplicateAndMissingTreatmentsDifferently)
{
    Prescription prescription;
    prescription.id = 7;
    const std::vector<Treatment> catalogue{catalogueTreatment(1), catalogueTreatment(2)};
    struct Case {
        const char* name;
        std::vector<PrescriptionTreatment> links;
        std::vector<qint64> listTreatments;
        std::map<qint64, qint64> listCounts;
        std::vector<qint64> singleTreatments;
        std::map<qint64, qint64> singleCounts;
    };
    // With links to 2, 1 and 2, the list gives one treatment for each link in link order, {2, 1,
    // 2}, while the single view follows the catalogue, {1, 2}. Both keep one count for each
    // treatment, and the later link wins: 5 replaces 3. For the unknown treatment 99 the list
    // drops the count, but the single view keeps {99, 4}.
    const Case cases[] = {
        {"a link to a treatment missing from the catalogue", {prescriptionLink(7, 1, 3), prescriptionLink(7, 99, 4)},
         {1}, {{1, 3}}, {1}, {{1, 3}, {99, 4}}},
        {"two links to one treatment", {prescriptionLink(7, 2, 3), prescriptionLink(7, 1, 1), prescriptionLink(7, 2, 5)},
         {2, 1, 2}, {{1, 1}, {2, 5}}, {1, 2}, {{1, 1}, {2, 5}}},
        {"another prescription's link", {prescriptionLink(8, 1, 3)}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PrescriptionWithDetails> list = combinePrescriptionsWithDetails({prescription}, c.links, catalogue, {});
        // Has to stop the test on failure, since list[0] is read next.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(treatmentIdsOf(list[0].treatments), c.listTreatments);
        EXPECT_EQ(list[0].treatmentCounts, c.listCounts);
        const std::optional<PrescriptionWithDetails> single = combinePrescriptionWithDetails(prescription, c.links, catalogue, {});
        ASSERT_TRUE(single);
        EXPECT_EQ(treatmentIdsOf(single->treatments), c.singleTreatments);
        EXPECT_EQ(single->treatmentCounts, c.singleCounts);
    }
    // Without a prescription there is no result at all, not one with empty details.
    EXPECT_FALSE(combinePrescriptionWithDetails(std::nullopt, {}, catalogue, {}));
}

TEST(PrescriptionService, OneSharedListThatKeepsJoiningWhileNobodyListens)
{
    PrescriptionServiceWorld world;
    const Prescription first = world.addPrescription();
    const Stream<std::vector<PrescriptionWithDetails>> stream = world.prescriptions.observePrescriptionsWithDetails();
    EXPECT_TRUE(world.prescriptions.observePrescriptionsWithDetails() == stream) << "two callers, one stream";
    // Lets the first list form before the next writes, with no listener attached.
    world.settle();

    // Changed while nobody listened: a late listener still gets the current list at once.
    const Prescription second = world.addPrescription();
    const Appointment appointment = world.addAppointmentFor(second.id);
    world.addAppointmentFor(std::nullopt);
    world.settle();
    ValueRecorder<std::vector<PrescriptionWithDetails>> late(stream);
    lumrik::test::drainEvents();
    // Exactly one value: the late listener gets the finished list without the states that came
    // before it.
    ASSERT_EQ(late.values.size(), 1u);
    const std::vector<PrescriptionWithDetails>& list = late.values.front();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].prescription.id, first.id);
    EXPECT_TRUE(list[0].appointments.empty()) << "an appointment without prescription belongs to none";
    ASSERT_EQ(list[1].appointments.size(), 1u);
    EXPECT_EQ(list[1].appointments[0].id, appointment.id);
}

TEST(PrescriptionService, ListFollowsANewTableStreamAfterSignOutAndSignIn)
{
    PrescriptionServiceWorld world;
    world.addPrescription();
    // Held across disposeAll() so that the old stream can be compared with the one built
    // afterwards.
    const Stream<std::vector<PrescriptionWithDetails>> before = world.prescriptions.observePrescriptionsWithDetails();
    world.settle();

    world.run(world.entities.disposeAll());
    const Stream<std::vector<PrescriptionWithDetails>> after = world.prescriptions.observePrescriptionsWithDetails();
    EXPECT_FALSE(after == before) << "rebuilt from the new table stream";
    // The rebuilt stream is shared in its turn: a further call does not build another.
    EXPECT_TRUE(world.prescriptions.observePrescriptionsWithDetails() == after);
    world.addPrescription();
    // One prescription was added before disposeAll() and one after it, so the new stream has to
    // carry old rows as well as new ones.
    EXPECT_EQ(world.currentList().size(), 2u);
}

TEST(PrescriptionService, SingleViewEmitsNothingUntilThePrescriptionExistsThenItsJoin)
{
    PrescriptionServiceWorld world;
    const Prescription other = world.addPrescription();
    // Guesses the id of the next prescription, so that the view can be watched before its row
    // exists. If other has id 1, the view watches 2.
    const qint64 nextId = *other.id + 1;
    ValueRecorder<PrescriptionWithDetails> single(world.prescriptions.observePrescriptionWithDetailsById(nextId));
    world.settle();
    lumrik::test::drainEvents();
    EXPECT_TRUE(single.values.empty());

    const Prescription added = world.addPrescription();
    // Confirms the guess. With a different id the recorder would be watching another prescription
    // and the checks below would mean nothing.
    ASSERT_EQ(*added.id, nextId);
    const Treatment massage = world.addTreatment(u"Massage"_s);
    const Treatment fango = world.addTreatment(u"Fango"_s);
    world.link(added, massage, 4);
    world.link(added, fango, 2);
    // Names both treatments in one call, so the outcome does not rest on what a call for one
    // treatment does to the link made before it.
    world.run(world.links.syncAssociations<PrescriptionTreatment, Prescription, Treatment>(
        *added.id, {*fango.id, *massage.id},
        std::map<qint64, Row>{{*fango.id, Row{{"count", 2}}}, {*massage.id, Row{{"count", 4}}}}));
    world.addAppointmentFor(added.id);
    world.addAppointmentFor(other.id);
    // The treatment leaves the catalogue; its count stays in the single view only.
    world.run(world.entities.remove<Treatment>(*massage.id));
    world.settle();
    lumrik::test::drainEvents();

    // back() on an empty vector is undefined, so the test has to stop here if nothing arrived.
    ASSERT_FALSE(single.values.empty());
    // Just the last value counts; how many intermediate joins were emitted is left open.
    const PrescriptionWithDetails& latest = single.values.back();
    EXPECT_EQ(latest.prescription.id, added.id);
    EXPECT_EQ(treatmentIdsOf(latest.treatments), std::vector<qint64>{*fango.id});
    EXPECT_EQ(latest.treatmentCounts, (std::map<qint64, qint64>{{*massage.id, 4}, {*fango.id, 2}}));
    ASSERT_EQ(latest.appointments.size(), 1u);
    EXPECT_EQ(latest.appointments[0].prescriptionId, added.id);

    // The list also holds the other prescription, which is passed over.
    for (const PrescriptionWithDetails& entry : world.currentList()) {
        if (entry.prescription.id != added.id)
            continue;
        EXPECT_EQ(treatmentIdsOf(entry.treatments), std::vector<qint64>{*fango.id});
        // Same data as in the single view above, but here the count of 4 goes together with the
        // removed treatment.
        EXPECT_EQ(entry.treatmentCounts, (std::map<qint64, qint64>{{*fango.id, 2}}));
    }
}
