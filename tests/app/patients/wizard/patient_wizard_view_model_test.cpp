// The new-patient wizard's view model against the embedded backend: the name split, the salutation preset,
// the steps per opening, the step checks, the appointment counts, and what `finish` stores, also after a
// failed write and on a retry.
#include <gtest/gtest.h>

#include "app/data/entities/prescription.h"
#include "tests/app/patients/wizard/wizard_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using wizard_test::WizardWorld;
using Step = PatientWizardStep;

namespace {

// Leaves the other arguments at their defaults, so the wizard opens without an existing patient,
// an active prescription or a preselected slot.
PatientWizardArgs named(const QString& name)
{
    PatientWizardArgs args;
    args.initialName = name;
    return args;
}

// The stored rows as the local mirror holds them (names are encrypted on the backend).
std::vector<Prescription> prescriptionsOf(WizardWorld& world, qint64 patientId)
{
    std::vector<Prescription> found;
    // Reads the whole table and filters here, so a size check on the result also catches a row
    // that was stored twice.
    for (const Prescription& row : world.run(world.entities.getAll<Prescription>())) {
        if (row.patientId == patientId)
            found.push_back(row);
    }
    return found;
}

// Matches the last name exactly, including case. Tests that share one world between several
// wizards therefore give each patient a different last name, so that the counts stay separate.
std::vector<Patient> patientsNamed(WizardWorld& world, const QString& lastName)
{
    std::vector<Patient> found;
    for (const Patient& row : world.run(world.entities.getAll<Patient>())) {
        if (row.lastName == lastName)
            found.push_back(row);
    }
    return found;
}

// Walks a new patient to the last step with one statutory physiotherapy prescription of `count`.
void fillNewPatient(PatientWizardViewModel& vm, const QString& count = u"6"_s)
{
    // The contact step needs an email or a phone number, and one of them is enough. The name step
    // has to be satisfied already, so callers open the wizard with a first and a last name.
    vm.phone()->setText(u"0228 123"_s);
    vm.next(); // name -> contact
    vm.next(); // contact -> form
    vm.selectPrescriptionFormType(PrescriptionFormType::statutory);
    vm.next();
    // Typed after the form is chosen, because choosing a form resets a count nobody has touched.
    // The wizard is now on the prescriptions step, and the tests toggle treatments and call
    // `finish` from here.
    vm.countControllerFor(vm.state().prescriptions.first().key)->setText(count);
}

} // namespace

TEST(PatientWizardViewModel, InitialNameAndSalutationPreset)
{
    WizardWorld world;
    struct Case {
        QString typed;
        QString first;
        QString last;
    };
    // The last word becomes the last name and everything before it the first name, with outer
    // spaces dropped. "  Anna Maria  Schmidt " gives "Anna Maria" and "Schmidt"; a single word is
    // taken as the last name, and blank input leaves both fields empty.
    const Case cases[] = {
        {u"  Anna Maria  Schmidt "_s, u"Anna Maria"_s, u"Schmidt"_s},
        {u"Schmidt"_s, u""_s, u"Schmidt"_s},
        {u"   "_s, u""_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto vm = world.wizard(named(c.typed));
        EXPECT_EQ(vm->firstName()->text(), c.first);
        EXPECT_EQ(vm->lastName()->text(), c.last);
    }

    PatientWithDetails existing;
    existing.patient = world.addPatient(u"Mia"_s, u"Zorn"_s);
    PatientWizardArgs args = named(u"Jonas Adam"_s);
    args.patient = existing;
    auto forExisting = world.wizard(args);
    EXPECT_EQ(forExisting->firstName()->text(), u"Mia"_s) << "an existing patient ignores the typed name";
    EXPECT_EQ(forExisting->lastName()->text(), u"Zorn"_s);

    auto vm = world.wizard(named(u"Anna Schmidt"_s));
    EXPECT_EQ(vm->title(), TitleType::frau);
    EXPECT_EQ(vm->gender(), GenderType::female);
    // Changing the field is enough to renew the preset: title and gender switch from frau/female
    // to herr/male without a further call.
    vm->firstName()->setText(u"Jürgen"_s);
    EXPECT_EQ(vm->title(), TitleType::herr);
    EXPECT_EQ(vm->gender(), GenderType::male);
    // A first name that yields no salutation clears the earlier preset instead of leaving "herr"
    // from the previous name.
    vm->firstName()->setText(u"Xqzt"_s);
    EXPECT_EQ(vm->title(), std::nullopt);
    vm->updateTitle(TitleType::dr);
    vm->firstName()->setText(u"Anna"_s);
    EXPECT_EQ(vm->title(), TitleType::dr) << "chosen by hand: the first name no longer presets";
    // The title chosen by hand stops the gender preset as well. "Anna" gave female above, but here
    // the gender stays empty.
    EXPECT_EQ(vm->gender(), std::nullopt);
}

TEST(PatientWizardViewModel, FirstNameCompletionOnlyForWhatIsTypedInTheWizard)
{
    WizardWorld world;
    struct Case {
        QString opened;
        QString typed; // empty: nothing typed after opening
        bool offered;
    };
    // The same first name is treated differently by origin: handed over at opening it offers
    // nothing, typed into the field it does. The last row shows that a single letter is too short
    // for an offer.
    const Case cases[] = {
        {u"Maria Neumann"_s, u""_s, false},
        {u"Maria Neumann"_s, u"Mari"_s, true},
        {u"Neumann"_s, u"Maria"_s, true},
        {u""_s, u"M"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.opened + u" / "_s + c.typed).toStdString());
        auto vm = world.wizard(named(c.opened));
        // Setting an empty text would wipe the handed-over first name, and the first row would
        // then no longer test an untouched field.
        if (!c.typed.isEmpty())
            vm->firstName()->setText(c.typed);
        const std::optional<QString> offered = vm->firstNameSuggestion();
        EXPECT_EQ(offered.has_value(), c.offered);
        if (offered) {
            // Checks the prefix rather than a fixed name, so the test does not depend on which
            // matching name is offered first.
            EXPECT_TRUE(offered->startsWith(vm->firstName()->text(), Qt::CaseInsensitive)) << offered->toStdString();
        }
    }
    auto vm = world.wizard(named(u"Maria Neumann"_s));
    EXPECT_EQ(vm->title(), TitleType::frau) << "the salutation still follows the handed-over first name";
}

