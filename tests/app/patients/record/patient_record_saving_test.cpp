/*
 * Saves patient records through the view model and checks both ends of it: the toasts and edit
 * state on the user's side, the requests and stored rows on the backend's. A test builds a
 * RecordWorld, opens a new or an existing patient, types into the model's fields and awaits
 * savePatient(). Refusals, delays and dialog answers have to be laid into world.controls,
 * world.prompts and world.conflicts before the save, because they are used up while it runs.
 * Toasts and logged requests pile up, so a test clears them right before the step it measures.
 */
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "tests/app/patients/record/patient_record_world.h"

using namespace patient_record_test;

namespace {

// An empty operation matches every operation, so the short form counts reads of the target as well
// as writes. The count covers whatever the log holds, which is why callers clear it just before
// the save.
std::size_t requestsNamed(RecordWorld& world, const QString& target, const QString& operation = {})
{
    std::size_t count = 0;
    for (const LoggedRequest& request : world.controls.requests()) {
        if (request.target == target && (operation.isEmpty() || request.operation == operation))
            ++count;
    }
    return count;
}

// Arms the refusal ahead of the save. It matches the operation too, so reads of the patient table
// and writes to other tables still go through. With a count of 1 a second attempt succeeds; with 2
// it is refused as well.
void failPatientWrites(RecordWorld& world, int count, const QString& operation)
{
    world.controls.failNext(count, BackendError(u"refused"_s), RequestMatch{RequestKind::Table, u"patient"_s, operation});
}

} // namespace

TEST(PatientRecordSaving, ANewPatientNeedsPhoneOrEmailAndGetsTheSoleTherapist)
{
    RecordWorld world;
    PatientDetailViewModel& model = world.openNew(u"Eva Roth"_s);
    // What opening the record sent must not count: the 0 below is about the blocked save alone.
    world.controls.clearRequests();
    world.await(model.savePatient());
    EXPECT_EQ(world.shownToasts(), QStringList{u"blocked: Bitte E-Mail oder Telefonnummer angeben."_s});
    EXPECT_EQ(requestsNamed(world, u"patient"_s), 0u);

    world.clearToasts();
    // The prescription question comes up inside the same savePatient() that inserts the patient,
    // so its answer must be in place before the call. Cancelling leaves the patient saved without
    // a prescription.
    world.prompts->prescriptionAnswer.action = CreatePrescriptionAnswer::Action::cancel;
    // The blanks test the trimming: the outer ones go, the one inside the number stays, so " 0170
    // 123 " is stored as "0170 123".
    model.field(F::phone).setText(u" 0170 123 "_s);
    world.await(model.savePatient());
    // The patient is dereferenced next, so a failed save has to end the test here.
    ASSERT_TRUE(model.state().patient);
    const Patient stored = world.storedPatient(*model.state().patient->patient.id);
    EXPECT_EQ(stored.phoneNumber, u"0170 123"_s);
    EXPECT_EQ(stored.therapistId, world.tina.id) << "the only active therapist";
    EXPECT_TRUE(stored.newsletterEnabled);
    EXPECT_FALSE(stored.postalDispatch);
    EXPECT_FALSE(model.state().patientEditMode);
    // One jump for two calls of savePatient(): the blocked attempt does not count.
    EXPECT_EQ(model.tabJumpCounter(), 1);
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Patient erfolgreich gespeichert: Eva Roth"_s});
    ASSERT_EQ(world.prompts->prescriptionQuestions.size(), 1u);
    // No insurance type was chosen for Eva, which gives 10. The statutory case further down gets
    // 6.
    EXPECT_EQ(world.prompts->prescriptionQuestions[0].defaultCount, 10) << "no statutory insurance";
    EXPECT_EQ(world.prompts->prescriptionQuestions[0].width, 380);

    // The lists of the saved patient start now.
    world.appointments.add({AppointmentWithDetails{}});
    world.settleAll();
    EXPECT_EQ(model.state().allAppointments.size(), 1u);
}

