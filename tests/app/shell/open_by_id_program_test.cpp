// Opening a patient's or a therapist's page by id in the running program with the demo practice.

#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/services/patients/patient_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "platform/reactive/first.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;

namespace {

struct OpenByIdProgram : lumrik::test::DemoPracticeProgram {
    // Asks the router anew on each call, so after a page has opened the next one is opened from
    // there.
    QWidget* context() const { return router().topPage(); }

    void run(QCoro::Task<void> task)
    {
        // The task must be moved, as it can't be copied. Once it is done, a short settle lets the
        // page change go on.
        await(std::move(task));
        settle(5);
    }
};

} // namespace

TEST(OpenById, OpensThePatientOrTherapistAndStaysPutForAnUnknownId)
{
    OpenByIdProgram program;
    // Takes the first value of the live query, which supplies ids that really exist.
    const std::vector<PatientWithDetails> patients =
        program.await(first(getIt().get<PatientService>().observePatientsWithDetails()));
    const std::vector<TherapistWithDetails> therapists =
        program.await(first(getIt().get<TherapistService>().observeTherapistsWithDetails()));
    ASSERT_FALSE(patients.empty());
    // The test opens `therapists[1]`, so a lookup that just took the first row would be noticed.
    ASSERT_GE(therapists.size(), 2u);
    const QStringList atStart = program.router().stackNames();

    // Both calls must leave the stack as it was, so the snapshot is compared only after the
    // second.
    program.run(openPatientDetailById(program.context(), 987654));
    program.run(openTherapistDetailById(program.context(), 987654, 1));
    EXPECT_EQ(program.router().stackNames(), atStart) << "an unknown id opens nothing";

    const PatientWithDetails& patient = patients.back();
    program.run(openPatientDetailById(program.context(), *patient.patient.id));
    ASSERT_EQ(program.router().top()->name, u"PatientDetailRoute"_s);
    const auto* patientArgs = program.router().top()->argsAs<PatientDetailRouteArgs>();
    ASSERT_NE(patientArgs, nullptr);
    ASSERT_TRUE(patientArgs->patientWithDetails);
    EXPECT_EQ(patientArgs->patientWithDetails->patient.id, patient.patient.id);

    const TherapistWithDetails& therapist = therapists[1];
    // The 1 is the tab to open and comes back below as `initialTab`.
    program.run(openTherapistDetailById(program.context(), *therapist.therapist.id, 1));
    ASSERT_EQ(program.router().top()->name, u"TherapistDetailRoute"_s);
    const auto* therapistArgs = program.router().top()->argsAs<TherapistDetailRouteArgs>();
    ASSERT_NE(therapistArgs, nullptr);
    ASSERT_TRUE(therapistArgs->therapist);
    EXPECT_EQ(therapistArgs->therapist->therapist.id, therapist.therapist.id);
    EXPECT_EQ(therapistArgs->initialTab, 1);
    // The page also gets the whole list of therapists, not just the one opened. The cast avoids
    // comparing signed with unsigned sizes.
    EXPECT_EQ(therapistArgs->existingTherapists.size(), qsizetype(therapists.size()));
}

TEST(OpenById, AWidgetGoneBeforeTheDataArrivesNavigatesNowhere)
{
    OpenByIdProgram program;
    const std::vector<PatientWithDetails> patients =
        program.await(first(getIt().get<PatientService>().observePatientsWithDetails()));
    ASSERT_FALSE(patients.empty());
    const QStringList atStart = program.router().stackNames();

    auto* doomed = new QWidget(program.context());
    // A QCoro task starts when called, so this runs up to its first wait while `doomed` still
    // exists. It is awaited only after the delete, so it resumes with the widget gone; awaiting it
    // earlier would test an ordinary opening. The id belongs to a real patient, so an unchanged
    // stack is not due to a failed lookup.
    QCoro::Task<void> opening = openPatientDetailById(doomed, *patients.front().patient.id);
    delete doomed; // the live query answers from the event loop, after this
    program.run(std::move(opening));
    EXPECT_EQ(program.router().stackNames(), atStart);
}
