// Taking the patient's values printed on a prescription over into the record, or rejecting them: the
// writes on the embedded backend, the settled keys, the refusals, the fade-out switch, and the card.
#include <gtest/gtest.h>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_diff_section.h"
#include "app/ui/office/screens/patients/detail/shared/proposal_change_item.h"
#include "tests/app/patients/detail/prescription_detail_world.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace prescription_test;

namespace {

// Compares a prescription's printed patient values with the record and takes them over or settles
// them, first through the view model against the embedded backend, then in the card alone.
// ValuesWorld adds a postal code lookup, a prescription that differs from the record and readers
// for the stored rows. Taking a value writes the patient and then notes its key on the
// prescription; rejecting writes the prescription alone. The tests therefore look at both the
// stored rows and the model's state, and make one of the two writes fail on purpose.
struct ValuesWorld : DetailWorld {
    ValuesWorld()
    {
        backend.registerDatabaseFunction(u"geocode_zip"_s, [](FunctionContext&, const Row& params) {
            // One known postal code has a location and any other gives an empty text, so a
            // location in the record can be traced back to 10115.
            return Row(params["p_zip"].get<std::string>() == "10115" ? "52.53,13.38" : "");
        });
    }

    // Mia's prescription with another last name and an address her record lacks.
    PrescriptionWithDetails differing()
    {
        PrescriptionWithDetails saved = savedPrescription();
        Prescription& p = saved.prescription;
        p.firstName = u"Mia"_s;
        p.lastName = u"Zorn-Berg"_s;
        p.patientZipCode = u"10115"_s;
        p.patientCity = u"Berlin"_s;
        // The change is written to the backend before the model is opened, so the stored row and
        // the copy handed to the model agree.
        run(entities.update<Prescription>(p));
        return saved;
    }

    std::unique_ptr<PrescriptionDetailViewModel> openValues(PrescriptionWithDetails prescription)
    {
        PrescriptionDetailViewModel::Dependencies d = dependencies();
        // The patient service is added to the common dependencies because taking a value over has
        // to update the patient.
        d.patients = sync_test::unowned<PatientService>(patients);
        auto model = std::make_unique<PrescriptionDetailViewModel>(std::move(d), miaWithDetails(), std::move(prescription));
        model->setDialogParent(&screen);
        settleAll();
        return model;
    }

    // Reads the backend's rows and not the model's state, so a value that was changed on screen
    // but not saved is noticed. A missing patient throws, which ends the test with a clear
    // message.
    Patient storedMia()
    {
        for (const Row& row : rowsOf(u"patient"_s)) {
            if (row["id"] == *mia.id)
                return Patient::fromJson(row);
        }
        throw StateError(u"Mia is not stored"_s);
    }

    // Relies on a stored prescription being there, and reads the first one, which in these tests
    // is the one from differing().
    QStringList settledKeys() { return storedPrescriptions().front().dismissedPatientDiffKeys; }
};

// These filters aim an injected failure at one kind of write, so the other requests of the same
// action still go through.
const RequestMatch kPatientUpdates{.kind = RequestKind::Table, .target = u"patient"_s, .operation = u"update"_s};
const RequestMatch kPrescriptionUpdates{.kind = RequestKind::Table, .target = u"prescription"_s, .operation = u"update"_s};

} // namespace

