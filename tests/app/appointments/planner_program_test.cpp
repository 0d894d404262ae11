// The appointment planner in the running program: a practice with two therapists and their working hours;
// a new patient goes through the wizard ("Anlegen und Termine planen") into the planner, the suggestions
// are taken and the series is stored. Pictures of one plan, of two plans side by side and of a drag with
// the drop zones are saved (tests/screenshots/ of the build).

#include <gtest/gtest.h>

#include <QTest>

#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointments/planner/add_appointment_finder_screen.h"
#include "app/ui/office/screens/appointments/planner/finder_drop_zones.h"
#include "app/ui/office/screens/appointments/planner/finder_plan_control_bar.h"
#include "app/ui/office/screens/appointments/planner/multi_week_view.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_screen.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_steps.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_view_model.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view_base.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/wizard/wizard_choice_chip.h"
#include "tests/app/shell/program_world.h"

using namespace Qt::StringLiterals;
using lumrik::test::ProgramWorld;

namespace {

// An administrator of a set-up practice with two physiotherapists (Monday to Friday 8–17) and one treatment.
struct PlannerProgram : ProgramWorld {
    qint64 officeId = 0;
    Row tina;
    Row ole;

    explicit PlannerProgram(QSize window = QSize(1400, 900)) : ProgramWorld(window)
    {
        privacyAcceptedOnThisDevice();
        const AuthUser user = backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
        const Row office = await(service->from(u"office"_s)
                                     .insert(Row{{"name", "Praxis A"}, {"onboarding_completed_at", "2026-01-05T09:00:00Z"},
                                                 {"appointment_slot_length", 30}, {"zip", "10115"}})
                                     .single());
        officeId = office["id"].get<qint64>();
        await(service->from(u"user_profile"_s).insert(backend_test::BackendWorld::profile(user, officeId)).single());
        tina = therapist("Tina", "Kraft", 2);
        ole = therapist("Ole", "Lind", 5);
        await(service->from(u"treatment"_s)
                  .insert(Row{{"name", "Krankengymnastik"}, {"short_name", "KG"}, {"duration", 30}, {"price_cents", 2500}, {"therapy_type", "physiotherapie"},
                              {"office_id", officeId}, {"without_therapist", false}})
                  .single());
        await(backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));
        lumrik::test::drainEvents();
        startProgram();
        settle();
    }

    Row therapist(const char* first, const char* last, int color)
    {
        const Row row = await(service->from(u"therapist"_s)
                                  .insert(Row{{"first_name", first}, {"last_name", last}, {"color", color},
                                              {"roles", "physiotherapist"}, {"office_id", officeId}})
                                  .single());
        for (int day = 0; day < 5; ++day) {
            await(service->from(u"therapist_working_hours"_s)
                      .insert(Row{{"therapist_id", row["id"]}, {"weekday", day}, {"start_time", "08:00:00"},
                                  {"end_time", "17:00:00"}, {"office_id", officeId}})
                      .single());
        }
        return row;
    }

    // Lets virtual time pass until `done` holds (at most a minute of it).
    bool waitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 60 && !done(); ++i)
            settle(10);
        return done();
    }

    bool toastShown(const QString& message) const
    {
        for (ToastWidget* toast : root.window()->findChildren<ToastWidget*>()) {
            if (toast->content().message == message)
                return true;
        }
        return false;
    }

    static bool clickButton(QWidget* page, const QString& label)
    {
        for (KitButton* button : page->findChildren<KitButton*>()) {
            if (button->text() == label && button->isVisibleTo(page) && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        return false;
    }

    void clickChip(QWidget* page, const QString& label)
    {
        auto* chip = page->findChild<WizardChoiceChip*>(label);
        ASSERT_NE(chip, nullptr) << label.toStdString();
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        settle(5);
    }

    void enterIn(QWidget* page)
    {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && focused->window() == root.window() ? focused : page, Qt::Key_Return);
        settle(5);
    }
};

} // namespace

TEST(PlannerProgram, FromTheWizardToAStoredSeries)
{
    PlannerProgram world;
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    ProgramWorld::type(patients->searchField()->editor(), u"Jana Berg"_s);
    world.settle(5);
    patients->addButton()->button()->click();
    world.settle();
    auto* wizard = world.top<PatientWizardScreen>();
    ASSERT_NE(wizard, nullptr);
    PatientWizardViewModel& steps = wizard->viewModel();
    world.enterIn(wizard);
    ASSERT_EQ(steps.state().step, PatientWizardStep::contact);
    steps.phone()->setText(u"0228 4711"_s);
    world.settle(5);
    world.enterIn(wizard);
    world.clickChip(wizard, u"Kasse"_s);
    world.enterIn(wizard);
    ASSERT_EQ(steps.state().step, PatientWizardStep::prescriptions);
    steps.countControllerFor(steps.state().prescriptions.first().key)->setText(u"6"_s);
    world.enterIn(wizard);
    ASSERT_EQ(steps.state().step, PatientWizardStep::treatments);
    world.clickChip(wizard, u"Krankengymnastik"_s);
    world.enterIn(wizard);
    ASSERT_EQ(steps.state().step, PatientWizardStep::therapists);
    world.clickChip(wizard, u"Tina Kraft"_s);
    world.enterIn(wizard);
    ASSERT_EQ(steps.state().step, PatientWizardStep::availability);
    steps.availability()->setText(u"Mo-Fr vormittags"_s);
    world.settle(5);
    ASSERT_TRUE(PlannerProgram::clickButton(wizard, u"Anlegen und Termine planen"_s));
    ASSERT_TRUE(world.waitFor([&] { return world.top<AddAppointmentFinderScreen>() != nullptr; }));
    world.settle();

    auto* planner = world.top<AddAppointmentFinderScreen>();
    ASSERT_NE(planner, nullptr) << "the planner, not a placeholder";
    const AddAppointmentState& state = planner->viewModel().state();
    // The wizard's prescription carries no date yet.
    EXPECT_EQ(planner->title(), u"Termine Jana Berg"_s);
    ASSERT_EQ(state.plans.size(), 1u);
    EXPECT_EQ(planner->controlBars().size(), 1);
    EXPECT_TRUE(planner->cover()->isHidden()) << "the wizard's therapist is chosen";
    ASSERT_FALSE(state.suggestions.isEmpty()) << "the planner suggests the series";
    world.save(u"planner_one_plan.png"_s);

    ASSERT_TRUE(PlannerProgram::clickButton(planner, u"Vorschläge übernehmen"_s));
    world.settle(5);
    ASSERT_EQ(planner->viewModel().state().confirmedSlots.size(), 6u);
    ASSERT_TRUE(PlannerProgram::clickButton(planner, u"Termine erstellen"_s));
    ASSERT_TRUE(world.waitFor([&] { return world.top<AddAppointmentFinderScreen>() == nullptr; }));
    world.settle(5);

    const std::vector<Row> rows = world.await(world.service->from(u"appointment"_s).select().list());
    ASSERT_EQ(rows.size(), 6u);
    for (const Row& row : rows) {
        EXPECT_EQ(row["status"], "planned");
        EXPECT_EQ(row["therapist_id"], world.tina["id"]);
    }
    EXPECT_EQ(world.await(world.service->from(u"appointment_treatment"_s).select().list()).size(), 6u);
    EXPECT_TRUE(world.toastShown(u"6 Termine erstellt."_s));
    EXPECT_EQ(world.router().stackNames().size(), 1) << world.router().stackNames().join(u", "_s).toStdString();
}

