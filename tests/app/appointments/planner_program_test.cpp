// The appointment planner in the running program: a practice with two therapists and their working hours;
// a new patient goes through the wizard ("Anlegen und Termine planen") into the planner, the suggestions
// are taken and the series is stored. In the demo practice, an existing patient's open prescription is
// planned from the calendar's "Terminplaner" while the therapists keep changing after the planner closed.
// Pictures of one plan, of two plans side by side and of a drag with the drop zones are saved
// (tests/screenshots/ of the build).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QTest>

#include "app/data/entities/appointment.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointments/planner/add_appointment_finder_screen.h"
#include "app/ui/office/screens/appointments/planner/finder_drop_zones.h"
#include "app/ui/office/screens/appointments/planner/finder_plan_control_bar.h"
#include "app/ui/office/screens/appointments/planner/multi_week_view.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/office/screens/calendar/calendar_side_bar.h"
#include "app/ui/office/screens/patients/patient_selection_screen.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_screen.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_steps.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_view_model.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view_base.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/wizard_choice_chip.h"
#include "tests/app/shell/demo_practice_program.h"
#include "tests/app/shell/program_world.h"
#include "tests/support/qt_messages.h"

using namespace Qt::StringLiterals;
using lumrik::test::DemoPracticeProgram;
using lumrik::test::ProgramWorld;

namespace {

// Lets virtual time pass until `done` holds (at most a minute of it).
bool waitFor(ProgramWorld& world, const std::function<bool()>& done)
{
    // The condition is tested before the first wait, so one that already holds costs no time, and
    // once more after the last, so a change in the final round still counts. `done` runs at least
    // twice and must not change anything.
    for (int i = 0; i < 60 && !done(); ++i)
        world.settle(10);
    return done();
}

bool toastShown(const ProgramWorld& world, const QString& message)
{
    // Looks only at toasts that still exist below the window, and the message must match as a
    // whole. It has to be called soon after the action, before the toast is gone.
    for (ToastWidget* toast : world.root.window()->findChildren<ToastWidget*>()) {
        if (toast->content().message == message)
            return true;
    }
    return false;
}

// Takes the first button with exactly this text that a user could press; a hidden or disabled one
// is passed over, and false is returned when none is left. Visibility is judged relative to the
// page.
bool clickButton(QWidget* page, const QString& label)
{
    for (KitButton* button : page->findChildren<KitButton*>()) {
        if (button->text() == label && button->isVisibleTo(page) && button->isEnabled()) {
            button->click();
            // Leaves the loop at once: the click may close the page, and the remaining pointers in
            // the list would then be dangling.
            return true;
        }
    }
    return false;
}

// While it lives, glibc fills freed memory with a pattern: code that reads an object after its page has
// gone crashes here as it did in the program, instead of reading the bytes that happened to remain.
class PoisonedFrees {
public:
    PoisonedFrees()
    {
#if defined(__GLIBC__)
        // The setting holds for the whole process, not just for this test's objects. Without glibc
        // the class does nothing, and the test runs with ordinary frees.
        mallopt(M_PERTURB, 0xA5);
#endif
    }
    ~PoisonedFrees()
    {
#if defined(__GLIBC__)
        // Goes back to what the environment asked for at the start of the process. An unset
        // variable reads as 0, which turns the filling off.
        mallopt(M_PERTURB, qEnvironmentVariableIntValue("MALLOC_PERTURB_"));
#endif
    }
    // A copy would switch the filling off when it is destroyed, while the first object is still
    // meant to keep it on.
    PoisonedFrees(const PoisonedFrees&) = delete;
    PoisonedFrees& operator=(const PoisonedFrees&) = delete;
};

// A failure of the running test for Qt's complaints about negative widget sizes, with the first of them.
void expectNoNegativeSizes(lumrik::test::QtMessages& messages)
{
    const QStringList negative = messages.take(u"Negative sizes"_s);
    // `value(0)` gives an empty string for an empty list where indexing would be out of range.
    EXPECT_TRUE(negative.isEmpty()) << negative.size() << " warnings, the first: " << negative.value(0).toStdString();
}

// An administrator of a set-up practice with two physiotherapists (Monday to Friday 8–17) and one treatment.
struct PlannerProgram : ProgramWorld {
    // Filled in by the constructor before the therapists are created, since `therapist` writes it
    // into each row.
    qint64 officeId = 0;
    Row tina;
    Row ole;

