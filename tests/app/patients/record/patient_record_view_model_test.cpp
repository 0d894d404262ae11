/*
 * Drives the patient detail view model through a simulated world and checks its state, editor
 * fields, signals and toasts. Each test creates its own RecordWorld, stores rows or feeds the
 * subjects, opens a record, and asserts after the fake scheduler has been advanced or settled, so
 * no test waits for real time. Models opened through the world belong to it and are replaced by
 * the next open call. Models built directly from recordDependencies() are disposed of by the test,
 * while the world they borrow from is still alive.
 */
#include <gtest/gtest.h>

#include "tests/app/patients/record/patient_record_world.h"

using namespace patient_record_test;

namespace {

// The two times are set separately, because the list test needs mails with no sent time that are
// still placed by their creation time.
SentEmail mail(qint64 id, qint64 patientId, const QString& provider, const QString& status,
               std::optional<DateTime> sentAt, DateTime createdAt, bool deleted = false)
{
    SentEmail row;
    row.id = id;
    row.patientId = patientId;
    row.provider = provider;
    row.status = status;
    row.sentAt = sentAt;
    row.createdAt = createdAt;
    row.deleted = deleted;
    return row;
}

// Keeps the order of the list, so one comparison checks both the selection and the sorting. Every
// row must have an id, since it is dereferenced without a check.
std::vector<qint64> idsOf(const RecordList<SentEmail>& rows)
{
    std::vector<qint64> ids;
    for (const SentEmail& row : rows)
        ids.push_back(*row.id);
    return ids;
}

} // namespace

