// The new-patient wizard on screen (offscreen) against the embedded backend: Enter in a field and after a
// chip, Enter while saving, the footer and its finish labels, the prescriptions step's optional parts, the
// full patient form, the automatic finish, the end at a slot without a prescription, the address and
// insurer fields, the way from the patients tab to the planner, and pictures of two steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app/data/services/appointments/dragged_slot_duration.h"
#include "app/data/services/prescriptions/orphan_prescription.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/entities/patient_signature.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/patients/patients_table_model.h"
#include "app/data/services/patients/insurer_names.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_registration.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_screen.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_steps.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/wizard/wizard_choice_chip.h"
#include "platform/async/detach.h"
#include "tests/app/patients/wizard/wizard_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;
using Step = PatientWizardStep;

namespace {

// Shows the wizard in a real window on top of the wizard world. Popping, navigating and replacing
// are recorded instead of carried out, so a test can see where the wizard wanted to go while the
// screen stays alive to be asked.
struct ScreenWorld : wizard_test::WizardWorld {
    KitWindow window{1200, 900};
    std::shared_ptr<DraggedSlotDuration> dragged = std::make_shared<DraggedSlotDuration>();
    std::shared_ptr<AddressService> address;
    PatientWizardScreen* screen = nullptr;
    QList<PageRouteInfo> navigated;
    QList<PageRouteInfo> replaced;
    int popped = 0;
    // The wizard's answer to whether its route is the top one. Setting it to false imitates
    // another route above it.
    bool current = true;
    // Empty by default, which makes the preparation of an appointment without a prescription fail.
    // The calls are recorded as pairs of office id and patient id.
    std::optional<Prescription> orphan;
    QList<std::pair<qint64, qint64>> orphanAsked;

    // Without the first flag the address pointer stays null, and the wizard runs without address
    // lookup. The second flag decides whether the practice offers two kinds of therapy, on which
    // the type chips of the prescriptions step depend.
    explicit ScreenWorld(bool withAddress = false, bool twoTherapists = true) : WizardWorld(twoTherapists)
    {
        if (withAddress)
            address = std::make_shared<AddressService>(client, scheduler);
        setPractice(true);
    }

    QCoro::Task<std::optional<Prescription>> answerOrphan(qint64 officeId, qint64 patientId)
    {
        orphanAsked << std::pair{officeId, patientId};
        co_return orphan;
    }

    // Builds the view model, puts the screen into the window and pumps until the first step is up.
    // The screen member points to the wizard opened last, and vm() and the other helpers
    // dereference it, so call this before any of them.
    PatientWizardScreen* open(PatientWizardArgs args)
    {
        auto vm = std::make_shared<PatientWizardViewModel>(
            PatientWizardViewModel::Dependencies{
                .therapists = entities.observe<Therapist>(),
                .treatments = entities.observe<Treatment>(),
                .office = office,
                .entities = sync_test::unowned(entities),
                .links = sync_test::unowned(links),
                .officeIds = PatientWorld::office,
                .address = address,
                .toasts = toasts,
                .clock = &clock,
                .draggedSlot = dragged,
                .orphanPrescription = [this](qint64 officeId,
                                             qint64 patientId) { return answerOrphan(officeId, patientId); },
            },
            std::move(args));
        screen = window.add(new PatientWizardScreen(
            vm,
            {.scheduler = &scheduler},
            {.pop = [this] { ++popped; },
             .navigate = [this](PageRouteInfo route) { navigated << route; },
             .replace = [this](PageRouteInfo route) { replaced << route; },
             .isCurrent = [this] { return current; }}));
        window.show();
        pump();
        return screen;
    }

    // Lets the queued calls, the backend and the fake timers run.
    void pump()
    {
        // Twenty rounds of 50 ms are one second of fake time. Settling before each advance lets a
        // timer's follow-up work start its own timers within the same call, and the last settle
        // handles what the final advance set off.
        for (int i = 0; i < 20; ++i) {
            KitWindow::settle();
            scheduler.advance(50ms);
        }
        KitWindow::settle();
    }

    PatientWizardViewModel& vm() const { return screen->viewModel(); }