    // The order matters: the office comes first because the profile, the therapists and the
    // treatment carry its id, then the sign-in, and the program starts last, so it finds a
    // finished practice and a signed-in user.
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

    // Stores the therapist together with the working hours and returns the backend's row, whose id
    // the tests compare with the appointments.
    Row therapist(const char* first, const char* last, int color)
    {
        const Row row = await(service->from(u"therapist"_s)
                                  .insert(Row{{"first_name", first}, {"last_name", last}, {"color", color},
                                              {"roles", "physiotherapist"}, {"office_id", officeId}})
                                  .single());
        // Weekdays are stored from 0 for Monday, so 0 to 4 is Monday to Friday.
        for (int day = 0; day < 5; ++day) {
            await(service->from(u"therapist_working_hours"_s)
                      .insert(Row{{"therapist_id", row["id"]}, {"weekday", day}, {"start_time", "08:00:00"},
                                  {"end_time", "17:00:00"}, {"office_id", officeId}})
                      .single());
        }
        return row;
    }

    // Chips are found by their object name, which equals the label. An ASSERT in a helper leaves
    // only the helper: the test goes on after a missing chip and fails at its next step check.
    void clickChip(QWidget* page, const QString& label)
    {
        auto* chip = page->findChild<WizardChoiceChip*>(label);
        ASSERT_NE(chip, nullptr) << label.toStdString();
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        settle(5);
    }

    // The key goes to the widget that has the focus, as it would for a user. Focus in another
    // window, or none at all, falls back to the page itself.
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
    lumrik::test::QtMessages qtMessages;
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    // The name is typed only here, in the search field. The add button takes it into the wizard,
    // which is why the first Enter there passes the name step without any input, and the planner's
    // title later shows it.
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
    // The six set here has to come out again as six confirmed slots, six stored appointments and
    // the number in the toast.
    steps.countControllerFor(steps.state().prescriptions.first().key)->setText(u"6"_s);
    world.enterIn(wizard);
    ASSERT_EQ(steps.state().step, PatientWizardStep::treatments);
    world.clickChip(wizard, u"Krankengymnastik"_s);
    world.enterIn(wizard);
    ASSERT_EQ(steps.state().step, PatientWizardStep::therapists);
    // Choosing Tina here is what lets the planner start without its cover, and each stored
    // appointment has to carry her id.
    world.clickChip(wizard, u"Tina Kraft"_s);
    world.enterIn(wizard);
    ASSERT_EQ(steps.state().step, PatientWizardStep::availability);
    steps.availability()->setText(u"Mo-Fr vormittags"_s);
    world.settle(5);
    // Closes the wizard for the planner. `wizard` and `steps` refer to the wizard page and are not
    // used after this.
    ASSERT_TRUE(clickButton(wizard, u"Anlegen und Termine planen"_s));
    ASSERT_TRUE(waitFor(world, [&] { return world.top<AddAppointmentFinderScreen>() != nullptr; }));
    world.settle();

    auto* planner = world.top<AddAppointmentFinderScreen>();
    ASSERT_NE(planner, nullptr) << "the planner, not a placeholder";
    // A reference to the view model's state, not a copy: it is valid only while the planner is
    // open, so nothing below may read it after the series is created.
    const AddAppointmentState& state = planner->viewModel().state();
    // The wizard's prescription carries no date yet.
    EXPECT_EQ(planner->title(), u"Termine Jana Berg"_s);
    ASSERT_EQ(state.plans.size(), 1u);
    EXPECT_EQ(planner->controlBars().size(), 1);
    EXPECT_TRUE(planner->cover()->isHidden()) << "the wizard's therapist is chosen";
    ASSERT_FALSE(state.suggestions.isEmpty()) << "the planner suggests the series";
    world.save(u"planner_one_plan.png"_s);