TEST(PatientRecordViewModel, ConstructionFillsTheEditorAndMovesTheFocus)
{
    struct Case {
        const char* name;
        std::optional<QString> searchName;
        QString firstName;
        QString lastName;
        PatientField focus;
    };
    // The last word becomes the last name and everything before it the first name, with outer
    // blanks dropped: " Anna Maria Schulz " gives "Anna Maria" and "Schulz". A single word counts
    // as the first name. Focus goes to the email only when both names are filled, otherwise to the
    // first name.
    const Case cases[] = {
        {"three words", u" Anna Maria Schulz "_s, u"Anna Maria"_s, u"Schulz"_s, F::email},
        {"one word", u"Schulz"_s, u"Schulz"_s, QString(), F::firstName},
        {"none", std::nullopt, QString(), QString(), F::firstName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWorld world;
        std::vector<PatientField> focus;
        PatientDetailViewModel model(world.recordDependencies(), {.initialSearchName = c.searchName});
        // Connecting after construction is early enough, because the focus request waits on the
        // fake scheduler and cannot fire before time is advanced.
        QObject::connect(&model, &PatientDetailViewModel::focusRequested, [&](PatientField field) { focus.push_back(field); });
        EXPECT_TRUE(model.state().patientEditMode) << "a new patient starts in the editor";
        EXPECT_EQ(model.field(F::firstName).text(), c.firstName);
        EXPECT_EQ(model.field(F::lastName).text(), c.lastName);
        // Pins the delay to exactly 300 ms: nothing has arrived at 299 ms, and one more
        // millisecond brings a single request.
        world.scheduler.advance(299ms);
        EXPECT_TRUE(focus.empty());
        world.scheduler.advance(1ms);
        EXPECT_EQ(focus, std::vector<PatientField>{c.focus});
        // The world's destructor disposes only of the model it holds itself, so a model built on
        // the stack has to be disposed of here.
        model.dispose();
    }

    RecordWorld world;
    std::vector<PatientField> focus;
    // An existing patient normally opens for reading. Asking for the phone focus opens the editor
    // as well, and the delayed request then names the phone instead of a name field. The closed
    // record further down is the counterpart without that flag.
    PatientDetailViewModel phone(world.recordDependencies(), {.patient = world.miaWithDetails(), .focusPhone = true});
    QObject::connect(&phone, &PatientDetailViewModel::focusRequested, [&](PatientField field) { focus.push_back(field); });
    EXPECT_TRUE(phone.state().patientEditMode);
    EXPECT_EQ(phone.field(F::firstName).text(), u"Mia"_s);
    world.scheduler.advance(300ms);
    EXPECT_EQ(focus, std::vector<PatientField>{F::phone});
    phone.dispose();

    PatientDetailViewModel closed(world.recordDependencies(), {.patient = world.miaWithDetails()});
    EXPECT_FALSE(closed.state().patientEditMode);
    closed.dispose();
}

TEST(PatientRecordViewModel, ScanDataKeepsThePrescriptionPartAndHandsOverTheRest)
{
    RecordWorld world;
    // The nested prescription entry is split off and kept as the pending scan. The remaining row,
    // now without that key, goes to prefillFromIdScanData, which the world records in idScans.
    const Row scan{{"first_name", "Eva"}, {"_prescription_scan", Row{{"diagnosis", "M54.5"}}}};
    PatientDetailViewModel& model = world.openNew(std::nullopt, scan);
    ASSERT_TRUE(model.pendingPrescriptionScan());
    EXPECT_EQ(*model.pendingPrescriptionScan(), (Row{{"diagnosis", "M54.5"}}));
    EXPECT_EQ(world.idScans, std::vector<Row>{(Row{{"first_name", "Eva"}})});
}

TEST(PatientRecordViewModel, ListsArePickedSortedAndTheirErrorsToasted)
{
    RecordWorld world;
    const qint64 mia = *world.mia.id;
    const DateTime base = DateTime::utc(2025, 3, 1, 9);
    // Rows are placed by their sent time, or by their creation time if they have none. Mail 4
    // counts as day 3, mail 3 as day 2 and mail 1 as day 0, which gives 4, 3, 1. Mail 2 is a
    // pending resend, mail 5 is deleted and mail 6 belongs to another patient, so their late sent
    // times do not bring them in.
    world.put<SentEmail>({
        mail(1, mia, u"letter"_s, u"pending"_s, std::nullopt, base),
        mail(2, mia, u"resend"_s, u"pending"_s, base.add(std::chrono::hours(24 * 5)), base),
        mail(3, mia, u"resend"_s, u"sent"_s, base.add(std::chrono::hours(24 * 2)), base),
        mail(4, mia, u"resend"_s, u"failed"_s, std::nullopt, base.add(std::chrono::hours(24 * 3))),
        mail(5, mia, u"resend"_s, u"sent"_s, base.add(std::chrono::hours(24 * 9)), base, true),
        mail(6, mia + 100, u"resend"_s, u"sent"_s, base.add(std::chrono::hours(24 * 9)), base),
    });
    PatientReferral older;
    older.officeId = world.officeA;
    older.patientId = mia;
    older.name = u"Alt"_s;
    // The variable names do not give the order of creation: "Neu" is added first and "Alt" a
    // minute of fake time later. The expected list therefore starts with "Alt", the later
    // addition, and ends with the row that has no date.
    PatientReferral newer = older;
    newer.name = u"Neu"_s;
    world.added(newer);
    world.clock.advanceMicros(60'000'000);
    world.added(older);
    PatientReferral undated = older;
    // This row goes straight into the local mirror through put, so it gets its id by hand.
    undated.id = 900;
    undated.name = u"Ohne Datum"_s;
    world.put<PatientReferral>({undated});

    PatientDetailViewModel& model = world.openMia();
    EXPECT_EQ(idsOf(model.state().sentEmails), (std::vector<qint64>{4, 3, 1}))
        << "a pending letter is listed, a pending or deleted e-mail is not; newest first";
    QStringList referrals;
    for (const PatientReferral& referral : model.state().referrals)
        referrals << referral.name;
    EXPECT_EQ(referrals, (QStringList{u"Alt"_s, u"Neu"_s, u"Ohne Datum"_s}));

    // Three sources fail but two toasts are expected: the pain area and complaint failures produce
    // one message between them, and the appointments produce their own.
    world.painAreas.addError(std::make_exception_ptr(StateError(u"weg"_s)));
    world.complaints.addError(std::make_exception_ptr(StateError(u"weg"_s)));
    world.appointments.addError(std::make_exception_ptr(StateError(u"weg"_s)));
    world.settleAll();
    EXPECT_EQ(world.shownToasts(), (QStringList{u"error: Fehler beim Laden der Beschwerden."_s,
                                                u"error: Fehler beim Laden der Termine."_s}));
    EXPECT_EQ(model.state().sentEmails.size(), 3u) << "an error leaves the lists as they were";
}

TEST(PatientRecordViewModel, ThePatientRowRefillsAClosedEditorOnlyAndIgnoresEqualRows)
{
    RecordWorld world;
    PatientDetailViewModel& model = world.openMia();
    // Counting starts after the record has been opened and settled, so the notifications of the
    // first load are not included.
    int notified = 0;
    QObject::connect(&model, &ViewModelBase::changed, [&] { ++notified; });
    world.await(world.entities.update<Patient>(world.mia));
    EXPECT_EQ(notified, 0) << "the same row again";

    // With the editor closed, a changed row has to reach both the state and the text field.
    Patient renamed = world.mia;
    renamed.lastName = u"Zorn-Berg"_s;
    world.await(world.entities.update<Patient>(renamed));
    EXPECT_EQ(model.state().patient->patient.lastName, u"Zorn-Berg"_s);
    EXPECT_EQ(model.field(F::lastName).text(), u"Zorn-Berg"_s) << "a closed editor is refilled";

    model.editPatient();
    model.field(F::lastName).setText(u"Getippt"_s);
    // The row still arrives in the state while the editor is open, and only the refill of the
    // fields is held back. Refilling here would wipe out what the user is typing.
    renamed.lastName = u"Anders"_s;
    world.await(world.entities.update<Patient>(renamed));
    EXPECT_EQ(model.state().patient->patient.lastName, u"Anders"_s);
    EXPECT_EQ(model.field(F::lastName).text(), u"Getippt"_s) << "an open editor keeps the input";
}

TEST(PatientRecordViewModel, AppointmentsWithoutPrescriptionLeaveOutThePrescriptionsOwn)
{
    RecordWorld world;
    Prescription prescription;
    prescription.officeId = world.officeA;
    prescription.patientId = world.mia.id;
    prescription = world.added(prescription);
    const Appointment inPrescription = world.addAppointment(*world.mia.id, *world.tina.id, DateTime::local(2025, 3, 3, 9));
    // The appointment is created without a prescription and linked by a second update, so the
    // stored row and the copy delivered below carry the same link.
    Appointment linked = inPrescription;
    linked.prescriptionId = prescription.id;
    world.await(world.entities.update<Appointment>(linked));
    const Appointment loose = world.addAppointment(*world.mia.id, *world.tina.id, DateTime::local(2025, 3, 4, 9));
    PatientDetailViewModel& model = world.openMia();
    // The record reads its appointments from this subject and not from the stored rows, so both
    // have to be delivered by hand.
    world.appointments.add({AppointmentWithDetails{.appointment = linked}, AppointmentWithDetails{.appointment = loose}});
    world.settleAll();
    EXPECT_EQ(model.state().allAppointments.size(), 2u);
    ASSERT_EQ(model.state().appointmentsWithoutPrescription.size(), 1u);
    EXPECT_EQ(model.state().appointmentsWithoutPrescription[0].appointment.id, loose.id);
}

TEST(PatientRecordViewModel, DerivedCountsAndFlags)
{
    RecordWorld world;
    PatientDetailViewModel& fresh = world.openNew();
    EXPECT_EQ(fresh.patientMissingFieldCount(), 8);
    // Choosing private insurance takes three entries off the count, from 8 to 5, so the number of
    // required fields depends on the insurance type.
    fresh.updateInsuranceType(InsuranceType::private_);
    EXPECT_EQ(fresh.patientMissingFieldCount(), 5);
    EXPECT_FALSE(fresh.hasUnsavedChanges()) << "kept as written: a new patient has nothing unsaved";
    EXPECT_FALSE(fresh.canMergePatients());

    PatientDetailViewModel& model = world.openMia();
    EXPECT_TRUE(model.canMergePatients());
    EXPECT_TRUE(model.isSingleTherapistPractice());
    EXPECT_FALSE(model.hasUnsavedChanges());

    // The comparison ignores outer blanks, so " Mia " still equals the saved "Mia". The newsletter
    // choice below then counts as a change without any text field differing.
    model.field(F::firstName).setText(u" Mia "_s);
    EXPECT_FALSE(model.hasUnsavedChanges()) << "blanks around a name change nothing";
    model.updateNewsletter(false);
    EXPECT_TRUE(model.hasUnsavedChanges()) << "a pending preference alone";

    // Opening again destroys the previous model, so the references `fresh` and `model` must not be
    // used from here on.
    PatientDetailViewModel& again = world.openMia();
    again.updateSelectedTherapist(std::nullopt);
    EXPECT_TRUE(again.hasUnsavedChanges());
    // Picking the original therapist again clears the flag, which shows that the check compares
    // with the saved value and does not remember that something was touched.
    again.updateSelectedTherapist(world.tina);
    EXPECT_FALSE(again.hasUnsavedChanges());
    again.updateCoPaymentExemptUntil(DateTime::local(2025, 12, 31));
    EXPECT_TRUE(again.hasUnsavedChanges());

    // The office permissions stay those of an administrator. The therapist access in the app lock
    // alone is enough to withdraw merging, and it takes effect on a record that is already open.
    AppLockState therapist;
    therapist.therapists = {world.tina};
    therapist.activeAccessType = ActiveAccessType::therapist;
    therapist.activeTherapistId = world.tina.id;
    world.lock.add(therapist);
    world.settleAll();
    EXPECT_TRUE(again.isTherapist());
    EXPECT_FALSE(again.canMergePatients());
}

TEST(PatientRecordViewModel, DiscardGuardTabsAndDisposal)
{
    RecordWorld world;
    PatientDetailViewModel& model = world.openMia();
    // The guard is a free function without a model argument and finds the open record through a
    // shared slot. With a closed editor it answers true without asking, which the count of one
    // question below confirms.
    EXPECT_TRUE(world.run(confirmDiscardIfNeeded())) << "closed editor";
    model.editPatient();
    model.field(F::email).setText(u"neu@example.org"_s);
    // Cancelling with unsaved input does not close the editor. It raises the warning and leaves
    // the decision to the discard question.
    model.cancelEditPatient();
    EXPECT_TRUE(model.state().editWarning);
    EXPECT_TRUE(model.state().patientEditMode);
    // The scripted dialog now runs the discard callback before it answers, so the editor is
    // already closed and refilled when the guard returns true.
    world.prompts->discard = true;
    EXPECT_TRUE(world.run(confirmDiscardIfNeeded()));
    EXPECT_EQ(world.prompts->discardQuestions, 1);
    EXPECT_FALSE(model.state().patientEditMode);
    EXPECT_FALSE(model.state().editWarning);
    EXPECT_EQ(model.field(F::email).text(), QString()) << "the editor refilled from the saved patient";
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Änderungen verworfen."_s});

    // Jumping to the same tab twice still counts twice, so the counter shows a repeated jump that
    // the unchanged index cannot show.
    model.jumpToTab(0);
    model.jumpToTab(0);
    EXPECT_EQ(model.tabJumpCounter(), 2);
    EXPECT_EQ(model.tabStartIndex(), 0);
    model.setActiveTab(3);
    EXPECT_EQ(model.activeTab(), 3);

    model.editPatientForTherapist();
    // Reading the request uses it up: the first call returns true and the second false, so one
    // request cannot open the picker twice.
    EXPECT_TRUE(model.consumeTherapistPickerRequest());
    EXPECT_FALSE(model.consumeTherapistPickerRequest());

    // A newer record owns the slot: disposing the older one leaves it alone.
    PatientDetailViewModel newer(world.recordDependencies(), {.patient = world.miaWithDetails()});
    // A model built directly has no screen yet. openRecord does this step for the models it
    // creates.
    newer.attachContext(&world.screen);
    newer.editPatient();
    newer.field(F::email).setText(u"x@example.org"_s);
    // The world still holds this model and calls dispose() on it again during teardown, so a
    // second call has to be harmless.
    model.dispose();
    world.prompts->discard = false;
    // The false answer proves that the newer record was asked: its email is unsaved and the dialog
    // refuses. Once that record is disposed of as well, nothing is left to guard and the answer is
    // true.
    EXPECT_FALSE(world.run(confirmDiscardIfNeeded()));
    newer.dispose();
    EXPECT_TRUE(world.run(confirmDiscardIfNeeded()));
}

TEST(PatientRecordViewModel, StateTextListsEveryFieldInOrder)
{
    PatientDetailState state;
    const QString text = state.toString();
    EXPECT_TRUE(text.startsWith(u"PatientDetailState(patient: null, patientEditMode: false, "_s)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"pendingProposals: [], pendingComplaintProposals: [])"_s)) << text.toStdString();
    // Counts the separators between names and values, so a field added to or dropped from the text
    // changes the number. The default state keeps the values themselves from adding separators.
    EXPECT_EQ(text.count(u": "_s), 32);
    PatientDetailState other = state;
    EXPECT_EQ(state, other);
    other.therapists = std::vector<Therapist>{Therapist{}};
    EXPECT_NE(state, other) << "a new delivery is a change";
}