TEST(PlannerProgram, TwoPlansSideBySideAndADragWithTheDropZones)
{
    PlannerProgram world;
    const Row sven = world.await(world.service->from(u"therapist"_s)
                                     .insert(Row{{"first_name", "Sven"}, {"last_name", "Sport"}, {"color", 7},
                                                 {"roles", "sport_therapist"}, {"office_id", world.officeId}})
                                     .single());
    for (int day = 0; day < 5; ++day) {
        world.await(world.service->from(u"therapist_working_hours"_s)
                        .insert(Row{{"therapist_id", sven["id"]}, {"weekday", day}, {"start_time", "12:00:00"},
                                    {"end_time", "18:00:00"}, {"office_id", world.officeId}})
                        .single());
    }
    UniversalEntityService& entities = getIt().get<UniversalEntityService>();
    Patient jana;
    jana.officeId = world.officeId;
    jana.firstName = u"Jana"_s;
    jana.lastName = u"Berg"_s;
    jana.therapistId = world.tina["id"].get<qint64>();
    jana = world.await(entities.addAll<Patient>({jana})).at(0);
    std::vector<Prescription> rows;
    for (const char* type : {"physiotherapie", "sporttherapie"}) {
        Prescription prescription;
        prescription.officeId = world.officeId;
        prescription.patientId = jana.id;
        prescription.therapyType = QString::fromLatin1(type);
        prescription.numberOfAppointments = 6;
        prescription.date = DateTime::now(world.clock).dateOnly().addCalendarDays(-3);
        rows.push_back(prescription);
    }
    world.await(entities.addAll<Prescription>(rows));
    world.settle();

    PatientWithDetails patient;
    patient.patient = jana;
    navigate(world.root.window(), AddAppointmentFinderRoute({.selectedPatient = std::make_shared<const PatientWithDetails>(patient)}));
    ASSERT_TRUE(world.waitFor([&] { return world.top<AddAppointmentFinderScreen>() != nullptr; }));
    world.settle();
    auto* planner = world.top<AddAppointmentFinderScreen>();
    ASSERT_NE(planner, nullptr);
    ASSERT_EQ(planner->viewModel().state().plans.size(), 2u);
    ASSERT_EQ(planner->controlBars().size(), 2);
    EXPECT_FALSE(planner->pairingRow()->isHidden());
    ASSERT_EQ(planner->viewModel().columnPlans().size(), 2u) << "one column per plan";
    const QList<TimelineDayColumnBase*> days = planner->calendar()->weeks().at(1)->dayColumns();
    ASSERT_FALSE(days.isEmpty());
    EXPECT_EQ(planner->calendar()->detectorsOn(days.first()->date().toQDate()).size(), 2u);
    world.save(u"planner_two_plans.png"_s);

    // A planned slot picked up: the zones come out over the calendar.
    const DateTime tuesday = days.at(1)->date().dateOnly();
    planner->viewModel().addToConfirmed(DateTimeRange{tuesday.add(std::chrono::hours(9)), tuesday.add(std::chrono::hours(10))},
                                        planner->viewModel().state().plans.at(0).prescription.prescription.id);
    world.settle(5);
    ASSERT_FALSE(planner->viewModel().state().confirmedSlots.empty());
    FinderSlotDrag& drag = planner->slotDrag();
    const DateTimeRange slot = planner->viewModel().state().confirmedSlots.front().range;
    const QPointF start = days.first()->mapToGlobal(QPointF(10, 10));
    drag.press(slot, start);
    const FinderDropZone* zone = planner->dropZones()->deleteZone();
    drag.move(zone->mapToGlobal(QPointF(zone->rect().center())));
    world.settle(5);
    EXPECT_TRUE(planner->dropZones()->isOut());
    EXPECT_TRUE(zone->isActive());
    world.save(u"planner_drag_drop_zones.png"_s);
    drag.cancel();
    world.settle(5);
    EXPECT_FALSE(planner->dropZones()->isOut());
}