    ASSERT_TRUE(clickButton(planner, u"Vorschläge übernehmen"_s));
    world.settle(5);
    ASSERT_EQ(planner->viewModel().state().confirmedSlots.size(), 6u);
    // All suggestions are confirmed by now, so the appointments are created without a question in
    // between. The test that starts from the calendar presses the same button with open
    // suggestions and gets one.
    ASSERT_TRUE(clickButton(planner, u"Termine erstellen"_s));
    ASSERT_TRUE(waitFor(world, [&] { return world.top<AddAppointmentFinderScreen>() == nullptr; }));
    world.settle(5);

    // Read from the backend, not from the planner, so this counts what was really stored.
    const std::vector<Row> rows = world.await(world.service->from(u"appointment"_s).select().list());
    ASSERT_EQ(rows.size(), 6u);
    for (const Row& row : rows) {
        EXPECT_EQ(row["status"], "planned");
        EXPECT_EQ(row["therapist_id"], world.tina["id"]);
    }
    // One treatment was chosen, so there is one link for each appointment.
    EXPECT_EQ(world.await(world.service->from(u"appointment_treatment"_s).select().list()).size(), 6u);
    EXPECT_TRUE(toastShown(world, u"6 Termine erstellt."_s));
    // One page left means that both the wizard and the planner have been taken off the stack.
    EXPECT_EQ(world.router().stackNames().size(), 1) << world.router().stackNames().join(u", "_s).toStdString();
    expectNoNegativeSizes(qtMessages);
}

TEST(PlannerProgram, TwoPlansSideBySideAndADragWithTheDropZones)
{
    PlannerProgram world;
    lumrik::test::QtMessages qtMessages;
    // The practice has only physiotherapists; the sport therapy prescription needs someone who can
    // take it. Sven's hours, 12 to 18, overlap with the others' 8 to 17 in the afternoon.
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
    // The stored patient replaces the local one because the prescriptions below need the id given
    // on storing.
    jana = world.await(entities.addAll<Patient>({jana})).at(0);
    std::vector<Prescription> rows;
    // Two therapy types make two prescriptions, and the planner turns each into a plan of its own.
    for (const char* type : {"physiotherapie", "sporttherapie"}) {
        Prescription prescription;
        prescription.officeId = world.officeId;
        prescription.patientId = jana.id;
        prescription.therapyType = QString::fromLatin1(type);
        prescription.numberOfAppointments = 6;
        // Counted from the world's virtual clock, so the prescription is three days old whatever
        // the real date is.
        prescription.date = DateTime::now(world.clock).dateOnly().addCalendarDays(-3);
        rows.push_back(prescription);
    }
    world.await(entities.addAll<Prescription>(rows));
    world.settle();

    // Only the patient is filled in, without prescriptions: the planner has to find the two plans
    // in the stored data itself.
    PatientWithDetails patient;
    patient.patient = jana;
    navigate(world.root.window(), AddAppointmentFinderRoute({.selectedPatient = std::make_shared<const PatientWithDetails>(patient)}));
    ASSERT_TRUE(waitFor(world, [&] { return world.top<AddAppointmentFinderScreen>() != nullptr; }));
    world.settle();
    auto* planner = world.top<AddAppointmentFinderScreen>();
    ASSERT_NE(planner, nullptr);
    ASSERT_EQ(planner->viewModel().state().plans.size(), 2u);
    ASSERT_EQ(planner->controlBars().size(), 2);
    EXPECT_FALSE(planner->pairingRow()->isHidden());
    ASSERT_EQ(planner->viewModel().columnPlans().size(), 2u) << "one column per plan";
    const QList<TimelineDayColumnBase*> days = planner->calendar()->weeks().at(1)->dayColumns();
    ASSERT_FALSE(days.isEmpty());
    // Each day carries one detector per plan, because both plans have their own column in it.
    EXPECT_EQ(planner->calendar()->detectorsOn(days.first()->date().toQDate()).size(), 2u);
    world.save(u"planner_two_plans.png"_s);

    // A planned slot picked up: the zones come out over the calendar.
    const DateTime tuesday = days.at(1)->date().dateOnly();
    // Confirms 9 to 10 on the week's second day for the first plan. The prescription's id decides
    // which of the two plans the slot belongs to.
    planner->viewModel().addToConfirmed(DateTimeRange{tuesday.add(std::chrono::hours(9)), tuesday.add(std::chrono::hours(10))},
                                        planner->viewModel().state().plans.at(0).prescription.prescription.id);
    world.settle(5);
    ASSERT_FALSE(planner->viewModel().state().confirmedSlots.empty());
    FinderSlotDrag& drag = planner->slotDrag();
    // Copied, because the list of confirmed slots may change while the drag is going on.
    const DateTimeRange slot = planner->viewModel().state().confirmedSlots.front().range;
    // The confirmed slot may have rebuilt the week's columns: take the column as it is now.
    const QList<TimelineDayColumnBase*> daysNow = planner->calendar()->weeks().at(1)->dayColumns();
    ASSERT_FALSE(daysNow.isEmpty());
    // The drag works in global coordinates, since it starts over a day column and ends over a
    // zone, and the two have different origins.
    const QPointF start = daysNow.first()->mapToGlobal(QPointF(10, 10));
    drag.press(slot, start);
    const FinderDropZone* zone = planner->dropZones()->deleteZone();
    // The middle of the delete zone, so the zone has to become active and not merely slide out.
    drag.move(zone->mapToGlobal(QPointF(zone->rect().center())));
    world.settle(5);
    EXPECT_TRUE(planner->dropZones()->isOut());
    EXPECT_TRUE(zone->isActive());
    world.save(u"planner_drag_drop_zones.png"_s);
    // Cancelled rather than dropped: over the delete zone a release would be a drop. The zones
    // have to go back in by themselves.
    drag.cancel();
    world.settle(5);
    EXPECT_FALSE(planner->dropZones()->isOut());
    expectNoNegativeSizes(qtMessages);
}

namespace {

// The demo practice's patient of that name; none when the demo has no such patient.
std::optional<Patient> demoPatient(DemoPracticeProgram& world, const QString& first, const QString& last)
{
    // The names must match exactly, and a patient without an id is passed over, so callers may
    // dereference the id of any result.
    for (const Patient& patient : world.await(getIt().get<UniversalEntityService>().getAll<Patient>())) {
        if (patient.firstName == first && patient.lastName == last && patient.id)
            return patient;
    }
    return std::nullopt;
}

// The patient's appointments that are not deleted: as the backend holds them, and in this device's database.
std::size_t storedAppointmentsOf(DemoPracticeProgram& world, qint64 patientId)
{
    // Deleted rows stay in the backend's table and are left out here; a null in the column counts
    // as not deleted.
    std::size_t count = 0;
    const std::vector<Row> rows =
        world.await(world.service->from(u"appointment"_s).select().eq(u"patient_id"_s, patientId).list());
    for (const Row& row : rows)
        count += row["deleted"] == true ? 0 : 1;
    return count;
}
std::size_t localAppointmentsOf(DemoPracticeProgram& world, qint64 patientId)
{
    // Counted through the program's own entity service. The test compares it with the backend's
    // count before it begins, so both can later be checked for the same increase.
    const std::vector<Appointment> all = world.await(getIt().get<UniversalEntityService>().getAll<Appointment>());
    return std::size_t(
        std::count_if(all.begin(), all.end(), [&](const Appointment& row) { return row.patientId == patientId; }));
}

// The alert on top with that title; null when another or none is open.
DialogAlert* topAlert(const ProgramWorld& world, const QString& title)
{
    // The last open host is taken as the one on top. A dialog of another kind fails the cast and
    // gives null, as does an alert with a different title, so `waitFor` can poll this until the
    // right one appears.
    const QList<DialogHost*> hosts = DialogHost::openHosts(world.root.window());
    auto* alert = hosts.isEmpty() ? nullptr : qobject_cast<DialogAlert*>(hosts.last()->card());
    if (!alert)
        return nullptr;
    for (TextTitleLarge* text : alert->findChildren<TextTitleLarge*>()) {
        if (text->text() == title)
            return alert;
    }
    return nullptr;
}

} // namespace

// Calendar → "Terminplaner" → an existing patient with an open prescription → the wizard's availability →
// the planner's suggestions taken and created. The planner's searches read the therapists from a throttled
// stream; once the page has closed, therapists and their hours change and time runs on: the program lives
// on, the series is stored once, and no page on the way laid out a widget at a negative size.
TEST(PlannerProgram, FromTheCalendarForAPatientWithAnOpenPrescription)
{
    DemoPracticeProgram world(QSize(1400, 900));
    const std::optional<Patient> frieda = demoPatient(world, u"Frieda"_s, u"Keller"_s);
    ASSERT_TRUE(frieda.has_value()) << "a demo patient";
    const qint64 patientId = *frieda->id;
    // The demo patient may already have appointments, so the test checks by how much the number
    // grows and not the number itself.
    const std::size_t storedBefore = storedAppointmentsOf(world, patientId);
    const std::size_t localBefore = localAppointmentsOf(world, patientId);
    ASSERT_EQ(localBefore, storedBefore);
    ASSERT_TRUE(world.openTab(u"Termine"_s));
    auto* calendar = world.shown<CalendarScreen>();
    ASSERT_NE(calendar, nullptr);
    lumrik::test::QtMessages qtMessages;
    // Declared after `world` and therefore destroyed before it: the filling covers the pages
    // closed during the test and ends before the world itself is taken down.
    PoisonedFrees poisoned;

    ASSERT_TRUE(clickButton(calendar->sideBar(), u"Terminplaner"_s));
    world.settle();
    // The selection has no meta object of its own: found as the router's page.
    auto* selection = dynamic_cast<PatientSelectionScreen*>(world.router().topPage());
    ASSERT_NE(selection, nullptr) << "Patientenauswahl";
    ProgramWorld::type(selection->searchField()->editor(), u"Frieda Keller"_s);
    world.settle(5);
    int row = -1;
    // Looks for the patient's id, not the name, so someone else left by the search cannot be
    // clicked by mistake. The row stays −1 when nobody matches.
    for (int i = 0; i < selection->model()->rowCount() && row < 0; ++i) {
        if (selection->model()->patientAt(i)->patient.id == patientId)
            row = i;
    }
    ASSERT_GE(row, 0) << "Frieda Keller listed";
    TableBody* table = selection->table();
    const QModelIndex index = table->model()->index(row, 0);
    // Item views handle the mouse in their viewport, and `visualRect` is given in its coordinates,
    // so the click goes there and not to the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    ASSERT_TRUE(waitFor(world, [&] { return world.top<PatientWizardScreen>() != nullptr; }));
    world.settle(5);

    auto* wizard = world.top<PatientWizardScreen>();
    PatientWizardViewModel& steps = wizard->viewModel();
    EXPECT_FALSE(steps.isNewPatient());
    // How many steps lie before the availability depends on what is already known of the patient,
    // so "Weiter" is pressed until it is reached. The limit of four keeps a stuck wizard from
    // looping for ever, and the check after the loop reports it.
    for (int i = 0; i < 4 && steps.state().step != PatientWizardStep::availability; ++i) {
        ASSERT_TRUE(clickButton(wizard, u"Weiter"_s)) << patientWizardStepName(steps.state().step).toStdString();
        world.settle(5);
    }
    ASSERT_EQ(steps.state().step, PatientWizardStep::availability);
    steps.availability()->setText(u"dienstags und donnerstags nachmittags"_s);
    world.settle(5);
    // For an existing patient the button reads "Termine planen"; a new one gets "Anlegen und
    // Termine planen".
    ASSERT_TRUE(clickButton(wizard, u"Termine planen"_s));
    ASSERT_TRUE(waitFor(world, [&] { return world.top<AddAppointmentFinderScreen>() != nullptr; }));
    auto* planner = world.top<AddAppointmentFinderScreen>();
    ASSERT_TRUE(waitFor(world, [&] { return !planner->viewModel().state().suggestions.isEmpty(); }))
        << "the planner suggests the rest of the prescription";
    world.settle();
    const AddAppointmentState& state = planner->viewModel().state();
    ASSERT_TRUE(state.confirmedSlots.empty());
    // Worked out now, because `state` belongs to the planner and must not be read once it has
    // closed. Paired suggestions are stored as appointments too, so they count.
    const std::size_t planned = std::size_t(state.suggestions.size()) + state.pairedSuggestions.size();
    ASSERT_GT(planned, 1u) << "the rest of a series";

    // Nothing is confirmed yet, so the planner first asks whether it should take its suggestions
    // over.
    ASSERT_TRUE(clickButton(planner, u"Termine erstellen"_s));
    ASSERT_TRUE(waitFor(world, [&] { return topAlert(world, u"Vorschläge übernehmen?"_s) != nullptr; }));
    DialogAlert* question = topAlert(world, u"Vorschläge übernehmen?"_s);
    ASSERT_NE(question->primaryButton(), nullptr);
    EXPECT_EQ(question->primaryButton()->button()->text(), u"Übernehmen & erstellen"_s);
    question->primaryButton()->button()->click();
    // From here on the planner and its view model are gone.
    ASSERT_TRUE(waitFor(world, [&] { return world.top<AddAppointmentFinderScreen>() == nullptr; }));
    EXPECT_TRUE(toastShown(world, u"%1 Termine erstellt."_s.arg(planned)));

    // The therapists' streams go on delivering: a colour and a working hour changed, time beyond the throttle.
    UniversalEntityService& entities = getIt().get<UniversalEntityService>();
    const std::vector<Therapist> therapists = world.await(entities.getAll<Therapist>());
    ASSERT_FALSE(therapists.empty());
    // The changes come one at a time with a short wait after each, so the streams deliver several
    // times and not once for all. The colour goes through the program's entity service and the new
    // Friday hours straight into the backend, which gives changes from both sides.
    for (const Therapist& therapist : therapists) {
        EXPECT_TRUE(world.await(entities.updateFields<Therapist>(*therapist.id, Row{{"color", 7}})));
        world.settle(1);
        world.await(world.service->from(u"therapist_working_hours"_s)
                        .insert(Row{{"therapist_id", *therapist.id}, {"weekday", 4}, {"start_time", "16:00:00"},
                                    {"end_time", "18:00:00"}, {"office_id", therapist.officeId}})
                        .single());
        world.settle(1);
    }
    world.settle();

    EXPECT_EQ(world.router().stackNames().size(), 1) << world.router().stackNames().join(u", "_s).toStdString();
    EXPECT_NE(world.shown<CalendarScreen>(), nullptr);
    // Exactly the planned number more: a series stored twice would show up here as twice the
    // increase. The local database has to have grown by the same number.
    EXPECT_EQ(storedAppointmentsOf(world, patientId), storedBefore + planned);
    EXPECT_EQ(localAppointmentsOf(world, patientId), localBefore + planned);
    expectNoNegativeSizes(qtMessages);
}

// The wizard says to leave the availability empty when it is not known: the planner then suggests from the
// therapists' working hours, absences and appointments, every suggestion inside a working time.
TEST(PlannerProgram, AnEmptyAvailabilitySuggestsWithinTheWorkingHours)
{
    DemoPracticeProgram world(QSize(1440, 900));
    const std::optional<Patient> frieda = demoPatient(world, u"Frieda"_s, u"Keller"_s);
    ASSERT_TRUE(frieda.has_value()) << "a demo patient";
    ASSERT_TRUE(world.openTab(u"Termine"_s));
    auto* calendar = world.shown<CalendarScreen>();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(clickButton(calendar->sideBar(), u"Terminplaner"_s));
    world.settle();
    auto* selection = dynamic_cast<PatientSelectionScreen*>(world.router().topPage());
    ASSERT_NE(selection, nullptr) << "Patientenauswahl";
    ProgramWorld::type(selection->searchField()->editor(), u"Frieda Keller"_s);
    world.settle(5);
    int row = -1;
    for (int i = 0; i < selection->model()->rowCount() && row < 0; ++i) {
        if (selection->model()->patientAt(i)->patient.id == frieda->id)
            row = i;
    }
    ASSERT_GE(row, 0);
    TableBody* table = selection->table();
    const QModelIndex index = table->model()->index(row, 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    ASSERT_TRUE(waitFor(world, [&] { return world.top<PatientWizardScreen>() != nullptr; }));
    world.settle(5);
    auto* wizard = world.top<PatientWizardScreen>();
    PatientWizardViewModel& steps = wizard->viewModel();
    for (int i = 0; i < 4 && steps.state().step != PatientWizardStep::availability; ++i) {
        ASSERT_TRUE(clickButton(wizard, u"Weiter"_s)) << patientWizardStepName(steps.state().step).toStdString();
        world.settle(5);
    }
    ASSERT_EQ(steps.state().step, PatientWizardStep::availability);
    // Cleared explicitly, so the test does not depend on whether the field already held something
    // for this patient.
    steps.availability()->setText(QString());
    world.settle(5);
    ASSERT_TRUE(clickButton(wizard, u"Termine planen"_s));
    ASSERT_TRUE(waitFor(world, [&] { return world.top<AddAppointmentFinderScreen>() != nullptr; }));
    auto* planner = world.top<AddAppointmentFinderScreen>();
    // The empty text has to arrive in the planner as empty; a text filled in on the way would make
    // the suggestions below prove nothing.
    EXPECT_TRUE(planner->viewModel().availabilityController().text().trimmed().isEmpty());
    // Also keeps the loop at the end from passing without having checked a single suggestion.
    ASSERT_TRUE(waitFor(world, [&] { return !planner->viewModel().state().suggestions.isEmpty(); }))
        << "suggestions without an availability";
    world.settle();
    world.save(u"planner_empty_availability.png"_s);

    const AddAppointmentState& state = planner->viewModel().state();
    // Only the hours of the therapists chosen in the planner count; a time when merely someone
    // else works has to fail.
    std::set<qint64> chosen;
    for (const Therapist& therapist : state.selectedTherapists)
        chosen.insert(therapist.id.value_or(0));
    std::vector<TherapistWorkingHour> hours;
    for (const Row& row : world.await(world.service->from(u"therapist_working_hours"_s).select().list()))
        hours.push_back(TherapistWorkingHour::fromJson(row));
    for (const DateTimeRange& suggestion : state.suggestions) {
        // Working hours are wall-clock times, so the suggestion has to be in local time before its
        // hour and weekday are compared.
        const DateTime start = suggestion.start.toLocal();
        const DateTime end = suggestion.end.toLocal();
        // The whole suggestion must lie within a single working time of a chosen therapist.
        // `weekday()` counts Monday as 1 and the stored rows as 0, hence the −1. With hours from
        // 08:00 to 17:00, a suggestion from 16:30 to 17:00 is inside: 480 ≤ 990 and 1020 ≤ 1020,
        // so ending exactly at closing time is allowed.
        const bool inside = std::ranges::any_of(hours, [&](const TherapistWorkingHour& hour) {
            return chosen.contains(hour.therapistId) && hour.weekday == start.weekday() - 1
                   && hour.startTime.minutesSinceMidnight() <= start.hour() * 60 + start.minute()
                   && end.hour() * 60 + end.minute() <= hour.endTime.minutesSinceMidnight();
        });
        EXPECT_TRUE(inside) << start.toIso8601String().toStdString();
    }
}
