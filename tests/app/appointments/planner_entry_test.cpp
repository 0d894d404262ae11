// The ways into the planner against the embedded backend: the treatments question for a prescription
// without any (and the links it stores), and which page opens for a patient.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/data/entities/prescription_treatment.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/shared/planner_entry.h"
#include "platform/reactive/first.h"
#include "tests/app/appointments/planner_world.h"

using namespace planner_test;

namespace {

// The reads and the stored links go through the world's real services. Only what would need a user
// or a router is replaced: the question's answer is set beforehand, and titles and routes are
// written down in the order they come.
struct EntryWorld : PlannerWorld {
    QWidget screen;
    std::vector<PageRouteInfo> routes;
    QStringList asked;
    // What the treatments question returns. Empty stands for a question closed without a choice,
    // and that is the default.
    std::optional<std::vector<Treatment>> answer;
    std::optional<AppointmentType> therapistType;

    // The functions hold `this`, so the world has to outlive every task started with them. Each
    // call builds a fresh set over the same recorded lists.
    PlannerEntryDependencies entry()
    {
        return PlannerEntryDependencies{
            .prescriptions = [this] { return first(prescriptionService.observePrescriptionsWithDetails()); },
            .invoices = [this] { return first(entities.observe<Invoice>()); },
            .treatments = [this] { return first(entities.observe<Treatment>()); },
            .therapyTypeForTherapist = [this](std::optional<qint64> id) -> QCoro::Task<std::optional<AppointmentType>> {
                // Without a therapist there is no therapy type either, even when a test has set
                // one.
                co_return id ? therapistType : std::nullopt;
            },
            .links = sync_test::unowned(links),
            .chooseTreatments = [this](QWidget*, QString title, std::vector<Treatment>) -> QCoro::Task<std::optional<std::vector<Treatment>>> {
                // The title is noted before the answer is given, so a question closed without a
                // choice counts as asked too.
                asked << title;
                co_return answer;
            },
            .navigate = [this](QWidget*, PageRouteInfo route) { routes.push_back(std::move(route)); },
            .clock = &clock,
        };
    }

    // A stored prescription of Mia's without treatments.
    PrescriptionWithDetails storedPrescription(const QString& therapyType, std::optional<qint64> appointments)
    {
        Prescription prescription;
        prescription.officeId = officeA;
        prescription.patientId = mia.id;
        prescription.therapyType = therapyType;
        prescription.numberOfAppointments = appointments;
        // A fixed date, because the question quotes it as 01.11.2023.
        prescription.date = DateTime::local(2023, 11, 1);
        PrescriptionWithDetails details;
        // The stored row is handed back rather than the local one: the tests dereference its id.
        details.prescription = added(prescription);
        settle();
        return details;
    }

    // Reads the links back from the stored rows, so a test can tell what was saved from what was
    // merely returned. The map is keyed by treatment, and a second link to the same treatment
    // would replace the first.
    std::map<qint64, qint64> linkCounts(qint64 prescriptionId)
    {
        std::map<qint64, qint64> counts;
        for (const Row& row : rowsOf(u"prescription_treatment"_s)) {
            if (row.value("prescription_id", Row()) == prescriptionId)
                counts[row.at("treatment_id").get<qint64>()] = row.value("count", Row()).get<qint64>();
        }
        return counts;
    }
};

} // namespace