    // Sends the key straight to the given widget, whether or not it has the focus, then waits out
    // everything the key starts. It is unsuitable where a running save has to stay pending.
    void enter(QWidget* target)
    {
        QTest::keyClick(target, Qt::Key_Return);
        pump();
    }

    // Enter where the keyboard focus is (the wizard when nothing has it).
    void enterHere()
    {
        // A focused widget in another window does not count. The test that begins on the patients
        // tab has two windows, and its key press must not end up in the wrong one.
        QWidget* focused = QApplication::focusWidget();
        enter(focused && focused->window() == &window.window ? focused : screen);
    }

    // Looks the chip up by object name, which equals its label. The result is null when the step
    // shows no such chip, and some tests use just that as their check.
    WizardChoiceChip* chip(const QString& label) const { return screen->findChild<WizardChoiceChip*>(label); }

    void click(QWidget* widget)
    {
        // Leaves only this helper when the widget is missing: the failure is recorded, but the
        // calling test goes on.
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        pump();
    }

    QStringList footerLabels() const
    {
        QStringList labels;
        for (const auto& [label, enabled] : screen->footerButtons())
            labels << label;
        return labels;
    }

    void saveShot(const QString& name)
    {
        // Takes the window as it is drawn now, so pump before calling. The picture goes to a
        // folder beside the test program, which is created when needed, and a failed save or audit
        // fails the test.
        const QImage shot = window.window.grab().toImage();
        const QString dir = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(dir);
        EXPECT_TRUE(lumrik::test::saveAudited(shot, &window.window, dir + u"/"_s + name));
    }

    // Arguments for an existing patient at a slot two days ahead. The patient is a stored row, but
    // the prescriptions exist only in memory, with ids 500, 501 and so on. One prescription with
    // treatments leaves the wizard nothing to ask; without treatments, or with a count of 0, there
    // is still a step to show.
    PatientWizardArgs slotArgs(bool withTreatments, int activeCount = 1)
    {
        Patient row;
        row.firstName = u"Mia"_s;
        row.lastName = u"Zorn"_s;
        row.officeId = officeA;
        row.insuranceType = u"law"_s;
        PatientWizardArgs args;
        args.patient = PatientWithDetails{};
        args.patient->patient = added(row);
        for (int i = 0; i < activeCount; ++i) {
            PrescriptionWithDetails active;
            active.prescription.id = 500 + i;
            active.prescription.patientId = args.patient->patient.id;
            active.prescription.therapyType = u"physiotherapie"_s;
            active.prescription.numberOfAppointments = 6;
            if (withTreatments)
                active.treatments = {krankengymnastik};
            args.activePrescriptions.push_back(active);
        }
        args.preSelectedStart = now().add(48h);
        args.preSelectedTherapistId = physio.id;
        return args;
    }
};

// Types text, also letters outside ASCII.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // The key click works with plain ASCII characters. A letter such as ü is sent as an event
        // that carries the text itself and no known key.
        if (c.unicode() < 128)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

PatientWizardArgs named(const QString& name)
{
    PatientWizardArgs args;
    args.initialName = name;
    return args;
}

} // namespace