TEST(PrescriptionPatientValues, TakenValuesReachTheRecordAndEveryKeyIsSettledOnceInOrder)
{
    ValuesWorld world;
    auto model = world.openValues(world.differing());

    world.run(model->applyPrescriptionFieldToPatient(u"zip"_s));
    Patient stored = world.storedMia();
    EXPECT_EQ(stored.zip, u"10115"_s);
    EXPECT_EQ(stored.location, u"52.53,13.38"_s) << "the postal code brings its location";
    EXPECT_EQ(model->state().patient.patient.location, u"52.53,13.38"_s);
    EXPECT_EQ(world.toastsShown().back(), u"info: Patient aktualisiert."_s);

    world.run(model->applyPrescriptionFieldToPatient(u"last_name"_s));
    stored = world.storedMia();
    EXPECT_EQ(stored.lastName, u"Zorn-Berg"_s);
    // Taking over a new last name must not lose the old one: it moves to the list of previous
    // names.
    ASSERT_EQ(stored.previousNamesList().size(), 1);
    EXPECT_EQ(stored.previousNamesList().front().lastName, u"Zorn"_s);

    // "Alle übernehmen" settles a key without a value too; keys already settled stay once.
    world.run(model->applyAllPrescriptionFieldsToPatient({u"city"_s, u"street"_s, u"zip"_s}));
    EXPECT_EQ(world.storedMia().city, u"Berlin"_s);
    EXPECT_EQ(world.settledKeys(), (QStringList{u"zip"_s, u"last_name"_s, u"city"_s, u"street"_s}));
    EXPECT_FALSE(PatientDiffSection::hasDiffs(model->state().patient.patient, model->state().prescription->prescription));

    // Of these two keys only first_name is new and is appended; city is already in the list and
    // must not appear twice.
    world.run(model->dismissAllPrescriptionPatientDiffs({u"first_name"_s, u"city"_s}));
    EXPECT_EQ(world.settledKeys(), (QStringList{u"zip"_s, u"last_name"_s, u"city"_s, u"street"_s, u"first_name"_s}));
}

TEST(PrescriptionPatientValues, RefusedWritesLeaveTheKeyOpenWithTheirToast)
{
    ValuesWorld world;
    auto model = world.openValues(world.differing());

    // The patient write comes first. When it is refused, the key must stay open, or the row would
    // vanish although the record never got the value.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), kPatientUpdates);
    world.run(model->applyPrescriptionFieldToPatient(u"city"_s));
    EXPECT_EQ(world.toastsShown().back(), u"error: Aktualisierung fehlgeschlagen."_s);
    EXPECT_FALSE(world.storedMia().city);
    EXPECT_TRUE(world.settledKeys().isEmpty());
    // Last name, postal code and city still differ, while the first name matches the record, which
    // makes three.
    EXPECT_EQ(PatientDiffSection::diffCount(model->state().patient.patient, model->state().prescription->prescription), 3);

    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), kPrescriptionUpdates);
    world.run(model->dismissPrescriptionPatientDiff(u"city"_s));
    EXPECT_EQ(world.toastsShown().back(), u"error: Änderung konnte nicht gespeichert werden."_s);
    EXPECT_TRUE(world.settledKeys().isEmpty());
    // The model's own copy must stay without the key too; otherwise the screen would hide a row
    // that the backend still holds open.
    EXPECT_TRUE(model->state().prescription->prescription.dismissedPatientDiffKeys.isEmpty());
}

TEST(PrescriptionPatientValues, TheLastSettledRowKeepsTheCardFor950Milliseconds)
{
    ValuesWorld world;
    auto model = world.openValues(world.differing());
    // Two of the three differences are settled and the city remains, so the card has no reason to
    // fade yet.
    world.run(model->dismissAllPrescriptionPatientDiffs({u"last_name"_s, u"zip"_s}));
    EXPECT_FALSE(model->patientDiffFadingOut()) << "a row is left";
    world.run(model->dismissPrescriptionPatientDiff(u"city"_s));
    EXPECT_TRUE(model->patientDiffFadingOut());
    world.scheduler.advance(900ms);
    EXPECT_TRUE(model->patientDiffFadingOut());
    // A second settle restarts the time.
    world.run(model->dismissPrescriptionPatientDiff(u"street"_s));
    // 1800 ms have passed since the first settle but 900 ms since the second. Without the restart
    // the switch would have gone off after 950 ms; the 60 ms below bring the second period to 960
    // ms and end it.
    world.scheduler.advance(900ms);
    EXPECT_TRUE(model->patientDiffFadingOut());
    world.scheduler.advance(60ms);
    EXPECT_FALSE(model->patientDiffFadingOut());
}