TEST(PatientWizardViewModel, StepsByOpening)
{
    WizardWorld world;
    world.setPractice(true);
    auto fresh = world.wizard(named(u"Anna Schmidt"_s));
    EXPECT_EQ(fresh->activeSteps(), (QList<Step>{Step::name, Step::contact, Step::prescriptionForm, Step::prescriptions,
                                                 Step::treatments, Step::therapists, Step::availability}));
    EXPECT_EQ(fresh->state().step, Step::name);
    EXPECT_EQ(fresh->state().prescriptions.size(), 1) << "the first prescription arrives with the therapists";

    // An existing statutory patient for a physiotherapist's slot, whose one active physiotherapy prescription
    // has treatments: nothing to ask.
    Patient row;
    // Built by hand because the steps depend on the insurance type, which `addPatient` is not
    // given.
    row.firstName = u"Mia"_s;
    row.lastName = u"Zorn"_s;
    row.officeId = world.officeA;
    row.insuranceType = u"law"_s;
    PatientWithDetails existing;
    existing.patient = world.added(row);
    PrescriptionWithDetails active;
    // This prescription exists just in the arguments; 77 is an arbitrary id and no such row is
    // stored. The wizard has to judge by what it is handed.
    active.prescription.id = 77;
    active.prescription.patientId = existing.patient.id;
    active.prescription.therapyType = u"physiotherapie"_s;
    active.prescription.numberOfAppointments = 6;
    active.treatments = {world.krankengymnastik};
    PatientWizardArgs args;
    args.patient = existing;
    args.activePrescriptions = {active};
    // Counted from the world's own clock, so the slot lies two days ahead whenever the test runs.
    args.preSelectedStart = world.now().add(48h);
    args.preSelectedTherapistId = world.physio.id;
    auto forSlot = world.wizard(args);
    EXPECT_TRUE(forSlot->activeSteps().isEmpty());
    // An empty step list could also mean that loading has not finished. Both flags show that it is
    // the final answer.
    EXPECT_TRUE(forSlot->therapistsLoaded() && forSlot->practiceLoaded());
    // With no steps there is no count to divide by, so the progress is defined as complete.
    EXPECT_DOUBLE_EQ(forSlot->progressFraction(), 1.0);

    // The same patient without an active prescription and without a slot.
    args.activePrescriptions = {};
    // Both halves of the slot are cleared, since `args` is reused from the opening above.
    args.preSelectedStart.reset();
    args.preSelectedTherapistId.reset();
    auto without = world.wizard(args);
    // Name and contact are left out for an existing patient, and the notice about the missing
    // prescription stands where a new patient would choose the form.
    EXPECT_EQ(without->activeSteps(), (QList<Step>{Step::noActivePrescription, Step::prescriptions, Step::treatments,
                                                   Step::therapists, Step::availability}));
    EXPECT_EQ(without->nextLabel(), u"Neues Rezept erstellen"_s);
    EXPECT_TRUE(without->canSkip());
    // Skipping removes the current step together with the prescription, treatment and therapist
    // steps, so the wizard has to move to the one step that remains.
    without->skipPrescriptions();
    EXPECT_EQ(without->activeSteps(), (QList<Step>{Step::availability}));
    EXPECT_EQ(without->state().step, Step::availability);
}