// Two saves in a row on the same record. The first types the stored name with blanks around it,
// the second really renames Zorn to Zorm, and just the second may add to the name history.
TEST(PatientRecordSaving, ExistingPatientsSaveWithoutContactAndKeepANameHistory)
{
    RecordWorld world;
    PatientDetailViewModel& model = world.openMia();
    model.editPatient();
    model.field(F::lastName).setText(u"  Zorn  "_s);
    world.await(model.savePatient());
    EXPECT_TRUE(world.storedPatient(*world.mia.id).previousNamesList().isEmpty()) << "blanks around the name are no change";
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Patient erfolgreich aktualisiert: Mia Zorn"_s});

    model.editPatient();
    model.field(F::lastName).setText(u"Zorm"_s);
    // With both emptied a new patient would be blocked by savePatient(); an existing one passes.
    model.field(F::email).clear();
    model.field(F::phone).clear();
    world.await(model.savePatient());
    const Patient stored = world.storedPatient(*world.mia.id);
    EXPECT_EQ(stored.lastName, u"Zorm"_s);
    const QList<PreviousName> history = stored.previousNamesList();
    // One entry after two saves, and it holds the name that was replaced, not the new one.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].firstName, u"Mia"_s);
    EXPECT_EQ(history[0].lastName, u"Zorn"_s);
    EXPECT_FALSE(model.state().patientEditMode);
}