TEST(PatientWizardScreen, EnterInAFieldAfterAChipAndWhileSaving)
{
    ScreenWorld world;
    world.open(named(u"Anna"_s));
    auto* name = qobject_cast<PatientWizardNameStep*>(world.screen->stepView());
    ASSERT_TRUE(name);
    // A search text of one word is taken as the last name, which leaves the first name to be
    // typed.
    EXPECT_EQ(world.vm().lastName()->text(), u"Anna"_s);
    QLineEdit* first = name->firstNameField()->lineEdit();
    ASSERT_TRUE(first);
    first->setFocus();
    QTest::keyClicks(first, u"Ixq"_s);
    world.pump();
    world.enter(first);
    EXPECT_EQ(world.vm().state().step, Step::contact) << "the field submits and moves on";

    world.vm().phone()->setText(u"0228 1"_s);
    world.vm().next();
    world.pump();
    ASSERT_EQ(world.vm().state().step, Step::prescriptionForm);
    // The key goes to the screen itself and not to a chip. With no form chosen the step may not
    // move.
    world.enter(world.screen);
    EXPECT_EQ(world.vm().state().step, Step::prescriptionForm) << "no form chosen: Enter is left to others";
    world.click(world.chip(u"Kasse"_s));
    EXPECT_EQ(world.vm().chosenFormType(), PrescriptionFormType::statutory);
    world.enter(world.chip(u"Kasse"_s));
    EXPECT_EQ(world.vm().state().step, Step::prescriptions) << "after a chip Enter moves on";

    // Straight to the last step, then Enter while the run is saving.
    world.vm().next();
    // Three steps from the prescriptions over treatments and therapists to the availability. All
    // of them may be left empty here.
    world.vm().next();
    world.vm().next();
    world.pump();
    ASSERT_TRUE(world.vm().isLastStep());
    world.controls.setAnswerDelay(500ms);
    // Started on the view model, past the screen's own finish handling. The screen's run counter
    // therefore stays at 0, and any other value would come from the Enter key below.
    QCoro::Task<bool> pending = world.vm().finish();
    ASSERT_TRUE(world.vm().state().saving);
    world.screen->setFocus();
    // A bare key click without pump(), which would let a second of fake time pass and the save
    // move on before the checks.
    QTest::keyClick(world.screen, Qt::Key_Return);
    EXPECT_EQ(world.screen->finishRuns(), 0) << "Enter while saving does nothing";
    EXPECT_EQ(world.screen->finishLabel(), u"Wird angelegt …"_s);
    EXPECT_TRUE(world.run(std::move(pending)));
    world.controls.setAnswerDelay(0ms);

    world.current = false;
    QTest::keyClick(world.screen, Qt::Key_Return);
    EXPECT_EQ(world.screen->finishRuns(), 0) << "another route lies on top";
}