TEST(PatientDiffSectionView, ShowsTheRowsSwitchesItsButtonsAt420AndFadesOutWhenSettled)
{
    // The card runs on a scheduler of its own that moves only by advance(), so its animation can
    // be checked at chosen moments without waiting.
    FakeClock clock{DateTime::local(2026, 3, 1, 10).microsecondsSinceEpoch()};
    FakeScheduler scheduler(clock);
    QStringList accepted;
    QStringList rejectedAll;
    lumrik::test::KitWindow window(600, 700);
    auto* card = window.add(new PatientDiffSection(
        {.accept = [&](const QString& key) { accepted << key; },
         .reject = {},
         .acceptAll = {},
         .rejectAll = [&](const QStringList& keys) { rejectedAll = keys; }},
        scheduler));
    Patient patient;
    patient.firstName = u"Mia"_s;
    patient.lastName = u"Zorn"_s;
    Prescription prescription;
    // "mia" against "Mia" is a difference, while " Zorn " is compared without its blanks and
    // matches. With the city, which the record lacks, two rows remain.
    prescription.firstName = u"mia"_s;
    prescription.lastName = u" Zorn "_s;
    prescription.patientCity = u"Berlin"_s;
    card->setValues(patient, prescription);
    window.show();

    ASSERT_EQ(card->items().size(), 2u) << "case counts, surrounding blanks do not";
    EXPECT_EQ(card->items()[0]->values().oldValue, u"Mia"_s);
    // A value missing from the record is shown as a dash, so the row still has something on its
    // old side.
    EXPECT_EQ(card->items()[1]->values().oldValue, u"–"_s);
    EXPECT_EQ(PatientDiffSection::iconForKey(u"city"_s), PatientDiffSection::iconForKey(u"zip"_s));
    EXPECT_NE(PatientDiffSection::iconForKey(u"city"_s), PatientDiffSection::iconForKey(u"last_name"_s));

    struct Case {
        int width;
        QStringList labels;
    };
    // The two widths lie directly on either side of the limit: 419 takes the short labels and 420
    // already the long ones.
    for (const Case& c : {Case{419, {u"Ablehnen"_s, u"Übernehmen"_s}}, Case{420, {u"Alle ablehnen"_s, u"Alle übernehmen"_s}}}) {
        SCOPED_TRACE(c.width);
        card->setFixedWidth(c.width);
        lumrik::test::KitWindow::settle();
        EXPECT_EQ(card->actionLabels(), c.labels);
    }

    // Settled: the rows stay while the card fades (500 ms) and then collapses (400 ms).
    prescription.dismissedPatientDiffKeys = {u"first_name"_s, u"city"_s};
    card->setValues(patient, prescription);
    EXPECT_EQ(card->shownEntries().size(), 2u);
    // The fade begins with the scheduler's next step, not inside setValues. The 520 ms reach past
    // the 500 ms of fading and the following 420 ms past the 400 ms of collapsing, each with a
    // little to spare.
    scheduler.advance(1ms);
    EXPECT_TRUE(card->isFadingOut());
    scheduler.advance(520ms);
    EXPECT_DOUBLE_EQ(card->opacity(), 0.0);
    EXPECT_TRUE(card->isCollapsed());
    scheduler.advance(420ms);
    EXPECT_EQ(card->maximumHeight(), 0);

    // New rows bring it back at once.
    prescription.dismissedPatientDiffKeys = {u"city"_s};
    card->setValues(patient, prescription);
    EXPECT_FALSE(card->isCollapsed());
    EXPECT_DOUBLE_EQ(card->opacity(), 1.0);
    EXPECT_EQ(card->items().size(), 1u);

    // A card for a prescription without differences renders nothing and never animates.
    auto* quiet = window.add(new PatientDiffSection({}, scheduler));
    // An empty prescription prints no values, so the patient's filled fields do not count as
    // differences.
    quiet->setValues(patient, Prescription{});
    scheduler.advance(1s);
    EXPECT_FALSE(quiet->isFadingOut());
    EXPECT_EQ(quiet->maximumHeight(), 0);
}