TEST(PatientWizardViewModel, CanProceedByStep)
{
    WizardWorld world;
    world.setPractice(true);
    // A single word lands in the last name, which leaves the first name empty and blocks the first
    // step.
    auto vm = world.wizard(named(u"Schmidt"_s));
    EXPECT_FALSE(vm->canProceed()) << "no first name";
    vm->firstName()->setText(u" Anna "_s);
    EXPECT_TRUE(vm->canProceed());
    vm->next();
    ASSERT_EQ(vm->state().step, Step::contact);
    struct Contact {
        QString email;
        QString phone;
        bool ok;
    };
    // One way of contact suffices, but a malformed email blocks even beside a valid phone number,
    // and blanks count as empty. The last row restores valid input, because the `next` after the
    // loop has to leave this step.
    const Contact contacts[] = {
        {u""_s, u"0228 1"_s, true},
        {u"anna@example.org"_s, u""_s, true},
        {u"anna.example.org"_s, u"0228 1"_s, false},
        {u"  "_s, u"  "_s, false},
        {u""_s, u"0228 1"_s, true},
    };
    for (const Contact& c : contacts) {
        SCOPED_TRACE(c.email.toStdString());
        vm->email()->setText(c.email);
        vm->phone()->setText(c.phone);
        EXPECT_EQ(vm->canProceed(), c.ok);
    }
    vm->next();
    ASSERT_EQ(vm->state().step, Step::prescriptionForm);
    EXPECT_FALSE(vm->canProceed()) << "no form chosen";
    vm->selectPrescriptionFormType(PrescriptionFormType::statutory);
    vm->next();
    ASSERT_EQ(vm->state().step, Step::prescriptions);
    const int key = vm->state().prescriptions.first().key;
    EXPECT_EQ(vm->countControllerFor(key)->text(), u"6"_s);
    // A count has to be a whole number of at least 1; zero, empty text, letters and negative
    // numbers each block the step.
    for (const QString& count : {u"0"_s, u""_s, u"abc"_s, u"-2"_s}) {
        vm->countControllerFor(key)->setText(count);
        EXPECT_FALSE(vm->canProceed()) << count.toStdString();
    }
    vm->countControllerFor(key)->setText(u" 8 "_s);
    EXPECT_TRUE(vm->canProceed());
    vm->next();
    // The typed text was " 8 ", so the state receives it trimmed.
    EXPECT_EQ(vm->state().prescriptions.first().appointmentCount, u"8"_s) << "committed on moving on";
    EXPECT_TRUE(vm->canGoBack());
}