// Saving looks a zip up when it has five digits and is either different from the saved one or has
// no saved location yet. For example 10115 to 80331 costs one lookup although a location is
// stored, because that location belongs to the old zip.
TEST(PatientRecordSaving, GeocodesOnlyANewFiveDigitZip)
{
    struct Case {
        const char* name;
        std::optional<QString> savedZip;
        std::optional<QString> savedLocation;
        QString typedZip;
        // Expected number of geocode_zip requests during the one save.
        std::size_t lookups;
    };
    const Case cases[] = {
        {"four digits", std::nullopt, std::nullopt, u"1234"_s, 0},
        {"unchanged with a location", u"10115"_s, u"52.5,13.4"_s, u"10115"_s, 0},
        {"unchanged without a location", u"10115"_s, std::nullopt, u"10115"_s, 1},
        {"changed", u"10115"_s, u"52.5,13.4"_s, u"80331"_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWorld world;
        Patient mia = world.mia;
        mia.zip = c.savedZip;
        mia.location = c.savedLocation;
        // The case's zip and location go into the stored row before the record opens, and
        // world.mia is brought in line so that fixture and row agree.
        world.await(world.entities.update<Patient>(mia));
        world.mia = mia;
        PatientDetailViewModel& model = world.openMia();
        model.editPatient();
        model.field(F::zip).setText(c.typedZip);
        world.controls.clearRequests();
        world.await(model.savePatient());
        EXPECT_EQ(requestsNamed(world, u"geocode_zip"_s), c.lookups);
        // The zip is stored in each case, the four-digit one included: the length decides about
        // the lookup, not about the save.
        EXPECT_EQ(world.storedPatient(*mia.id).zip, c.typedZip);
    }
}

// A refused insert of a patient with a therapist is tried once more without the therapist. These
// cases pin down the limits of that retry: it runs once, it tells the user, and if it fails too
// nothing typed is lost.
TEST(PatientRecordSaving, AVanishedTherapistIsDroppedOnceAndARefusalKeepsTheInput)
{
    // Never added to the world, so no therapist row has this id. The refusals below still come
    // from failPatientWrites(), which fixes how many there are.
    Therapist ghost;
    ghost.id = 999'999;
    ghost.firstName = u"Gabi"_s;
    ghost.lastName = u"Geist"_s;
    {
        SCOPED_TRACE("one refusal: the retry saves without therapist");
        RecordWorld world;
        // With Tina alone a new patient is assigned to her without being asked. A second therapist
        // rules that out, so an empty therapistId after the save is the work of the retry.
        world.addTherapist(u"Zweit"_s);
        PatientDetailViewModel& model = world.openNew(u"Eva Roth"_s);
        model.field(F::phone).setText(u"0170"_s);
        model.updateSelectedTherapist(ghost);
        // The first insert, with the ghost, is refused; the second, without a therapist, finds no
        // refusal left and is stored.
        failPatientWrites(world, 1, u"insert"_s);
        world.await(model.savePatient());
        ASSERT_TRUE(model.state().patient);
        EXPECT_FALSE(world.storedPatient(*model.state().patient->patient.id).therapistId);
        EXPECT_EQ(world.shownToasts().first(),
                  u"info: Der zugeordnete Therapeut existiert nicht mehr — Patient wird ohne Zuordnung gespeichert."_s);
        // The notice comes first and once. Other toasts may follow it, so the whole list is not
        // compared.
        EXPECT_EQ(world.shownToasts().count(world.shownToasts().first()), 1);
    }
    {
        SCOPED_TRACE("two refusals: one error, no loop, the input stays");
        RecordWorld world;
        world.addTherapist(u"Zweit"_s);
        PatientDetailViewModel& model = world.openNew(u"Eva Roth"_s);
        model.field(F::phone).setText(u"0170"_s);
        model.updateSelectedTherapist(ghost);
        // Uses up both the first insert and its retry.
        failPatientWrites(world, 2, u"insert"_s);
        world.controls.clearRequests();
        world.await(model.savePatient());
        // Two inserts are the original and its single retry. A third would mean that the save
        // keeps trying.
        EXPECT_EQ(requestsNamed(world, u"patient"_s, u"insert"_s), 2u);
        EXPECT_EQ(world.shownToasts().last(), u"error: Fehler beim Speichern. Bitte versuche es erneut."_s);
        // Without a patient in the state the record still counts as new, so another press can
        // insert it with the input that is still there.
        EXPECT_FALSE(model.state().patient);
        EXPECT_TRUE(model.state().patientEditMode);
        EXPECT_EQ(model.field(F::firstName).text(), u"Eva"_s);
        EXPECT_EQ(model.field(F::phone).text(), u"0170"_s);
        // The flag must fall on the failure path as well. While it is set, a further press returns
        // at once, so a flag left standing would lock the save button for good.
        EXPECT_FALSE(model.isSaving());
    }
    {
        SCOPED_TRACE("a refused update keeps the editor");
        RecordWorld world;
        PatientDetailViewModel& model = world.openMia();
        model.editPatient();
        model.field(F::city).setText(u"Köln"_s);
        // Just one refusal is armed, so a second attempt would succeed. The single error toast
        // below therefore shows that a refused update is not retried.
        failPatientWrites(world, 1, u"update"_s);
        world.await(model.savePatient());
        EXPECT_TRUE(model.state().patientEditMode);
        EXPECT_EQ(model.field(F::city).text(), u"Köln"_s);
        EXPECT_EQ(world.shownToasts(), QStringList{u"error: Fehler beim Speichern. Bitte versuche es erneut."_s});
    }
}

// Guards the isSaving() flag: it has to be set before the save first waits, or a double press
// would start two saves.
TEST(PatientRecordSaving, TwoQuickPressesSendOneRequest)
{
    RecordWorld world;
    PatientDetailViewModel& model = world.openMia();
    model.editPatient();
    model.field(F::city).setText(u"Bonn"_s);
    // The backend answers after a moment, so the second press comes while the first save waits.
    world.controls.setAnswerDelay(std::chrono::milliseconds(50));
    // A QCoro task starts running when it is called and returns at its first real wait. The save
    // is thus already under way on the next line, although nothing has awaited it yet.
    QCoro::Task<void> first = model.savePatient();
    EXPECT_TRUE(model.isSaving());
    // Called while the first save still waits for the delayed answer. It finds the flag set and
    // finishes without suspending, so the task is ready immediately.
    QCoro::Task<void> second = model.savePatient();
    EXPECT_TRUE(second.isReady()) << "the second press returns at once";
    world.await(std::move(first));
    world.await(std::move(second));
    world.controls.setAnswerDelay(std::chrono::milliseconds(0));
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Patient erfolgreich aktualisiert: Mia Zorn"_s}) << "one save";
    EXPECT_FALSE(model.isSaving());
}

// What follows the insert of a new patient depends on the record: with a scan pending, the
// prescription record opens directly; otherwise the user is asked, and a valid count creates a
// prescription and opens the appointment finder.
TEST(PatientRecordSaving, AfterCreateOffersAPrescriptionOrOpensTheScan)
{
    {
        SCOPED_TRACE("statutory: 6, \"0\" refused, then created");
        RecordWorld world;
        PatientDetailViewModel& model = world.openNew(u"Eva Roth"_s);
        model.field(F::email).setText(u"eva@example.org"_s);
        // The statutory type lowers the offered count from 10 to 6.
        model.updateInsuranceType(InsuranceType::law);
        // The user agrees to a prescription but gives 0 appointments. That ends in the error
        // toast, and no page is opened.
        world.prompts->prescriptionAnswer = {CreatePrescriptionAnswer::Action::createPrescription, 0,
                                             AppointmentType::physiotherapie};
        world.await(model.savePatient());
        ASSERT_EQ(world.prompts->prescriptionQuestions.size(), 1u);
        EXPECT_EQ(world.prompts->prescriptionQuestions[0].defaultCount, 6);
        EXPECT_EQ(world.shownToasts().last(), u"error: Bitte Anzahl Termine angeben."_s);
        EXPECT_TRUE(world.routes.empty());
    }
    {
        // The same path with a valid count of 8 and the default insurance.
        RecordWorld world;
        PatientDetailViewModel& model = world.openNew(u"Eva Roth"_s);
        model.field(F::email).setText(u"eva@example.org"_s);
        world.prompts->prescriptionAnswer = {CreatePrescriptionAnswer::Action::createPrescription, 8,
                                             AppointmentType::physiotherapie};
        world.await(model.savePatient());
        ASSERT_EQ(world.routes.size(), 1u);
        EXPECT_EQ(world.routes[0].name, AddAppointmentFinderRoute::kName);
        // Read back from the backend table by the new patient's id, so the checks see the columns
        // as written and not a copy held by the model.
        const std::vector<Row> prescriptions =
            world.run(world.service.from(u"prescription"_s).select().eq(u"patient_id"_s, *model.state().patient->patient.id).list());
        ASSERT_EQ(prescriptions.size(), 1u);
        EXPECT_EQ(prescriptions[0]["number_of_appointments"], 8);
        EXPECT_EQ(prescriptions[0]["therapy_type"], "physiotherapie");
        EXPECT_EQ(prescriptions[0]["deleted"], false);
        EXPECT_EQ(prescriptions[0]["manually_billable"], false);
    }
    {
        SCOPED_TRACE("a pending scan opens the prescription record instead");
        RecordWorld world;
        // The second argument carries the scan into the new record under the key
        // "_prescription_scan".
        PatientDetailViewModel& model =
            world.openNew(u"Eva Roth"_s, Row{{"_prescription_scan", Row{{"diagnosis", "M54.5"}}}});
        model.field(F::email).setText(u"eva@example.org"_s);
        world.await(model.savePatient());
        EXPECT_TRUE(world.prompts->prescriptionQuestions.empty());
        ASSERT_EQ(world.routes.size(), 1u);
        EXPECT_EQ(world.routes[0].name, PrescriptionDetailRoute::kName);
        // The scan is handed over once. If it stayed pending, a later save could open the
        // prescription record again.
        EXPECT_FALSE(model.pendingPrescriptionScan());
    }
}

// The save breaks off between storing the row and finishing. The model has to remember the stored
// row even though the user sees an error, or the next save would insert Eva a second time.
TEST(PatientRecordSaving, AThrowAfterTheInsertLeavesOneRowAndTheNextSaveUpdatesIt)
{
    RecordWorld world;
    PatientDetailViewModel& model = world.openNew(u"Eva Roth"_s);
    model.field(F::email).setText(u"eva@example.org"_s);
    // Makes the appointments fail with an exception. The insert is done by then, so the row exists
    // although the save reports an error.
    world.appointmentsThrow = true;
    world.await(model.savePatient());
    EXPECT_EQ(world.shownToasts().last(), u"error: Fehler beim Speichern. Bitte versuche es erneut."_s);
    ASSERT_TRUE(model.state().patient) << "the stored row is the record's patient";
    world.appointmentsThrow = false;
    model.editPatient();
    model.field(F::city).setText(u"Jena"_s);
    world.await(model.savePatient());
    std::size_t evas = 0;
    // Each comparison adds 0 or 1, so this counts the stored rows with the last name Roth.
    for (const Row& row : world.backendPatients())
        evas += Patient::fromJson(row).lastName == u"Roth"_s;
    EXPECT_EQ(evas, 1u);
    EXPECT_EQ(world.storedPatient(*model.state().patient->patient.id).city, u"Jena"_s);
}

// One press saves two things, the patient row and the anamnesis, and they can fail apart. A stored
// patient row stays stored, while the editor remains open for the part that failed.
TEST(PatientRecordSaving, AFailedAnamnesisKeepsTheEditorOpen)
{
    RecordWorld world;
    PatientDetailViewModel& model = world.openMia();
    model.editPatient();
    QString answer = u"Bürokraft"_s;
    // The callback reads the variable by reference each time the controller asks for the answers.
    // Changing the variable after attach() thus stands for typing: the start value is "Bürokraft",
    // the current one "Tischlerin".
    model.anamneseEditController().attach([&answer] { return Row{{"occupation", answer.toStdString()}}; });
    answer = u"Tischlerin"_s;
    // The newsletter choice waits among the pending preferences until a save. It belongs to the
    // patient row, so it is stored and cleared although the anamnesis fails.
    model.updateNewsletter(false);
    model.field(F::city).setText(u"Gera"_s);
    // No operation is named, so the first request of whatever kind on patient_signature is
    // refused.
    world.controls.failNext(1, BackendError(u"refused"_s), RequestMatch{RequestKind::Table, u"patient_signature"_s});
    world.await(model.savePatient());
    EXPECT_EQ(world.storedPatient(*world.mia.id).city, u"Gera"_s) << "the patient row is stored";
    EXPECT_FALSE(world.storedPatient(*world.mia.id).newsletterEnabled);
    EXPECT_TRUE(model.pendingPreferences().empty());
    EXPECT_TRUE(model.state().patientEditMode) << "the anamnesis input stays in the editor";
    EXPECT_TRUE(model.anamneseEditController().hasChanges());
    // The order matters: the anamnesis error is shown before the success message for the patient
    // row.
    EXPECT_EQ(world.shownToasts(), (QStringList{u"error: Fehler beim Speichern der Anamnese."_s,
                                                u"info: Patient erfolgreich aktualisiert: Mia Zorn"_s}));

    world.clearToasts();
    // The refusal is used up, so this save stores what was left over and closes the editor. The
    // single row found below shows that the failed attempt left nothing behind.
    world.await(model.savePatient());
    EXPECT_FALSE(model.state().patientEditMode);
    const std::vector<Row> anamnesis = world.run(
        world.service.from(u"patient_signature"_s).select().eq(u"document_type"_s, "anamnese").list());
    ASSERT_EQ(anamnesis.size(), 1u);
    EXPECT_EQ(anamnesis[0]["review_status"], "new");
}

// Deletion from two sides. In the first part a second device deletes the patient while this one
// has the editor open; in the second part the record deletes its own patient.
TEST(PatientRecordSaving, DeletingAndADeletionOnAnotherDevice)
{
    RecordWorld world;
    // The subscription brings the other device's deletion here. It has to be running and settled
    // before the deletion happens.
    world.entities.startSubscription<Patient>();
    world.backend.settleRealtime();
    PatientDetailViewModel& model = world.openMia();
    model.editPatient();
    model.field(F::city).setText(u"Suhl"_s);

    // Device B deletes Mia.
    lumrik::test::TestDatabase otherDatabase;
    // The second device has its own database, locator and sync state but shares the backend, clock
    // and scheduler. It can therefore learn of this device's rows, and this device of its
    // deletion, through the backend alone.
    ServiceLocator otherLocator;
    sync_test::registerDataAccessObjects(otherLocator, otherDatabase.db);
    auto otherState = std::make_shared<SyncStateServiceImpl>(sync_test::daoOf(otherDatabase.db, &AppDatabase::syncStateDao));
    UniversalEntityService other(world.backend.signInAnotherUserOfPracticeA(u"carla@praxis-a.de"_s), otherState, world.clock,
                                 world.scheduler);
    registerUniversalEntityTables(other, otherLocator);
    EXPECT_TRUE(world.run(other.remove<Patient>(*world.mia.id)));
    // The backend delivers the change first, then settleAll() lets this device work it in. The
    // other way round the record would not know of the deletion yet.
    world.backend.settleRealtime();
    world.settleAll();

    EXPECT_TRUE(model.patientDeleted());
    EXPECT_FALSE(model.state().patientEditMode);
    // From here on an update of the patient table could only come from the save below.
    world.controls.clearRequests();
    world.await(model.savePatient());
    EXPECT_EQ(requestsNamed(world, u"patient"_s, u"update"_s), 0u) << "the stale row is never written back";
    // A deletion marks the row and leaves it in the table. That is why writing a stale copy back
    // would be harmful: it could bring the patient to life again.
    EXPECT_EQ(world.backendPatient(*world.mia.id)["deleted"], true);
    // The marked row must be gone from the lists of both devices.
    for (const Patient& patient : world.run(first(world.entities.observe<Patient>())))
        EXPECT_NE(patient.id, world.mia.id);
    for (const Patient& patient : world.run(first(other.observe<Patient>())))
        EXPECT_NE(patient.id, world.mia.id);

    // A fresh world, as Mia is already deleted in the one above.
    RecordWorld here;
    PatientDetailViewModel& record = here.openMia();
    here.await(record.deletePatient());
    EXPECT_EQ(here.shownToasts(), QStringList{u"info: Patient erfolgreich gelöscht."_s});
    EXPECT_TRUE(record.patientDeleted());
}

// An update carries the changed columns and no others. A form sent as a whole would turn each
// empty input into an empty string where the row had NULL, and would fill the history with changes
// nobody made.
TEST(PatientRecordSaving, ASaveSendsOnlyTheChangedFieldsSoUntouchedEmptyFieldsStayNull)
{
    RecordWorld world;
    PatientDetailViewModel& model = world.openMia();
    const Row before = world.backendPatient(*world.mia.id);
    // Columns that are NULL in Mia's row. The check below guards the test itself: a fixture that
    // filled them would make the later comparison worthless.
    const char* untouched[] = {"doctor", "notes", "availability", "insured_person", "insurance_number", "street"};
    for (const char* column : untouched)
        ASSERT_TRUE(before[column].is_null()) << column;

    model.editPatient();
    model.field(F::city).setText(u"Köln"_s);
    world.controls.clearRequests();
    world.await(model.savePatient());

    std::vector<TableRequest> updates;
    for (const LoggedRequest& request : world.controls.requests()) {
        // The table part is optional and is dereferenced in the next step, so entries without one
        // are skipped.
        if (request.target == u"patient"_s && request.operation == u"update"_s && request.table)
            updates.push_back(*request.table);
    }
    ASSERT_EQ(updates.size(), 1u);
    QStringList sent;
    for (const auto& [column, value] : updates[0].body.items())
        sent << QString::fromStdString(column);
    EXPECT_EQ(sent, QStringList{u"city"_s});
    EXPECT_EQ(updates[0].expectedUpdatedAt, before["updated_at"]) << "written only onto the row as read";
    const Row after = world.backendPatient(*world.mia.id);
    for (const char* column : untouched)
        EXPECT_TRUE(after[column].is_null()) << column << " was not touched and stays NULL";
    EXPECT_EQ(world.storedPatient(*world.mia.id).city, u"Köln"_s);

    // The practice history names the one changed field, no "— → " line for the empty ones.
    std::optional<Row> logged;
    // Keeps the last matching entry.
    for (const Row& row : world.rowsOf(u"audit_log"_s)) {
        if (row["table_name"] == "patient" && row["operation"] == "update")
            logged = row;
    }
    ASSERT_TRUE(logged);
    const Row& stored = logged->at("changes");
    // The changes may come as JSON text or as a ready object; both end up as an object keyed by
    // column.
    const Row changes = stored.is_string() ? Row::parse(stored.get<std::string>()) : stored;
    QStringList changed;
    for (const auto& [column, value] : changes.items())
        changed << QString::fromStdString(column);
    EXPECT_EQ(changed, QStringList{u"city"_s});
}

// The user always changes the city to Köln while another device changes a column of the same row.
// Different columns are merged silently; the same column raises a question, and its answer decides
// what is stored.
TEST(PatientRecordSaving, AnotherDevicesEditsMergeOrTheUserChoosesPerField)
{
    struct Case {
        const char* name;
        const char* otherColumn; // what the other device changed meanwhile
        const char* otherValue;
        // An empty list and no list mean different things: empty keeps all of the user's own
        // values, nullopt breaks the save off.
        std::optional<QStringList> answer; // the columns taken from the other device; none: cancelled
        bool asked;
        QString wantCity;
        // Left empty where the case says nothing about the e-mail; the checks are then skipped.
        QString wantEmail;
        bool editorOpen;
    };
    const Case cases[] = {
        {"another field: merged without a question", "email", "mia@neu.de", QStringList{}, false, u"Köln"_s,
         u"mia@neu.de"_s, false},
        {"the same field, the user keeps the own value", "city", "Bonn", QStringList{}, true, u"Köln"_s, {}, false},
        {"the same field, the user takes the other value", "city", "Bonn", QStringList{u"city"_s}, true, u"Bonn"_s, {},
         false},
        {"the same field, the choice cancelled", "city", "Bonn", std::nullopt, true, u"Bonn"_s, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWorld world;
        PatientDetailViewModel& model = world.openMia();
        model.editPatient();
        model.field(F::city).setText(u"Köln"_s);
        // Written straight to the backend after the editor opened, so the record still works from
        // the older row. The fields pass through encryptFieldUpdate() because this bypasses the
        // entity service.
        world.run(world.service.from(u"patient"_s)
                      .update(encryptFieldUpdate(u"patient"_s, Row{{c.otherColumn, c.otherValue}}))
                      .eq(u"id"_s, *world.mia.id)
                      .execute());
        world.conflicts->answer = c.answer;
        world.clearToasts();
        world.await(model.savePatient());

        // Checked before the question is read, since indexing an empty list would be undefined.
        ASSERT_EQ(world.conflicts->questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const EditConflictQuestion& question = world.conflicts->questions[0];
            EXPECT_EQ(question.headline, u"Dieser Patient wurde inzwischen auf einem anderen Gerät geändert: Mia Zorn"_s);
            // Just the column both sides touched is asked about, with its label and both values.
            ASSERT_EQ(question.fields.size(), 1u);
            EXPECT_EQ(question.fields[0].label, u"Stadt"_s);
            EXPECT_EQ(question.fields[0].mine, u"Köln"_s);
            EXPECT_EQ(question.fields[0].theirs, u"Bonn"_s);
        }
        const Patient stored = world.storedPatient(*world.mia.id);
        EXPECT_EQ(stored.city, c.wantCity);
        if (!c.wantEmail.isEmpty())
            EXPECT_EQ(stored.email, c.wantEmail) << "the other device's edit survives";
        EXPECT_EQ(model.state().patientEditMode, c.editorOpen);
        // A cancelled choice splits the two sides: the table keeps Bonn, the input keeps Köln, and
        // the open editor lets the user save again.
        if (c.editorOpen) {
            EXPECT_EQ(world.shownToasts(),
                      QStringList{u"info: Nicht gespeichert: Der Patient wurde auf einem anderen Gerät geändert."_s});
            EXPECT_EQ(model.field(F::city).text(), u"Köln"_s) << "the typed value stays";
        } else {
            EXPECT_EQ(world.shownToasts(), QStringList{u"info: Patient erfolgreich aktualisiert: Mia Zorn"_s});
            EXPECT_EQ(model.field(F::city).text(), c.wantCity);
            if (!c.wantEmail.isEmpty())
                EXPECT_EQ(model.field(F::email).text(), c.wantEmail) << "the record shows the merged row";
        }
    }
}