// Two questions decide the wording: whether the patient already exists, and whether a slot was
// chosen. Each of the four combinations gets its own world and is checked before and during the
// save.
TEST(PatientWizardScreen, FinishLabelsAndFooter)
{
    struct Case {
        bool existing;
        bool slot;
        QString label;
        QString saving;
        QString title;
    };
    const Case cases[] = {
        {false, true, u"Patient und Termin erstellen"_s, u"Wird angelegt …"_s, u"Patient anlegen"_s},
        {false, false, u"Anlegen und Termine planen"_s, u"Wird angelegt …"_s, u"Patient anlegen"_s},
        {true, true, u"Termin erstellen"_s, u"Wird übernommen …"_s, u"Termin erstellen"_s},
        {true, false, u"Termine planen"_s, u"Wird übernommen …"_s, u"Termine vorbereiten"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        ScreenWorld world;
        // The existing patient comes with two prescriptions without treatments, so the wizard has
        // something to ask. With nothing to ask it would finish by itself before the label could
        // be read.
        PatientWizardArgs args = c.existing ? world.slotArgs(false, 2) : named(u"Anna Schmidt"_s);
        if (!c.slot) {
            args.preSelectedStart.reset();
            args.preSelectedTherapistId.reset();
        } else if (!c.existing) {
            args.preSelectedStart = world.now().add(48h);
            args.preSelectedTherapistId = world.physio.id;
        }
        world.open(args);
        EXPECT_EQ(world.screen->title(), c.title);
        EXPECT_EQ(world.screen->finishLabel(), c.label);
        // A changed preferred time keeps an existing patient's run waiting for the backend.
        world.vm().availability()->setText(u"abends"_s);
        world.controls.setAnswerDelay(500ms);
        QCoro::Task<bool> pending = world.vm().finish();
        EXPECT_EQ(world.screen->finishLabel(), c.saving);
        // Lets the save end before the world is destroyed, since the running task still uses its
        // stores and backend.
        world.run(std::move(pending));
    }

    ScreenWorld world;
    world.open(named(u"Anna Schmidt"_s));
    EXPECT_EQ(world.footerLabels(), (QStringList{u"Zur Patientenmaske"_s, u"Weiter"_s}));
    world.vm().next();
    world.pump();
    EXPECT_EQ(world.footerLabels(), (QStringList{u"Zurück"_s, u"Zur Patientenmaske"_s, u"Weiter"_s}));
    // The last footer entry is the forward button, and the second value of the pair says whether
    // it is enabled. On the contact step it waits for a way to reach the patient.
    EXPECT_FALSE(world.screen->footerButtons().last().second) << "no contact yet: forward disabled";
}

TEST(PatientWizardScreen, PrescriptionsStepPartsAndPatientForm)
{
    ScreenWorld world;
    world.open(named(u"  "_s));
    // A name of blanks counts as no name, so the form opens without a search text. Later " Ina "
    // and "Wolf" have to arrive as "Ina Wolf", trimmed and joined by one space.
    world.screen->openPatientForm();
    ASSERT_EQ(world.navigated.size(), 1);
    EXPECT_EQ(world.navigated[0].name, PatientDetailRoute::kName);
    EXPECT_EQ(world.navigated[0].argsAs<PatientDetailRouteArgs>()->initialSearchName, std::nullopt);
    world.vm().firstName()->setText(u" Ina "_s);
    world.vm().lastName()->setText(u"Wolf"_s);
    world.screen->openPatientForm();
    EXPECT_EQ(world.navigated[1].argsAs<PatientDetailRouteArgs>()->initialSearchName, u"Ina Wolf"_s);

    world.vm().next();
    world.vm().phone()->setText(u"1"_s);
    world.vm().next();
    world.vm().selectPrescriptionFormType(PrescriptionFormType::statutory);
    world.vm().next();
    world.pump();
    ASSERT_EQ(world.vm().state().step, Step::prescriptions);
    // Collects the labels afresh at each call, because adding an entry changes the buttons. Hidden
    // ones are left out: a remove button that exists but is not shown must not count.
    const auto labels = [&] {
        QStringList found;
        for (KitButton* button : world.screen->stepView()->findChildren<KitButton*>()) {
            if (button->isVisibleTo(world.screen))
                found << button->text();
        }
        return found;
    };
    EXPECT_FALSE(labels().contains(u"Entfernen"_s)) << "one entry";
    EXPECT_TRUE(world.chip(u"Physiotherapie"_s)) << "two kinds in the practice: type chips";
    world.saveShot(u"patient_wizard_prescriptions.png"_s);
    world.vm().addPrescription();
    world.pump();
    EXPECT_EQ(labels().count(u"Entfernen"_s), 2);

    // The same way through the steps in a practice with a single therapist. With one kind of
    // therapy there is no type to choose, so the chip lookup has to come back empty.
    ScreenWorld single(false, false);
    single.open(named(u"Ina Wolf"_s));
    single.vm().phone()->setText(u"1"_s);
    single.vm().next();
    single.vm().next();
    single.vm().selectPrescriptionFormType(PrescriptionFormType::statutory);
    single.vm().next();
    single.pump();
    ASSERT_EQ(single.vm().state().step, Step::prescriptions);
    EXPECT_FALSE(single.chip(u"Physiotherapie"_s)) << "one kind: no type chips";
}

// The slot, its therapist and the one prescription with treatments answer everything, so the
// wizard must finish without a key press.
TEST(PatientWizardScreen, NothingToAskFinishesByItselfOnce)
{
    ScreenWorld world;
    world.open(world.slotArgs(true));
    world.pump();
    EXPECT_TRUE(world.vm().activeSteps().isEmpty());
    EXPECT_EQ(world.screen->finishRuns(), 1);
    // Changes the state after the run has ended. A finish tied to each state change would start a
    // second time here.
    world.vm().toggleMoreFields();
    world.pump();
    EXPECT_EQ(world.screen->finishRuns(), 1) << "exactly once";
    ASSERT_EQ(world.replaced.size(), 1) << "no booking service here: on to the planner";
    const auto* args = world.replaced[0].argsAs<AddAppointmentFinderRouteArgs>();
    ASSERT_TRUE(args);
    EXPECT_EQ(args->selectedPatient->patient.id, world.vm().args().patient->patient.id);
    // The id slotArgs() gives to its first prescription. It shows that the active prescription was
    // passed on and no new one created.
    EXPECT_EQ(args->selectedPrescription->prescription.id, 500);
    EXPECT_TRUE(args->prescriptionStepSkipped);
}

TEST(PatientWizardScreen, SlotWithoutPrescriptionAndNoOrphan)
{
    ScreenWorld world;
    PatientWizardArgs args = world.slotArgs(false, 0);
    // Filed before the wizard opens and under the same start, as the patient selection would leave
    // it. The check at the end reads it under that start again.
    world.dragged->request(45, args.preSelectedStart);
    world.open(args);
    ASSERT_EQ(world.vm().state().step, Step::noActivePrescription);
    // Sets off the finish: the wizard asks for an orphan prescription, gets none, shows the error
    // and still goes on to the planner with the chosen start. The user keeps the slot although the
    // direct booking was not possible.
    world.screen->skipPrescriptions();
    world.pump();
    world.pump();
    ASSERT_EQ(world.orphanAsked.size(), 1);
    EXPECT_EQ(world.orphanAsked[0], (std::pair{world.officeA, *world.vm().args().patient->patient.id}));
    EXPECT_EQ(world.toasts->shown.back(), u"error: Termin ohne Rezept konnte nicht vorbereitet werden."_s);
    ASSERT_EQ(world.replaced.size(), 1);
    const auto* planner = world.replaced[0].argsAs<AddAppointmentFinderRouteArgs>();
    EXPECT_FALSE(planner->prescriptionJustCreated);
    EXPECT_EQ(planner->preSelectedStart, args.preSelectedStart);
    EXPECT_EQ(world.dragged->consumeFor(*args.preSelectedStart), 45) << "the dragged length is handed back";
}

TEST(PatientWizardScreen, OrphanPrescriptionIsReusedOrCreated)
{
    wizard_test::WizardWorld world;
    const Patient mia = world.addPatient(u"Mia"_s, u"Zorn"_s);
    // The streams are fed by hand and hold an empty list from the start. The lookup therefore gets
    // a first value at once and finds nothing to reuse.
    BehaviorSubject<std::vector<PrescriptionWithDetails>> prescriptions{std::vector<PrescriptionWithDetails>{}};
    BehaviorSubject<std::vector<Invoice>> invoices{std::vector<Invoice>{}};
    const OrphanPrescriptionSource source{.prescriptions = prescriptions,
                                          .invoices = invoices,
                                          .entities = sync_test::unowned(world.entities),
                                          .clock = &world.clock};
    const std::optional<Prescription> created = world.run(findOrCreateOrphanPrescription(source, world.officeA, *mia.id));
    ASSERT_TRUE(created && created->id);
    EXPECT_TRUE(created->isOrphan());
    EXPECT_EQ(created->patientId, mia.id);
    PrescriptionWithDetails entry;
    entry.prescription = *created;
    BehaviorSubject<std::vector<PrescriptionWithDetails>> withOrphan{std::vector<PrescriptionWithDetails>{entry}};
    // Differs from the first source only in its prescriptions, which now contain the row just
    // created. The same id coming back proves that it was found there and not stored a second
    // time.
    OrphanPrescriptionSource second = source;
    second.prescriptions = withOrphan;
    const std::optional<Prescription> again = world.run(findOrCreateOrphanPrescription(second, world.officeA, *mia.id));
    EXPECT_EQ(again->id, created->id) << "the existing one is reused";
}

// Types an address without choosing any suggestion and follows it to the stored row. A lookup that
// brings nothing must neither open a list nor show a message, and the typed text has to be kept as
// it is.
TEST(PatientWizardScreen, AddressAndInsurerFields)
{
    ScreenWorld world(true);
    world.open(named(u"Ina Wolf"_s));
    auto* name = qobject_cast<PatientWizardNameStep*>(world.screen->stepView());
    ASSERT_TRUE(name);
    world.vm().toggleMoreFields();
    world.pump();
    PatientWizardMoreFields* more = name->moreFields();
    EXPECT_EQ(insurerNames().size(), 96);
    EXPECT_EQ(insurerNames().first(), u"AOK Baden-Württemberg"_s);
    EXPECT_EQ(insurerNames().last(), u"WÜRZBURGER Versicherungs-AG"_s);
    EXPECT_EQ(more->insuranceField()->options().suggestions, insurerNames());

    QLineEdit* zip = more->postalCodeField()->lineEdit();
    zip->setFocus();
    QTest::keyClicks(zip, u"53111"_s);
    QTest::keyClicks(more->cityField()->lineEdit(), u"Bonn"_s);
    QTest::keyClicks(more->streetField()->lineEdit(), u"Hauptstr"_s);
    world.pump();
    // One more second on top of the pumps, so that a delayed lookup has had time to run before its
    // silence is checked.
    world.scheduler.advance(1s);
    world.pump();
    EXPECT_FALSE(more->postalCodeField()->isSuggestionListShown());
    EXPECT_FALSE(more->streetField()->isSuggestionListShown());
    EXPECT_TRUE(world.toasts->shown.empty()) << "no message";
    world.vm().next();
    world.vm().phone()->setText(u"1"_s);
    world.vm().next();
    world.vm().selectPrescriptionFormType(PrescriptionFormType::statutory);
    world.vm().next();
    world.vm().skipPrescriptions();
    EXPECT_TRUE(world.run(world.vm().finish()));
    const std::vector<Patient> rows = world.run(world.entities.getAll<Patient>());
    const auto wolf = std::find_if(rows.begin(), rows.end(), [](const Patient& row) { return row.lastName == u"Wolf"_s; });
    // Serves the failure message only: when the patient is missing, it lists who was stored
    // instead.
    QStringList stored;
    for (const Patient& row : rows)
        stored << row.firstName + u' ' + row.lastName;
    ASSERT_NE(wolf, rows.end()) << stored.join(u", "_s).toStdString();
    EXPECT_EQ(wolf->city, u"Bonn"_s);
    EXPECT_EQ(wolf->zip, u"53111"_s);
    EXPECT_EQ(wolf->street, u"Hauptstr"_s);
}

// Follows one new patient from the search field to the planner and back to the list, largely with
// keys and clicks. It checks that each step hands its values to the next and that what is stored
// matches what the planner receives.
TEST(PatientWizardScreen, FromThePatientsTabToThePlanner)
{
    ScreenWorld world;
    auto patientsVm = std::make_shared<PatientsViewModel>(PatientsViewModel::Dependencies{
        .patients = world.patients.observePatientsWithDetails(),
        .therapists = world.entities.observe<Therapist>(),
        .signatures = world.entities.observe<PatientSignature>(),
        .toasts = world.toasts,
        .clock = &world.clock});
    KitWindow tab(1200, 900);
    auto* patients = tab.add(new PatientsScreen(patientsVm, world.clock));
    QList<PageRouteInfo> fromTab;
    patients->setNavigate([&](PageRouteInfo route) { fromTab << route; });
    tab.show();
    world.pump();
    // The name holds ü and ß, which a plain series of key clicks would not deliver. It has to come
    // through the route and the store unchanged, as the rows are later searched for "Weiß".
    typeText(patients->searchField()->lineEdit(), u"Jürgen Weiß"_s);
    world.pump();
    QTest::keyClick(patients->searchField()->lineEdit(), Qt::Key_Return);
    world.pump();
    ASSERT_EQ(fromTab.size(), 1);
    ASSERT_EQ(fromTab[0].name, PatientWizardRoute::kName);
    // Out of the way before the wizard opens, so that the focus can move to the wizard's window
    // for enterHere().
    tab.window.hide();

    world.open(patientWizardArgsFrom(fromTab[0].argsAs<PatientWizardRouteArgs>()));
    // Nothing but the name was entered, so the title and the gender must have been derived from
    // the first name.
    EXPECT_EQ(world.vm().title(), TitleType::herr);
    EXPECT_EQ(world.vm().gender(), GenderType::male);
    world.saveShot(u"patient_wizard_name.png"_s);
    auto* name = qobject_cast<PatientWizardNameStep*>(world.screen->stepView());
    ASSERT_TRUE(name);
    world.enter(name->lastNameField()->lineEdit());
    ASSERT_EQ(world.vm().state().step, Step::contact);
    world.vm().phone()->setText(u"0228 4711"_s);
    world.enterHere();
    world.click(world.chip(u"Kasse"_s));
    world.enter(world.chip(u"Kasse"_s));
    ASSERT_EQ(world.vm().state().step, Step::prescriptions);
    // The count field belongs to one prescription entry and is looked up by that entry's key. The
    // 6 typed here has to turn up twice: as the number of appointments and as the count on the
    // treatment link.
    world.vm().countControllerFor(world.vm().state().prescriptions.first().key)->setText(u"6"_s);
    world.enterHere();
    ASSERT_EQ(world.vm().state().step, Step::treatments);
    world.click(world.chip(u"Krankengymnastik"_s));
    world.enter(world.chip(u"Krankengymnastik"_s));
    ASSERT_EQ(world.vm().state().step, Step::therapists);
    world.click(world.chip(u"Tina Kraft"_s));
    world.enter(world.chip(u"Tina Kraft"_s));
    ASSERT_EQ(world.vm().state().step, Step::availability);
    world.vm().availability()->setText(u"mittwochs ab 17 Uhr"_s);
    world.pump();
    ASSERT_FALSE(world.footerLabels().isEmpty());
    ASSERT_EQ(world.footerLabels().last(), u"Anlegen und Termine planen"_s);
    KitButton* finish = nullptr;
    for (KitButton* button : world.screen->findChildren<KitButton*>()) {
        // The label alone is not enough, because a button with the same text may exist unseen.
        // When none is visible the pointer stays null, and click() reports it.
        if (button->text() == u"Anlegen und Termine planen"_s && button->isVisibleTo(world.screen))
            finish = button;
    }
    world.click(finish);
    // The save runs through several backend calls, so up to five more fake seconds are allowed.
    // The loop ends as soon as the wizard has moved on.
    for (int i = 0; i < 5 && world.replaced.isEmpty(); ++i)
        world.pump();

    const std::vector<Patient> rows = world.run(world.entities.getAll<Patient>());
    const auto weiss = std::find_if(rows.begin(), rows.end(), [](const Patient& row) { return row.lastName == u"Weiß"_s; });
    ASSERT_NE(weiss, rows.end());
    const qint64 patientId = *weiss->id;
    std::vector<Prescription> prescriptions;
    for (const Prescription& row : world.run(world.entities.getAll<Prescription>())) {
        if (row.patientId == patientId)
            prescriptions.push_back(row);
    }
    ASSERT_EQ(prescriptions.size(), 1u);
    EXPECT_EQ(prescriptions[0].formType, u"statutory"_s);
    EXPECT_EQ(prescriptions[0].therapyType, u"physiotherapie"_s);
    EXPECT_EQ(prescriptions[0].numberOfAppointments, 6);
    const qint64 prescriptionId = *prescriptions[0].id;
    ASSERT_EQ(world.linksOf(prescriptionId).size(), 1u);
    // Falls back to 0 when the link has no count, so a missing value fails the check just like a
    // wrong one.
    EXPECT_EQ(world.linksOf(prescriptionId)[0].value("count", qint64(0)), 6);

    ASSERT_EQ(world.replaced.size(), 1);
    EXPECT_EQ(world.replaced[0].name, AddAppointmentFinderRoute::kName);
    const auto* planner = world.replaced[0].argsAs<AddAppointmentFinderRouteArgs>();
    EXPECT_EQ(planner->selectedPatient->patient.id, patientId);
    EXPECT_EQ(planner->selectedPrescription->prescription.id, prescriptionId);
    EXPECT_EQ(planner->initialAvailability, u"mittwochs ab 17 Uhr"_s);
    EXPECT_TRUE(planner->prescriptionJustCreated);
    // The chosen therapist reaches the planner filed under the id of the new prescription, which
    // did not exist when the chip was clicked.
    EXPECT_EQ(planner->initialTherapistsByPrescription->at(prescriptionId), QList<qint64>{*world.physio.id});

    // Back on the tab, the list holds the new patient.
    world.window.window.hide();
    tab.window.show();
    world.settle();
    world.pump();
    QStringList names;
    for (int row = 0; row < patients->model()->rowCount(); ++row) {
        // A row without a patient gives null and is passed over.
        if (const PatientWithDetails* entry = patients->model()->patientAt(row))
            names << entry->patient.lastName;
    }
    EXPECT_TRUE(names.contains(u"Weiß"_s)) << names.join(u", "_s).toStdString();
}