TEST(PatientWizardViewModel, CountsFormsAndEntries)
{
    WizardWorld world;
    world.setPractice(true);
    auto vm = world.wizard(named(u"Anna Schmidt"_s));
    vm->selectInsuranceType(InsuranceType::law);
    vm->addPrescription();
    ASSERT_EQ(vm->state().prescriptions.size(), 2);
    EXPECT_EQ(vm->state().prescriptions[1].therapyType, AppointmentType::sporttherapie) << "the first unused kind";
    EXPECT_FALSE(vm->canAddPrescription());
    // Entries are addressed by key rather than by index, because an index shifts when an entry is
    // removed.
    const int first = vm->state().prescriptions[0].key;
    const int second = vm->state().prescriptions[1].key;
    EXPECT_EQ(vm->countControllerFor(first)->text(), u"6"_s);
    // Typing into the second entry alone sets up the comparison below: the form change moves the
    // first count from 6 to 10 and leaves the typed 8.
    vm->countControllerFor(second)->setText(u"8"_s);
    vm->selectPrescriptionFormType(PrescriptionFormType::private_);
    EXPECT_EQ(vm->countControllerFor(first)->text(), u"10"_s) << "untouched counts follow the form";
    EXPECT_EQ(vm->countControllerFor(second)->text(), u"8"_s) << "a typed count stays";
    EXPECT_EQ(vm->state().prescriptions[0].formType, PrescriptionFormType::private_);
    // A kind used by another entry is not offered. The second entry holds sporttherapie, so the
    // first can keep just its own kind.
    EXPECT_EQ(vm->selectableTypesFor(vm->state().prescriptions[0]), QList<AppointmentType>{AppointmentType::physiotherapie});

    vm->removePrescription(second);
    ASSERT_EQ(vm->state().prescriptions.size(), 1);
    vm->removePrescription(first);
    EXPECT_EQ(vm->state().prescriptions.size(), 1) << "the only entry stays";

    // Treatments of the kind, without initial consultations, by name ignoring case; the search narrows.
    QStringList names;
    for (const Treatment& t : vm->selectableTreatmentsFor(vm->state().prescriptions[0]))
        names << t.name;
    EXPECT_EQ(names, (QStringList{u"Krankengymnastik"_s, u"massage"_s}));
    vm->treatmentSearch()->setText(u" mt "_s);
    EXPECT_EQ(vm->selectableTreatmentsFor(vm->state().prescriptions[0]).size(), 1) << "by short name";
    EXPECT_EQ(vm->selectableTherapistsFor(vm->state().prescriptions[0]).size(), 1);

    // With the prescriptions step after the form step and no form chosen, a recomputation returns to the form.
    auto fresh = world.wizard(named(u"Anna Schmidt"_s));
    fresh->phone()->setText(u"1"_s);
    fresh->next();
    fresh->next();
    ASSERT_EQ(fresh->state().step, Step::prescriptionForm);
    fresh->addPrescription();
    EXPECT_EQ(fresh->state().step, Step::prescriptionForm);

    // Statutory billing off: no statutory forms and no "law".
    world.setPractice(false);
    // The wizard was opened before the setting changed, so the form list has to follow the
    // practice without reopening.
    EXPECT_EQ(fresh->prescriptionFormTypes(), (QList<PrescriptionFormType>{PrescriptionFormType::private_,
                                                                          PrescriptionFormType::professionalAssociation,
                                                                          PrescriptionFormType::other}));
    EXPECT_FALSE(fresh->state().insuranceTypes.contains(InsuranceType::law));
    // Spaces and capitals around the setting do not stop it from being recognised.
    world.setPractice(true, u" STATUTORY_ONLY "_s);
    EXPECT_FALSE(fresh->prescriptionFormTypes().contains(PrescriptionFormType::private_));
}

TEST(PatientWizardViewModel, FinishStoresPatientPrescriptionAndLinks)
{
    struct Case {
        bool twoTherapists;
        bool expectTherapist;
    };
    // The same therapist is toggled in both cases, so the number of therapists in the world
    // decides whether the patient row gets one.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.twoTherapists);
        // A fresh world per case keeps the "Weiß" rows of the first case out of the counts of the
        // second.
        WizardWorld world(c.twoTherapists);
        world.setPractice(true);
        auto vm = world.wizard(named(u"Jürgen Weiß"_s));
        fillNewPatient(*vm);
        const int key = vm->state().prescriptions.first().key;
        vm->toggleTreatment(key, world.krankengymnastik);
        vm->toggleTherapist(key, world.physio);
        vm->availability()->setText(u" mittwochs ab 17 Uhr "_s);
        EXPECT_TRUE(world.run(vm->finish()));
        EXPECT_FALSE(vm->state().saving);
        ASSERT_EQ(patientsNamed(world, u"Weiß"_s).size(), 1u);
        const Patient patient = patientsNamed(world, u"Weiß"_s).front();
        EXPECT_EQ(patient.firstName, u"Jürgen"_s);
        EXPECT_EQ(patient.title, u"herr"_s);
        EXPECT_EQ(patient.gender, u"male"_s);
        EXPECT_EQ(patient.insuranceType, u"law"_s);
        EXPECT_EQ(patient.availability, u"mittwochs ab 17 Uhr"_s);
        EXPECT_EQ(patient.therapistId.has_value(), c.expectTherapist);
        const qint64 patientId = *patient.id;
        const std::vector<Prescription> prescriptions = prescriptionsOf(world, patientId);
        ASSERT_EQ(prescriptions.size(), 1u);
        EXPECT_EQ(prescriptions[0].formType, u"statutory"_s);
        EXPECT_EQ(prescriptions[0].therapyType, u"physiotherapie"_s);
        EXPECT_EQ(prescriptions[0].numberOfAppointments, 6);
        const qint64 prescriptionId = *prescriptions[0].id;
        const std::vector<Row> links = world.linksOf(prescriptionId);
        ASSERT_EQ(links.size(), 1u);
        // The link carries the prescription's count of 6. The fallback 0 makes a missing value
        // fail the check.
        EXPECT_EQ(links[0].value("count", qint64(0)), 6);
        ASSERT_TRUE(vm->firstPrescriptionDetail());
        EXPECT_EQ(vm->firstPrescriptionDetail()->prescription.id, prescriptionId);
        // Keyed by the stored id, not by the wizard's entry key. The chosen therapist is reported
        // here even when the patient row has none.
        EXPECT_EQ(vm->therapistsByPrescription().at(prescriptionId), QList<qint64>{*world.physio.id});
        EXPECT_TRUE(world.run(vm->finish())) << "finished: true again";
        EXPECT_EQ(patientsNamed(world, u"Weiß"_s).size(), 1u) << "and nothing stored twice";
        EXPECT_EQ(prescriptionsOf(world, patientId).size(), 1u);
    }
}