TEST(PlannerEntry, TreatmentsAreAskedForAndLinkedWithTheirCount)
{
    struct Case {
        const char* name;
        std::optional<qint64> appointments;
        bool choose;
        qint64 wantCount; // 0: nothing linked
    };
    // The number of appointments becomes each link's count, and an unset number counts as 1. With
    // nothing chosen the answer stays empty and no link may be written.
    const Case cases[] = {
        {"ten appointments", 10, true, 10},
        {"number unset", std::nullopt, true, 1},
        {"nothing chosen", 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryWorld world;
        const PrescriptionWithDetails prescription = world.storedPrescription(u"physiotherapie"_s, c.appointments);
        if (c.choose)
            world.answer = std::vector<Treatment>{world.massage, world.lymph};
        const PrescriptionWithDetails result
            = world.run(ensurePrescriptionTreatments(&world.screen, prescription, world.entry()));
        // Asked once in every case, also when nothing is chosen. The therapy type and the date are
        // worked into the text.
        EXPECT_EQ(world.asked, QStringList{u"Welche Behandlungen stehen auf dem Physiotherapie-Rezept vom 01.11.2023?"_s});
        const std::map<qint64, qint64> counts = world.linkCounts(*prescription.prescription.id);
        if (c.wantCount == 0) {
            EXPECT_TRUE(result.treatments.empty());
            EXPECT_TRUE(counts.empty());
            continue;
        }
        ASSERT_EQ(result.treatments.size(), 2u);
        // Each treatment gets the full number: two treatments on ten appointments are linked with
        // 10 and 10, not 5 and 5.
        const std::map<qint64, qint64> want{{*world.massage.id, c.wantCount}, {*world.lymph.id, c.wantCount}};
        EXPECT_EQ(result.treatmentCounts, want);
        EXPECT_EQ(counts, want);
    }
}

TEST(PlannerEntry, PrescriptionsWithTreatmentsOrOrphansAreNotAskedAbout)
{
    EntryWorld world;
    PrescriptionWithDetails withTreatments = world.storedPrescription(u"physiotherapie"_s, 6);
    // Set on the object only, with no link rows stored: what is passed in decides whether the
    // question comes up. The orphan type below is set the same way, after storing.
    withTreatments.treatments = {world.massage};
    PrescriptionWithDetails orphan = world.storedPrescription(u"physiotherapie"_s, 6);
    orphan.prescription.type = u"orphan"_s;
    for (const PrescriptionWithDetails& prescription : {withTreatments, orphan})
        world.run(ensurePrescriptionTreatments(&world.screen, prescription, world.entry()));
    EXPECT_TRUE(world.asked.isEmpty());
}

TEST(PlannerEntry, OpensTheWizardTheDetailOrThePlanner)
{
    {
        SCOPED_TRACE("neither waitlist weeks nor a start: the wizard");
        EntryWorld world;
        world.storedPrescription(u"physiotherapie"_s, 6);
        // The empty options carry neither weeks nor a start, which leads to the wizard even though
        // a prescription exists.
        world.run(openTerminplannerForPatient(world.miaWithDetails(), &world.screen, {}, world.entry()));
        ASSERT_EQ(world.routes.size(), 1u);
        // Null when the route belongs to another page, so the assertion below also checks which
        // page was opened.
        const auto* args = world.routes[0].argsAs<PatientWizardRouteArgs>();
        ASSERT_NE(args, nullptr);
        EXPECT_EQ(args->patient->patient.id, world.mia.id);
        EXPECT_EQ(args->activePrescriptions.size(), 1);
    }
    {
        SCOPED_TRACE("waitlist weeks: the planner, confirming the first suggestion");
        EntryWorld world;
        const PrescriptionWithDetails prescription = world.storedPrescription(u"physiotherapie"_s, 6);
        // The stored prescription has no treatments, so the question comes up on the way to the
        // planner. The one treatment found in the route's prescription further down is this
        // answer.
        world.answer = std::vector<Treatment>{world.massage};
        world.run(openTerminplannerForPatient(world.miaWithDetails(), &world.screen,
                                              {.waitlistEntryId = 7, .waitlistWeeks = 4}, world.entry()));
        ASSERT_EQ(world.routes.size(), 1u);
        const auto* args = world.routes[0].argsAs<AddAppointmentFinderRouteArgs>();
        ASSERT_NE(args, nullptr);
        EXPECT_EQ(args->selectedPatient->patient.id, world.mia.id);
        EXPECT_EQ(args->selectedPrescription->prescription.id, prescription.prescription.id);
        EXPECT_EQ(args->selectedPrescription->treatments.size(), 1u);
        EXPECT_TRUE(args->autoConfirmFirstSuggestion);
        EXPECT_FALSE(args->prescriptionStepSkipped);
        EXPECT_EQ(args->initialShowWeeks, 4);
        EXPECT_EQ(args->waitlistEntryId, 7);
    }
    {
        SCOPED_TRACE("a sport therapist's slot without a sport prescription: the prescription detail");
        EntryWorld world;
        world.storedPrescription(u"physiotherapie"_s, 6);
        // Mia has only a physiotherapy prescription, so nothing fits the type of the chosen
        // therapist.
        world.therapistType = AppointmentType::sporttherapie;
        const DateTime start = DateTime::local(2023, 11, 20, 9);
        world.run(openTerminplannerForPatient(
            world.miaWithDetails(), &world.screen,
            {.initialAvailability = u"vormittags"_s, .preSelectedStart = start, .preSelectedTherapistId = *world.anna.id},
            world.entry()));
        ASSERT_EQ(world.routes.size(), 1u);
        const auto* args = world.routes[0].argsAs<PrescriptionDetailRouteArgs>();
        ASSERT_NE(args, nullptr);
        // The detail page opens without a prescription and takes over the start, the therapist and
        // the availability as fallbacks, so the chosen slot is not lost. The weeks stay unset
        // because this way does not come from the waitlist.
        EXPECT_TRUE(args->showAppointmentsWithoutPrescriptionFallback);
        EXPECT_FALSE(args->prescriptionWithDetails);
        EXPECT_EQ(args->fallbackPreSelectedStart, start);
        EXPECT_EQ(args->fallbackPreSelectedTherapistId, world.anna.id);
        EXPECT_EQ(args->fallbackInitialAvailability, u"vormittags"_s);
        EXPECT_EQ(args->fallbackWaitlistWeeks, std::nullopt);
    }
    {
        SCOPED_TRACE("a patient without id: nothing");
        EntryWorld world;
        // Waitlist weeks are passed along, which would open the planner for a stored patient; the
        // missing id has to win.
        PatientWithDetails unsaved = world.miaWithDetails();
        unsaved.patient.id.reset();
        world.run(openTerminplannerForPatient(unsaved, &world.screen, {.waitlistWeeks = 2}, world.entry()));
        EXPECT_TRUE(world.routes.empty());
    }
}