TEST(PatientWizardViewModel, FinishWithoutPrescriptionAndFailedInserts)
{
    WizardWorld world;
    world.setPractice(true);
    {
        auto vm = world.wizard(named(u"Ina Wolf"_s));
        fillNewPatient(*vm);
        // Skipping after the form and count were filled in discards that entry, so the patient is
        // stored alone.
        vm->skipPrescriptions();
        EXPECT_TRUE(world.run(vm->finish()));
        ASSERT_EQ(patientsNamed(world, u"Wolf"_s).size(), 1u);
        EXPECT_TRUE(prescriptionsOf(world, *patientsNamed(world, u"Wolf"_s)[0].id).empty());
    }
    {
        auto vm = world.wizard(named(u"Emil Koch"_s));
        fillNewPatient(*vm);
        vm->addPrescription();
        // Fails one matching request and lets later ones through: the patient is stored, the first
        // prescription is refused and the second succeeds.
        world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"prescription"_s});
        // A refused prescription is reported by a toast but does not make `finish` fail, unlike a
        // refused patient below.
        EXPECT_TRUE(world.run(vm->finish()));
        EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Rezept konnte nicht erstellt werden."_s});
        ASSERT_EQ(patientsNamed(world, u"Koch"_s).size(), 1u);
        const std::vector<Prescription> stored = prescriptionsOf(world, *patientsNamed(world, u"Koch"_s)[0].id);
        ASSERT_EQ(stored.size(), 1u) << "the other prescription is stored";
        EXPECT_EQ(stored[0].therapyType, u"sporttherapie"_s);
    }
    // The next block compares the whole toast list, so the earlier message has to go first.
    world.toasts->shown.clear();
    {
        auto vm = world.wizard(named(u"Nora Klein"_s));
        fillNewPatient(*vm);
        world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"patient"_s});
        EXPECT_FALSE(world.run(vm->finish()));
        EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Patient konnte nicht angelegt werden."_s});
        // The flag must be released after a failure as well, or the wizard would still count as
        // saving.
        EXPECT_FALSE(vm->state().saving);
        EXPECT_TRUE(patientsNamed(world, u"Klein"_s).empty());
    }
}

TEST(PatientWizardViewModel, FailedLinkWriteIsReportedAndTheRetryStoresOnlyWhatIsMissing)
{
    WizardWorld world;
    world.setPractice(true);
    auto vm = world.wizard(named(u"Greta Richter"_s));
    fillNewPatient(*vm);
    const int key = vm->state().prescriptions.first().key;
    vm->toggleTreatment(key, world.krankengymnastik);
    vm->toggleTreatment(key, world.massage);
    // This function writes the treatment links, so the failure comes after patient and
    // prescription are stored, which is the state the retry has to cope with.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::DatabaseFunction, u"replace_child_rows"_s});
    EXPECT_FALSE(world.run(vm->finish()));
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Anlegen fehlgeschlagen. Bitte erneut versuchen."_s});
    EXPECT_FALSE(vm->state().saving);
    EXPECT_TRUE(vm->canGoBack());
    EXPECT_EQ(world.linesStartingWith(u"❌ Patienten-Assistent: "_s).size(), 1);

    // The same view model is used again, as it has to remember what is already stored. The planned
    // failure was for one request and is used up.
    EXPECT_TRUE(world.run(vm->finish()));
    const std::vector<Patient> patients = patientsNamed(world, u"Richter"_s);
    ASSERT_EQ(patients.size(), 1u) << "the retry reuses the stored patient";
    const std::vector<Prescription> prescriptions = prescriptionsOf(world, *patients[0].id);
    ASSERT_EQ(prescriptions.size(), 1u) << "and the stored prescription";
    const std::vector<Row> links = world.linksOf(*prescriptions[0].id);
    ASSERT_EQ(links.size(), 2u);
    // Each treatment gets the full count of 6; it is not divided between the two.
    for (const Row& link : links)
        EXPECT_EQ(link.value("count", qint64(0)), 6);
}
