/*
 * Drives the appointment detail view model through DetailWorld, a fixture that supplies the clock,
 * the backend rows, the stub services and the recorded toasts. Each test builds its own world,
 * stores rows, opens a model from a snapshot of one appointment, awaits a call and then compares
 * toasts, backend rows and model state. Whatever the model reads while opening, such as rights,
 * signed-in user, catalog or failing services, has to be set before open, whereas injected write
 * failures are armed after it. Toasts pile up in one list that is compared as a whole, so tests
 * with several phases clear it in between. Overlapping calls are made by starting two coroutines
 * before either is run to its end.
 */
#include <gtest/gtest.h>

#include "app/data/billing/invoice_metadata.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "tests/app/appointments/appointment_detail_world.h"

using namespace appointment_detail_test;

namespace {

// "Now" of the view model: Thursday 15 May 2025, 12:00.
DateTime may(int day, int hour, int minute = 0)
{
    // With now at 15 May 12:00 the arguments alone decide past or future: may(14, 9) is past,
    // may(20, 9) is future, and on day 15 the hour decides, so may(15, 11) lies one hour back.
    return DateTime::local(2025, 5, day, hour, minute);
}

// Live lists the test fills or breaks.
class SubjectPainAreas final : public PainAreaService {
public:
    // Starts with an empty list, so a listener gets a value at once instead of waiting. A later
    // listener gets the latest list, which lets a test fill the subject before the model exists.
    BehaviorSubject<std::vector<PainArea>> areas{std::vector<PainArea>{}};
    // The patient id is ignored: whichever patient is asked for, the same subject answers.
    Stream<std::vector<PainArea>> observePainAreasForPatient(qint64) override { return areas; }
};

// Only the observed list is live here. Creating yields no complaint, loading yields an empty list
// and the two changing calls report false, so a test can use this stub for the stream but not for
// successful writes.
class SubjectComplaints final : public ComplaintService {
public:
    BehaviorSubject<std::vector<Complaint>> complaints{std::vector<Complaint>{}};
    QCoro::Task<std::optional<Complaint>> create(qint64, qint64, QString, QString, qint64, QStringList, Row, bool) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::vector<Complaint>> loadForPatient(qint64) override { co_return std::vector<Complaint>{}; }
    Stream<std::vector<Complaint>> observeForPatient(qint64) override { return complaints; }
    QCoro::Task<bool> markCompleted(qint64, bool) override { co_return false; }
    QCoro::Task<bool> softDelete(qint64) override { co_return false; }
};

} // namespace

// Both streams first deliver one entry and then fail. Only the complaint error may reach the user,
// and neither error may empty the list that was already shown.
TEST(AppointmentDetailViewModel, StreamErrorsToastWhereTheyMatterAndKeepTheValues)
{
    DetailWorld world;
    const Appointment current = world.appointmentAt(may(20, 9));
    auto painAreas = std::make_shared<SubjectPainAreas>();
    auto complaints = std::make_shared<SubjectComplaints>();
    // The services have to be exchanged before the model is constructed, which is why this test
    // builds the model itself instead of calling open. The local shared pointers stay behind as
    // handles for pushing errors later.
    AppointmentDetailViewModel::Dependencies dependencies = world.dependencies();
    dependencies.painAreas = painAreas;
    dependencies.complaints = complaints;
    PainArea area;
    area.id = 4;
    painAreas->areas.add({area});
    Complaint complaint;
    complaint.id = 5;
    complaints->complaints.add({complaint});
    world.model = std::make_unique<AppointmentDetailViewModel>(std::move(dependencies), world.detailsOf(current));
    // Lets the first values arrive before the errors are sent. Without this step the size checks
    // below could not tell a kept value from one that never came.
    world.settle();
    painAreas->areas.addError(std::make_exception_ptr(StateError(u"weg"_s)));
    complaints->complaints.addError(std::make_exception_ptr(StateError(u"weg"_s)));
    world.settle();
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Fehler beim Laden der Beschwerden."_s}) << "complaint errors are swallowed";
    ASSERT_EQ(world.model->state().painAreas.size(), 1u);
    EXPECT_EQ(world.model->state().complaints.size(), 1u);
}

// A blocker has no patient, so everything that hangs on a patient must stay idle: no picture load,
// no patient details, no patient appointments, and uploads or anamnesis saves that end without a
// toast.
TEST(AppointmentDetailViewModel, WithoutPatientNoPatientListenerStartsAndUploadsDoNothing)
{
    DetailWorld world;
    const Appointment blocker = world.blockerAt(may(16, 9));
    // The picture service does hold a picture. An empty list in the model therefore shows that
    // nothing was asked for, not that there was nothing to find.
    world.images->images.add({PatientImage{}});
    AppointmentDetailViewModel& model = world.open(world.detailsOf(blocker));
    EXPECT_TRUE(model.state().patientImages.empty());
    EXPECT_FALSE(model.state().patientWithDetails);
    EXPECT_TRUE(model.patientAppointments().empty());
    EXPECT_EQ(world.images->loads, 0);
    world.await(model.uploadPatientImageFromBytes(QByteArray("bild")));
    EXPECT_EQ(world.images->uploads, 0);
    // Without a patient the save answers false and stays silent. A caller has to look at the
    // result, since no toast tells the user.
    EXPECT_FALSE(world.await(model.saveAnamneseData(Row{{"a", 1}})));
    EXPECT_TRUE(world.shownToasts().isEmpty());
}

// Checks two separate sequences around the same 9:00 appointment: its place within the
// prescription, which staff see too, and its place in the therapist's day, which appears only once
// a therapist has unlocked the device.
TEST(AppointmentDetailViewModel, TherapistDayAndPrescriptionSequence)
{
    DetailWorld world;
    // Moves the clock to 10:00, after the opened 9:00 appointment. The next appointment is
    // nevertheless expected at 9:30, so next is counted from the opened appointment and not from
    // the clock.
    world.now.setMicros(may(15, 10).microsecondsSinceEpoch());
    const Therapist ben = world.stored(world.therapistNamed(u"Ben"_s, u"Kurz"_s, u"physiotherapist"_s));
    // Ten treatments are prescribed but only five active appointments exist. The label below says
    // "2. von 5", so the total is the number of booked appointments, not the prescribed number.
    const Prescription prescription = world.prescriptionFor(10);
    std::vector<Appointment> annasDay;
    for (int hour : {8, 9, 11, 13, 15})
        annasDay.push_back(world.appointmentAt(may(15, hour), prescription.id));
    // Belongs to the prescription but is cancelled. If it counted, both the prescription label and
    // the day label would say 6 instead of 5.
    world.appointmentAt(may(15, 14), prescription.id, u"canceledByPatient"_s);
    world.appointmentAt(may(14, 9));
    // Lies between Anna's 9:00 and 11:00, is treated by Ben and has no prescription. It must be
    // the patient's next appointment, yet be skipped both in the prescription sequence and in
    // Anna's day.
    const Appointment withBen = world.appointmentAt(may(15, 9, 30), std::nullopt, u"planned"_s, ben);
    // A blocker on the same day, which must not raise the day count of 5 either.
    world.blockerAt(may(15, 16));

    // Staff at the device: no day list.
    AppointmentDetailViewModel& staff = world.open(world.detailsOf(annasDay[1]));
    EXPECT_TRUE(staff.therapistDayAppointments().empty());
    EXPECT_FALSE(staff.therapistDayLabel());
    EXPECT_EQ(staff.prescriptionSequenceLabel(), u"2. von 5 Terminen"_s);
    // Index 2 is the 11:00 appointment, since Ben's 9:30 one is not on this prescription.
    EXPECT_EQ(staff.nextPrescriptionAppointment()->appointment.id, annasDay[2].id);
    EXPECT_EQ(staff.nextAppointment()->appointment.id, withBen.id) << "the patient's next, whoever treats";

    // Unlocking comes before opening, so the second model is built with a therapist at the device.
    // The staff reference is not used again after that.
    world.unlockAsTherapist(world.anna);
    AppointmentDetailViewModel& model = world.open(world.detailsOf(annasDay[1]));
    EXPECT_EQ(model.therapistDayLabel(), u"Heute: Anna · 2 von 5"_s);
    EXPECT_EQ(model.previousTherapistDayAppointment()->appointment.id, annasDay[0].id);
    EXPECT_EQ(model.nextTherapistDayAppointment()->appointment.id, annasDay[2].id);
}

// One model stays open while invoices are added, so the lock has to follow the live data. Only an
// invoice of type "prescription" sets it; a "storno" invoice for the same prescription leaves
// everything allowed.
TEST(AppointmentDetailViewModel, BilledPrescriptionLocksDeleteDetachAndCancelling)
{
    DetailWorld world;
    const Prescription prescription = world.prescriptionFor(6);
    const Appointment current = world.appointmentAt(may(20, 9), prescription.id);
    world.appointmentAt(may(21, 9), prescription.id);
    AppointmentDetailViewModel& model = world.open(world.detailsOf(current));
    EXPECT_FALSE(model.isPrescriptionBilled());
    EXPECT_TRUE(model.canDeleteAppointment());
    EXPECT_TRUE(model.canDetachFromPrescription());
    // Both the opened appointment on 20 May and the one on 21 May are still ahead of now, hence 2.
    // Once billed, the same list is empty.
    EXPECT_EQ(model.futureCancelablePrescriptionAppointments().size(), 2u);

    world.invoiceFor(prescription.id, u"storno"_s, u"issued"_s);
    // The new invoice reaches the open model only after pending work has run, so each check of the
    // billing state needs a settle first.
    world.settle();
    EXPECT_FALSE(model.isPrescriptionBilled()) << "a cancellation invoice bills nothing";

    world.invoiceFor(prescription.id, u"prescription"_s, u"issued"_s);
    world.settle();
    EXPECT_TRUE(model.isPrescriptionBilled());
    EXPECT_FALSE(model.canDeleteAppointment());
    EXPECT_FALSE(model.canDetachFromPrescription());
    EXPECT_TRUE(model.futureCancelablePrescriptionAppointments().empty());

    // The calls are made although the model already says they are not allowed. They must refuse by
    // themselves, each with its own toast, because the row may not change even if a button were
    // still active.
    world.await(model.detachFromPrescription());
    world.await(model.changeState(AppointmentStatus::completed));
    EXPECT_EQ(world.shownToasts(),
              (QStringList{u"error: Das Rezept ist bereits in Abrechnung — der Termin kann nicht gelöst werden."_s,
                           u"info: Das Rezept wurde bereits abgerechnet – der Status kann nicht mehr geändert werden."_s}));
    // Reads the backend row rather than the model, which proves that neither refused call sent a
    // write through.
    EXPECT_EQ(world.backendRow(current)["status"], "planned");
    EXPECT_EQ(world.backendRow(current)["prescription_id"], *prescription.id);
}

// A no-show invoice is matched through the appointment ids in its metadata. It belongs to this
// appointment only if the list holds exactly this one id.
TEST(AppointmentDetailViewModel, NoShowInvoiceBillsExactlyThisAppointment)
{
    DetailWorld world;
    const Appointment current = world.appointmentAt(may(12, 9), std::nullopt, u"didNotShowUp"_s);
    AppointmentDetailViewModel& model = world.open(world.detailsOf(current));
    EXPECT_TRUE(model.canCreateNoShowInvoice());
    // Names this appointment together with the next id. No appointment with that second id is
    // stored in this test, as only the metadata list matters for the match.
    world.invoiceFor(std::nullopt, u"no_show"_s, u"open"_s, encodeInvoiceMetadata({*current.id, *current.id + 1}));
    world.settle();
    EXPECT_FALSE(model.noShowInvoice()) << "two appointments";
    const Invoice own = world.invoiceFor(std::nullopt, u"no_show"_s, u"open"_s, encodeInvoiceMetadata({*current.id}));
    world.settle();
    ASSERT_TRUE(model.noShowInvoice());
    // Compares ids because two no-show invoices now exist that both name the appointment. The one
    // listing two ids must still be passed over.
    EXPECT_EQ(model.noShowInvoice()->id, own.id);
}

// Runs the status change through rights, full prescription, reason handling and mail announcement.
// Each case gets a fresh world, so counters, questions and toasts start empty.
TEST(AppointmentDetailViewModel, ChangeStateGuardsWritesAndAnnouncesTheMail)
{
    struct Case {
        const char* name;
        QString from;
        AppointmentStatus to;
        // The reason handed to the call; nullopt means none was given. What is kept depends on the
        // target status, as storedReason shows.
        std::optional<QString> reason;
        bool withoutRight = false;
        bool fullPrescription = false;
        bool withoutEmail = false;
        // The status expected in the backend afterwards. For a refused change it equals the
        // starting status.
        QString storedStatus;
        std::optional<QString> storedReason;
        QStringList toasts;
        // Drives several checks at once: one mail flush, the held-mail flag and a working toast
        // action. It is false wherever no e-mail may be announced, including changes that are
        // themselves successful.
        bool mailStarted = false;
    };
    // The rows are filled by position, so a new field before the last one shifts every value after
    // it. The second case also shows trimming: " zu spät " is kept as "zu spät". In the two cases
    // that clear the reason, the passed "neu" is dropped along with the old "alt".
    const Case cases[] = {
        {"cancelling without the right", u"planned"_s, AppointmentStatus::canceledByPatient, std::nullopt, true, false,
         false, u"planned"_s, u"alt"_s,
         {u"blocked: Termine absagen — dafür fehlt dieser Rolle das Recht."_s}},
        {"between two cancelled statuses no right is asked and no mail announced", u"canceledByPatient"_s,
         AppointmentStatus::canceledLate, u" zu spät "_s, true, false, false, u"canceledLate"_s, u"zu spät"_s,
         {u"info: Status erfolgreich geändert."_s}},
        {"reactivating on a full prescription", u"canceledByOffice"_s, AppointmentStatus::planned, std::nullopt, false,
         true, false, u"canceledByOffice"_s, u"alt"_s, {}},
        {"planned clears the reason", u"canceledByOffice"_s, AppointmentStatus::planned, u"neu"_s, false, false, false,
         u"planned"_s, std::nullopt,
         {u"action: Status erfolgreich geändert. E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."_s}, true},
        {"completed clears the reason", u"didNotShowUp"_s, AppointmentStatus::completed, u"neu"_s, false, false, false,
         u"completed"_s, std::nullopt, {u"info: Status erfolgreich geändert."_s}},
        {"a future cancellation of a patient with e-mail", u"planned"_s, AppointmentStatus::canceledByOffice, u"krank"_s,
         false, false, false, u"canceledByOffice"_s, u"krank"_s,
         {u"action: Status erfolgreich geändert. E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."_s}, true},
        {"without e-mail", u"planned"_s, AppointmentStatus::canceledByOffice, std::nullopt, false, false, true,
         u"canceledByOffice"_s, std::nullopt, {u"info: Status erfolgreich geändert."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailWorld world;
        // The address is removed in the store before the model opens, so the patient it works with
        // has no e-mail from the start.
        if (c.withoutEmail) {
            Patient patient = world.mia;
            patient.email.reset();
            ASSERT_TRUE(world.run(world.entities.update<Patient>(patient)));
        }
        // A prescription for one treatment plus the active appointment on 22 May is full. The
        // cancelled appointment does not take a place, so setting it back to planned would make
        // two on a prescription for one, and the question about the full prescription comes up.
        const Prescription prescription = world.prescriptionFor(c.fullPrescription ? 1 : 6);
        if (c.fullPrescription)
            world.appointmentAt(may(22, 9), prescription.id);
        Appointment row = world.appointmentAt(may(20, 9), prescription.id, c.from);
        // Each case starts with the reason "alt", so a kept reason, a replaced one and a cleared
        // one can be told apart. In the case without e-mail, passing no reason clears it.
        row.statusReason = u"alt"_s;
        ASSERT_TRUE(world.run(world.entities.update<Appointment>(row)));
        AppointmentDetailViewModel& model =
            world.open(world.detailsOf(row), c.withoutRight ? world.noRights : world.permissions);
        world.await(model.changeState(c.to, c.reason));
        const Row stored = world.backendRow(row);
        EXPECT_EQ(rowString(stored["status"]), c.storedStatus);
        // The status is checked in the backend, the reason in the model. Together they show that a
        // change reaches both sides and a refused one neither.
        EXPECT_EQ(world.model->currentAppointment().statusReason, c.storedReason);
        EXPECT_EQ(world.shownToasts(), c.toasts);
        EXPECT_EQ(world.flushes, c.mailStarted ? 1 : 0);
        EXPECT_EQ(world.heldMail->value(), c.mailStarted);
        if (c.fullPrescription) {
            ASSERT_EQ(world.questions.size(), 1u);
            EXPECT_EQ(world.questions[0].title, u"Rezept ist bereits voll"_s);
        }
        if (c.mailStarted) {
            // Runs the action that came with the toast, looked up by its label, and expects it to
            // lead to the mail view exactly once.
            world.toasts->lastActions.at(u"Zur E-Mail"_s)();
            EXPECT_EQ(world.mailOpenings, 1);
        }
    }
}

// A cancelled appointment may share its time with a planned one, so both rows can be stored at 20
// May 9:00. Going back to planned makes them collide; the write is refused, the toast names the
// likely cause and the row stays cancelled.
TEST(AppointmentDetailViewModel, ARefusedWriteToPlannedNamesTheTakenTime)
{
    DetailWorld world;
    world.appointmentAt(may(20, 9));
    const Appointment cancelled = world.appointmentAt(may(20, 9), std::nullopt, u"canceledByPatient"_s);
    AppointmentDetailViewModel& model = world.open(world.detailsOf(cancelled));
    world.await(model.changeState(AppointmentStatus::planned));
    EXPECT_EQ(world.shownToasts(),
              QStringList{u"error: Fehler beim Ändern des Status. Der Zeitraum ist möglicherweise bereits belegt."_s});
    EXPECT_EQ(world.backendRow(cancelled)["status"], "canceledByPatient");
}

// Covers confirming and declining a request, each of which works only while the status is still
// "requested". Repeated or late calls must do nothing and say nothing.
TEST(AppointmentDetailViewModel, RequestsAreConfirmedOnceAndDeclinedWithoutReason)
{
    DetailWorld world;
    const Appointment requested = world.appointmentAt(may(20, 9), std::nullopt, u"requested"_s);
    AppointmentDetailViewModel& model = world.open(world.detailsOf(requested));
    // Forgets the traffic of storing and opening, so the update count further down covers the
    // confirm calls alone.
    world.controls.clearRequests();
    world.controls.setAnswerDelay(std::chrono::seconds(1));
    // QCoro tasks start running when they are created. The first call gets as far as its slowed
    // request and marks the model as processing, and the second then meets that mark and ends
    // without a write or toast.
    QCoro::Task<void> first = model.confirmRequest();
    QCoro::Task<void> second = model.confirmRequest();
    EXPECT_TRUE(model.isProcessingRequest());
    // Lifts the delay for later requests; both started tasks are then run to their end.
    world.controls.setAnswerDelay({});
    world.run(std::move(first));
    world.run(std::move(second));
    world.settle();
    EXPECT_EQ(world.shownToasts(),
              QStringList{u"info: Termin bestätigt. E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."_s});
    world.clearToasts();
    // A third call, this time after the first has finished. The processing mark is gone by now, so
    // it is the changed status that makes the call do nothing.
    world.await(model.confirmRequest());
    EXPECT_TRUE(world.shownToasts().isEmpty()) << "confirmed already";
    // Counts only updates, because other kinds of request may go to the same table. Three confirm
    // calls must add up to a single update.
    std::size_t updates = 0;
    for (const TableRequest& request : world.requestsTo(u"appointment"_s))
        updates += request.method == TableMethod::Update ? 1 : 0;
    EXPECT_EQ(updates, 1u);
    EXPECT_EQ(world.backendRow(requested)["status"], "planned");
    EXPECT_FALSE(model.isProcessingRequest());
    EXPECT_EQ(world.flushes, 1) << "the announced e-mail is prepared";
    EXPECT_TRUE(world.heldMail->value());


    world.clearToasts();
    world.await(model.declineRequest());
    EXPECT_TRUE(world.shownToasts().isEmpty()) << "no longer a request";

    // This request is given the reason "Wunsch" in the store. The null found after declining
    // therefore shows that the reason was actively cleared, not that there never was one.
    const Appointment other = world.appointmentAt(may(21, 9), std::nullopt, u"requested"_s);
    Appointment withReason = other;
    withReason.statusReason = u"Wunsch"_s;
    ASSERT_TRUE(world.run(world.entities.update<Appointment>(withReason)));
    AppointmentDetailViewModel& declining = world.open(world.detailsOf(other));
    world.await(declining.declineRequest());
    const Row stored = world.backendRow(other);
    EXPECT_EQ(stored["status"], "canceledByOffice");
    EXPECT_TRUE(stored["status_reason"].is_null());
    // A declined request gets a plain toast without the promise of an e-mail, unlike the
    // confirmation above.
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Terminanfrage abgelehnt."_s});

    // Without a mail server the confirmation says so instead of promising an e-mail.
    const Appointment another = world.appointmentAt(may(23, 9), std::nullopt, u"requested"_s);
    // Makes the mail step report failure with a reason. The appointment is still confirmed; only
    // the toast becomes a warning that carries this reason as its second line.
    world.changeMails = ChangeMailFlush{false, u"Kein Mailserver."_s};
    AppointmentDetailViewModel& next = world.open(world.detailsOf(another));
    world.clearToasts();
    world.await(next.confirmRequest());
    EXPECT_EQ(world.shownToasts(),
              QStringList{u"warning: Termin bestätigt.\nKeine E-Mail an den Patienten vorbereitet: Kein Mailserver."_s});
    EXPECT_FALSE(next.isProcessingRequest());
}

// Runs room, type and note changes in a row on one model and compares the whole toast list at the
// end, so the order of the calls must match the order of the expected toasts.
TEST(AppointmentDetailViewModel, RoomTypeAndNote)
{
    DetailWorld world;
    const std::vector<Row> rooms = world.seedRooms(2);
    const qint64 room2 = rooms[1]["id"].get<qint64>();
    const Therapist ben = world.stored(world.therapistNamed(u"Anna"_s, u"Berg"_s, u"physiotherapist"_s));
    Patient other;
    other.officeId = world.officeA;
    other.firstName = u"Ole"_s;
    other.lastName = u"Sand"_s;
    // Holds the second room from 9:00 to 9:45, while the opened appointment starts at 9:15.
    // Patient and therapist are other ones than in the opened appointment, so the room is what the
    // two compete for, and the toast repeats this time span and therapist name.
    Appointment occupying;
    occupying.officeId = world.officeA;
    occupying.patientId = *world.stored(other).id;
    occupying.therapistId = *ben.id;
    occupying.roomId = room2;
    occupying.start = may(20, 9);
    occupying.end = may(20, 9, 45);
    world.stored(occupying);
    const Appointment current = world.appointmentAt(may(20, 9, 15));
    AppointmentDetailViewModel& model = world.open(world.detailsOf(current));

    world.await(model.updateRoom(room2));
    // The blocked room change leaves the column empty, so the refusal came before a write was
    // stored.
    EXPECT_TRUE(world.backendRow(current)["room_id"].is_null());
    world.await(model.updateRoom(rooms[0]["id"].get<qint64>()));
    // Passing no room removes the assignment. It has a toast of its own, and the column is null
    // again at the end.
    world.await(model.updateRoom(std::nullopt));
    world.await(model.updateType(AppointmentType::sporttherapie));
    // Sets the type it already has. The expected list holds only one toast for the type, so an
    // unchanged value ends the call early.
    world.await(model.updateType(AppointmentType::sporttherapie));
    // A note of blanks is stored as null rather than as two spaces, yet it still counts as a
    // successful save.
    world.await(model.updateNote(u"  "_s));
    EXPECT_EQ(world.shownToasts(),
              (QStringList{u"blocked: Dieser Raum ist zu der Zeit schon vergeben (Belegt 09:00–09:45 · Anna Berg)."_s,
                           u"info: Raum zugewiesen."_s, u"info: Raum-Zuweisung aufgehoben."_s,
                           u"info: Termintyp geändert: Sporttherapie"_s, u"info: Notiz erfolgreich gespeichert."_s}));
    const Row stored = world.backendRow(current);
    EXPECT_TRUE(stored["room_id"].is_null());
    EXPECT_EQ(stored["type"], "sporttherapie");
    EXPECT_TRUE(stored["note"].is_null());
}

// Deleting needs the admin role, and its result must follow the write: false when refused or
// failed, true only when the row has been marked.
TEST(AppointmentDetailViewModel, DeleteNeedsAnAdminAndReportsTheWrite)
{
    DetailWorld world;
    const Appointment current = world.appointmentAt(may(20, 9));
    world.signInAs(u"receptionist"_s);
    AppointmentDetailViewModel& receptionist = world.open(world.detailsOf(current));
    EXPECT_FALSE(world.await(receptionist.deleteAppointment()));
    EXPECT_EQ(world.shownToasts(), QStringList{u"blocked: Nur Admins können Termine löschen."_s});

    world.signInAs(u"admin"_s);
    world.clearToasts();
    // Opened anew after the role change, so the model is built with the admin signed in.
    AppointmentDetailViewModel& admin = world.open(world.detailsOf(current));
    // Armed after opening, so that no request made while loading uses up the single failure. It
    // hits the first delete; the second, which goes through the confirmation, then succeeds.
    world.controls.failNext(1, BackendError(u"kaputt"_s), RequestMatch{RequestKind::Table, u"appointment"_s});
    EXPECT_FALSE(world.await(admin.deleteAppointment()));
    EXPECT_TRUE(world.await(admin.confirmDeleteAppointment()));
    EXPECT_EQ(world.questions.back().title, u"Termin löschen?"_s);
    // The row can still be read afterwards with its deleted flag set: deleting marks the
    // appointment and does not remove it.
    EXPECT_EQ(world.backendRow(current)["deleted"], true);
    EXPECT_EQ(world.shownToasts(), (QStringList{u"error: Fehler beim Löschen des Termins."_s, u"info: Termin gelöscht."_s}));
}

// Cancels what is still ahead on a prescription, starting from a past appointment. Past and
// already cancelled appointments must be neither counted nor changed.
TEST(AppointmentDetailViewModel, CancelFutureAppointmentsCountsAndAnnounces)
{
    struct Case {
        const char* name;
        int future;
        bool withEmail;
        bool failOne;
        QStringList toasts;
        // Counts attempts to prepare e-mails, not successes. The case without a mail server
        // therefore expects 1, while a patient without an address or a failed write gives 0.
        int flushes;
        std::optional<QString> mailFailure = std::nullopt; // the change e-mails were not prepared, for this reason
    };
    const Case cases[] = {
        {"two future with e-mail", 2, true, false,
         {u"info: 2 Termine abgesagt. E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."_s}, 1},
        {"no mail server: no e-mail is promised, the reason is told", 2, true, false,
         {u"warning: 2 Termine abgesagt.\nKeine E-Mail an den Patienten vorbereitet: Kein Mailserver."_s}, 1,
         u"Kein Mailserver."_s},
        {"one without e-mail", 1, false, false, {u"info: 1 Termin abgesagt"_s}, 0},
        {"one failing write", 2, true, true, {u"error: Einige Termine konnten nicht abgesagt werden."_s}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailWorld world;
        if (!c.withEmail) {
            Patient patient = world.mia;
            patient.email.reset();
            ASSERT_TRUE(world.run(world.entities.update<Patient>(patient)));
        }
        const Prescription prescription = world.prescriptionFor(10);
        const Appointment past = world.appointmentAt(may(10, 9), prescription.id);
        // Lies in the future but is cancelled already. If it counted, the question would name 3
        // appointments instead of 2.
        world.appointmentAt(may(21, 9), prescription.id, u"canceledByPatient"_s);
        std::vector<Appointment> future;
        // Spreads the appointments over consecutive days from 22 May, so they overlap neither each
        // other nor the cancelled one on 21 May.
        for (int i = 0; i < c.future; ++i)
            future.push_back(world.appointmentAt(may(22 + i, 9), prescription.id));
        if (c.mailFailure)
            world.changeMails = ChangeMailFlush{false, c.mailFailure};
        AppointmentDetailViewModel& model = world.open(world.detailsOf(past));
        // Must follow open, or loading could take the failure meant for the first cancelling
        // write.
        if (c.failOne)
            world.controls.failNext(1, BackendError(u"kaputt"_s), RequestMatch{RequestKind::Table, u"appointment"_s});
        world.await(model.confirmCancelPrescriptionAppointments());
        // Stops the test here if no question was asked, since back() on an empty list is
        // undefined.
        ASSERT_FALSE(world.questions.empty());
        EXPECT_EQ(world.questions.back().message,
                  u"Möchtest du wirklich alle "_s + QString::number(c.future) + u" zukünftigen Termine dieses Rezepts absagen?"_s);
        EXPECT_EQ(world.shownToasts(), c.toasts);
        EXPECT_EQ(world.flushes, c.flushes);
        EXPECT_EQ(world.backendRow(past)["status"], "planned");
        // The failure is armed for one request only, so the last appointment is cancelled even in
        // the failing case. One refused write must not stop the rest or undo them.
        EXPECT_EQ(world.backendRow(future.back())["status"], "canceledByOffice") << "the other stays cancelled";
    }
}

// Covers the overlap of two uploads, the two outcomes of printing and the storing of an anamnesis,
// with one model throughout.
TEST(AppointmentDetailViewModel, UploadsPrintingAndTheAnamnesis)
{
    DetailWorld world;
    const Prescription prescription = world.prescriptionFor(6);
    const Appointment current = world.appointmentAt(may(20, 9), prescription.id);
    world.appointmentAt(may(21, 9), prescription.id, u"canceledByOffice"_s);
    AppointmentDetailViewModel& model = world.open(world.detailsOf(current));

    // With a scheduler the stub's upload no longer ends at once, so the first is still running
    // when the second is started. No result picture is prepared in this test, hence the single
    // error toast.
    world.images->scheduler = &world.scheduler;
    QCoro::Task<void> first = model.uploadPatientImageFromBytes(QByteArray("a"));
    QCoro::Task<void> second = model.uploadPatientImageFromBytes(QByteArray("b"));
    world.run(std::move(first));
    world.run(std::move(second));
    world.settle();
    EXPECT_EQ(world.images->uploads, 1) << "a second upload while one runs does nothing";
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Bild konnte nicht hochgeladen werden."_s});

    world.clearToasts();
    world.print = [](PrescriptionAppointmentsRequest) -> QCoro::Task<bool> { co_return true; };
    world.await(model.printPrescriptionAppointments());
    ASSERT_EQ(world.printed.size(), 1u);
    // The active appointment and the cancelled one travel in separate lists, 1 and 1, while the
    // prescribed total of 6 comes from the prescription and not from the number of appointments.
    EXPECT_EQ(world.printed[0].appointments.size(), 1u);
    EXPECT_EQ(world.printed[0].additional.size(), 1u);
    EXPECT_EQ(world.printed[0].prescribedTotal, 6);
    world.print = [](PrescriptionAppointmentsRequest) -> QCoro::Task<bool> {
        throw StateError(u"kein Drucker"_s);
        // Never reached, but needed: a co_return makes the lambda a coroutine, so the error is
        // delivered when the task is awaited instead of flying out of the call itself.
        co_return false;
    };
    world.await(model.printPrescriptionAppointments());
    // The printing mark must fall after an exception too, or the page would stay busy.
    EXPECT_FALSE(model.isPrinting());
    EXPECT_EQ(world.shownToasts(), (QStringList{u"info: Terminübersicht abgelegt unter den Dokumenten des Patienten."_s,
                                                u"error: Drucken der Termine fehlgeschlagen."_s}));

    world.clearToasts();
    EXPECT_TRUE(world.await(model.saveAnamneseData(Row{{"allergien", "keine"}})));
    const std::vector<Row> rows = world.rowsOf(u"patient_signature"_s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["document_type"], "anamnese");
    EXPECT_EQ(rows[0]["document_version"], "1.0");
    EXPECT_EQ(rows[0]["review_status"], "new");
    // The saved anamnesis has to appear in the model's own state as well as in the backend table,
    // with the proposed data unchanged.
    ASSERT_EQ(model.state().signatures.size(), 1u) << "stored locally";
    EXPECT_EQ(model.state().signatures[0].proposedData, (Row{{"allergien", "keine"}}));
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Anamnese gespeichert."_s});
}

// The link comes from a server function. The same call is made before and after that function is
// registered, so the error path and the success path run on one model.
TEST(AppointmentDetailViewModel, QuestionnaireLinkNeedsTheBackendFunction)
{
    DetailWorld world;
    const Appointment current = world.appointmentAt(may(20, 9));
    AppointmentDetailViewModel& model = world.open(world.detailsOf(current));
    world.await(model.showFormQrCode());
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Fehler beim Erstellen des Links."_s}) << "not available locally";
    EXPECT_TRUE(world.shownLinks.empty());

    Row body;
    // The handler keeps the request through a reference to body, so body has to live until the
    // last call that may reach the function.
    world.backend.registerServerFunction(u"create_form_token"_s, [&body](FunctionContext&, const Row& request) {
        body = request;
        return FunctionResponse{200, Row{{"ok", true}, {"url", "https://praxis.example/f/abc"}}};
    });
    world.clearToasts();
    world.await(model.showFormQrCode());
    // The appointment has no prescription, and the request says so with an explicit null instead
    // of leaving the key out.
    EXPECT_EQ(body, (Row{{"patient_id", *world.mia.id},
                         {"purpose", "questionnaire"},
                         {"appointment_type", "physiotherapie"},
                         {"prescription_id", nullptr}}));
    EXPECT_EQ(world.shownLinks, std::vector<QString>{u"https://praxis.example/f/abc"_s});
    // The link is both shown and put on the clipboard, and the toast speaks only of the copying.
    EXPECT_EQ(world.clipboard, std::vector<QString>{u"https://praxis.example/f/abc"_s});
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Link kopiert."_s});
}

// Follows the fee list of one appointment through adding from a block, adding from the catalog,
// editing, removing and two overlapping writes. A position is known by type and code together, and
// its order always runs from 0 without gaps.
TEST(AppointmentDetailViewModel, FeePositionsOfAHeilpraktikerAppointment)
{
    DetailWorld world;
    const Therapist healer = world.stored(world.therapistNamed(u"Hanna"_s, u"Heil"_s, u"heilpraktiker"_s));
    const Appointment current = world.appointmentAt(may(20, 9), std::nullopt, u"planned"_s, healer);
    HeilpraktikerServiceBlock block;
    block.officeId = world.officeA;
    block.name = u"Erstbesuch"_s;
    const HeilpraktikerServiceBlock stored = world.stored(block);
    std::vector<HeilpraktikerServiceBlockItem> items;
    // The positions are stored in reverse: code 5 with order 1 comes first, code 1 with order 0
    // second. Finding code 1 in front later shows that sortOrder decides and not the order of
    // storing.
    for (const auto& [code, order] : std::vector<std::pair<QString, int>>{{u"5"_s, 1}, {u"1"_s, 0}}) {
        HeilpraktikerServiceBlockItem item;
        item.blockId = *stored.id;
        item.officeId = world.officeA;
        item.type = u"GebüH"_s;
        item.code = code;
        item.name = u"Position "_s + code;
        item.priceCents = 1500;
        item.sortOrder = order;
        items.push_back(item);
    }
    ASSERT_TRUE(world.run(world.children.replaceAllForParent<HeilpraktikerServiceBlockItem>(*stored.id, items)));
    // Both entries have code 1 but different types. GebüH 1 is already on the appointment through
    // the block, so only GOÄ 1 is new. The known one keeps its 1500 and does not take over 2050.
    world.catalog = {HeilpraktikerCatalogEntry{.type = u"GOÄ"_s, .code = u"1"_s, .name = u"Beratung"_s, .priceMaxCents = 1631},
                     HeilpraktikerCatalogEntry{.type = u"GebüH"_s, .code = u"1"_s, .name = u"Erst"_s, .priceMaxCents = 2050}};
    AppointmentDetailViewModel& model = world.open(world.detailsOf(current));
    EXPECT_EQ(model.state().heilpraktikerCatalog.size(), 2u);
    EXPECT_EQ(model.state().serviceBlocks.size(), 1u);

    // Renders each stored row as type|code@order, then "a" for analog, then =price, for example
    // "GebüH|5@0a=990". Rows are sorted first, so the comparison does not lean on the order in
    // which the store returns them.
    const auto storedRows = [&world, &current] {
        std::vector<AppointmentHeilpraktikerItem> rows =
            world.run(world.children.getAllForParent<AppointmentHeilpraktikerItem>(*current.id));
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
        QStringList keys;
        for (const auto& row : rows)
            keys << row.type + u"|"_s + row.code + u"@"_s + QString::number(row.sortOrder) + (row.isAnalog ? u"a"_s : u""_s)
                        + u"="_s + QString::number(row.priceCents);
        return keys;
    };

    world.blockChoice = std::vector<qint64>{*stored.id};
    world.await(model.openHeilpraktikerBlockPicker());
    EXPECT_EQ(storedRows(), (QStringList{u"GebüH|1@0=1500"_s, u"GebüH|5@1=1500"_s}));

    world.catalogChoice = world.catalog;
    world.await(model.openHeilpraktikerCatalog());
    EXPECT_EQ(storedRows(), (QStringList{u"GebüH|1@0=1500"_s, u"GebüH|5@1=1500"_s, u"GOÄ|1@2=1631"_s}))
        << "a known key adds nothing";

    // The whole block is known by now, so nothing is added and the user is told. As this is the
    // only toast in the list, the two successful additions before it were silent.
    world.await(model.addServiceBlocksToAppointment({*stored.id}));
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Keine neuen Positionen übernommen."_s});

    // Items are addressed by their current position. Index 1 is GebüH 5, which becomes analog at
    // 990; removing index 0 then drops GebüH 1 and moves the others up to 0 and 1. Index 7 is past
    // the end of the list and changes nothing.
    world.await(model.updateHeilpraktikerItem(1, true, 990));
    world.await(model.removeHeilpraktikerItem(0));
    world.await(model.updateHeilpraktikerItem(7, true, 1));
    EXPECT_EQ(storedRows(), (QStringList{u"GebüH|5@0a=990"_s, u"GOÄ|1@1=1631"_s}));

    // Two quick changes, the first write slowed down: the newer list is what stays stored.
    world.controls.setAnswerDelay(std::chrono::seconds(2));
    // The removal takes effect in the model's list at once, while its write is still waiting.
    // Index 0 in the next call therefore already means GOÄ 1, which is why that position ends up
    // analog at 5.
    QCoro::Task<void> slow = model.removeHeilpraktikerItem(0);
    world.controls.setAnswerDelay({});
    QCoro::Task<void> fast = model.updateHeilpraktikerItem(0, true, 5);
    world.run(std::move(slow));
    world.run(std::move(fast));
    // Waits on the model's own writing mark, because the list may be read back only when no write
    // is outstanding.
    while (model.isWritingHeilpraktikerItems())
        world.settle();
    EXPECT_EQ(storedRows(), (QStringList{u"GOÄ|1@0a=5"_s}));
}

// The catalog has an entry, so the empty lists show that a therapist of another kind does not
// trigger the load at all.
TEST(AppointmentDetailViewModel, OtherTherapistsLoadNoFeePositions)
{
    DetailWorld world;
    world.catalog = {HeilpraktikerCatalogEntry{.type = u"GOÄ"_s, .code = u"1"_s}};
    const Appointment current = world.appointmentAt(may(20, 9));
    AppointmentDetailViewModel& model = world.open(world.detailsOf(current));
    EXPECT_TRUE(model.state().heilpraktikerCatalog.empty());
    EXPECT_TRUE(model.state().serviceBlocks.empty());
}

TEST(AppointmentDetailViewModel, DetachingClearsThePrescriptionAndTypesFollowTheRoles)
{
    DetailWorld world;
    const Therapist sport = world.stored(world.therapistNamed(u"Sven"_s, u"Lauf"_s, u"sport_therapist"_s));
    // Gives Anna the same role as Sven. The expected types still include physiotherapie after
    // sporttherapie, so there are two to choose from and the selection remains available.
    Therapist anna = world.anna;
    anna.roles = u"sport_therapist"_s;
    ASSERT_TRUE(world.run(world.entities.update<Therapist>(anna)));
    const Prescription prescription = world.prescriptionFor(6);
    const Appointment current = world.appointmentAt(may(20, 9), prescription.id, u"planned"_s, sport);
    AppointmentDetailViewModel& model = world.open(world.detailsOf(current));
    EXPECT_EQ(model.availableAppointmentTypes(),
              (QList<AppointmentType>{AppointmentType::sporttherapie, AppointmentType::physiotherapie}));
    EXPECT_TRUE(model.typeSelectionAvailable());

    world.await(model.confirmDetachFromPrescription());
    EXPECT_EQ(world.questions.back().title, u"Termin vom Rezept lösen?"_s);
    // Detaching must clear the link in the backend and in the open model, otherwise the page would
    // go on treating the appointment as part of the prescription.
    EXPECT_TRUE(world.backendRow(current)["prescription_id"].is_null());
    EXPECT_FALSE(model.currentAppointment().prescriptionId);
    EXPECT_EQ(world.shownToasts(),
              QStringList{u"info: Termin vom Rezept gelöst — jetzt unter \"Termine ohne Rezept\"."_s});
}

// The tab badge is the sum of hints and pending consents for staff, 3 + 2 = 5, whereas a therapist
// gets the hints alone and without the one for the anamnesis.
TEST(AppointmentDetailViewModel, OverviewCountsHintsAndStaffSeesTheConsentsToo)
{
    DetailWorld world;
    const Appointment past = world.appointmentAt(may(14, 9));
    AppointmentDetailViewModel& staff = world.open(world.detailsOf(past));
    // Past and still planned, no report, no anamnesis; both practice documents unsigned.
    EXPECT_EQ(staff.overviewHintCount(), 3);
    EXPECT_EQ(staff.consentPendingCount(), 2);
    EXPECT_EQ(staff.overviewTabBadgeCount(), 5);
    // Setting the text is enough to drop the report hint, with no save in between: 3 becomes 2.
    staff.setReportText(u"Gut mobilisiert."_s);
    EXPECT_EQ(staff.overviewHintCount(), 2);

    world.unlockAsTherapist(world.anna);
    AppointmentDetailViewModel& therapist = world.open(world.detailsOf(past));
    // Left are the still planned status and the missing report. The text typed above belonged to
    // the earlier model and does not show up in this one.
    EXPECT_EQ(therapist.overviewHintCount(), 2) << "no anamnesis hint for a therapist";
    EXPECT_EQ(therapist.overviewTabBadgeCount(), 2) << "nor the consents";

    world.clearToasts();
    world.await(therapist.updateHomeVisit(true));
    world.await(therapist.updateHomeVisit(true));
    EXPECT_TRUE(therapist.currentAppointment().homeVisit);
    EXPECT_EQ(world.backendRow(past)["home_visit"], true);
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Als Hausbesuch markiert."_s}) << "an unchanged value writes nothing";
}

namespace {

// Returns the stored copy, whose id the link tests need; the local object has none.
Treatment storedTreatment(DetailWorld& world, const QString& name)
{
    Treatment treatment;
    treatment.officeId = world.officeA;
    treatment.name = name;
    treatment.duration = 20;
    return world.stored(std::move(treatment));
}

// The treatment ids the backend links to the appointment, in ascending order.
std::vector<qint64> linkedTreatmentIds(DetailWorld& world, const Appointment& appointment)
{
    // The appointment must be stored, since its id is dereferenced. Sorting makes the result
    // independent of the order of the links, and duplicates are kept, so a treatment linked twice
    // would show up.
    std::vector<qint64> ids;
    for (const Row& row : world.rowsOf(u"appointment_treatment"_s)) {
        if (row["appointment_id"].get<qint64>() == *appointment.id)
            ids.push_back(row["treatment_id"].get<qint64>());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Saving treatments replaces the whole set of links. If that write fails, the old set must survive
// in the backend and the page must go back to it.
TEST(AppointmentDetailViewModel, TreatmentsReplaceTheLinksAndAFailedWriteKeepsThem)
{
    DetailWorld world;
    const Appointment current = world.appointmentAt(may(20, 9));
    const Treatment massage = storedTreatment(world, u"Massage"_s);
    const Treatment lymph = storedTreatment(world, u"Lymphdrainage"_s);
    const Treatment heat = storedTreatment(world, u"Fango"_s);
    AppointmentDetailViewModel& model = world.open(world.detailsOf(current));

    Treatment unsaved;
    unsaved.name = u"Neu"_s;
    world.await(model.updateAppointmentTreatments({massage, unsaved, lymph}));
    // The expected ids are in ascending order because Massage was stored before Lymphdrainage. The
    // model still lists all 3 treatments, including the one without an id.
    EXPECT_EQ(linkedTreatmentIds(world, current), (std::vector<qint64>{*massage.id, *lymph.id}))
        << "a treatment without id is not linked";
    EXPECT_EQ(model.state().appointment.treatments.size(), 3u);
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Behandlungen aktualisiert."_s});

    world.clearToasts();
    world.await(model.updateAppointmentTreatments({heat}));
    EXPECT_EQ(linkedTreatmentIds(world, current), std::vector<qint64>{*heat.id}) << "the old links are replaced";

    world.clearToasts();
    // The failure is aimed at the database function that does the replacing. The link to Fango is
    // still there afterwards, so a refused call leaves no half-replaced set.
    world.controls.failNext(1, BackendError(u"kaputt"_s), RequestMatch{RequestKind::DatabaseFunction, u"replace_child_rows"_s});
    world.await(model.updateAppointmentTreatments({massage}));
    EXPECT_EQ(linkedTreatmentIds(world, current), std::vector<qint64>{*heat.id});
    ASSERT_EQ(model.state().appointment.treatments.size(), 1u);
    EXPECT_EQ(model.state().appointment.treatments[0].id, heat.id) << "the page keeps what is stored";
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Fehler beim Speichern der Behandlungen."_s});
}

// Takes the three ways to upload through success, refusal, a cancelled choice and an unreadable
// file. The picture list is loaded again only when something was stored.
TEST(AppointmentDetailViewModel, UploadsFromBytesAndFromTheGallery)
{
    enum class Source { imageBytes, videoBytes, gallery };
    struct Case {
        const char* name;
        Source source;
        // Two kinds of nothing are kept apart: no file at all means the user cancelled, which is
        // silent, while a file without bytes could not be read, which is an error.
        std::optional<PickedImageFile> picked; // what the user picks from the gallery
        bool created;                          // the service stores the file
        int uploads;
        QStringList toasts;
    };
    const PickedImageFile photo{u"knie.jpg"_s, QByteArray("jpeg")};
    const std::vector<Case> cases{
        {"image stored", Source::imageBytes, std::nullopt, true, 1, {u"info: Bild hochgeladen."_s}},
        {"video stored", Source::videoBytes, std::nullopt, true, 1, {u"info: Video hochgeladen."_s}},
        {"video refused", Source::videoBytes, std::nullopt, false, 1, {u"error: Video konnte nicht hochgeladen werden."_s}},
        {"gallery picture stored", Source::gallery, photo, true, 1, {u"info: Bild hochgeladen."_s}},
        {"gallery picture refused", Source::gallery, photo, false, 1, {u"error: Bild konnte nicht hochgeladen werden."_s}},
        {"gallery cancelled", Source::gallery, std::nullopt, true, 0, {}},
        {"gallery file unreadable", Source::gallery, PickedImageFile{u"knie.jpg"_s, std::nullopt}, true, 0,
         {u"error: Datei konnte nicht gelesen werden."_s}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DetailWorld world;
        const Appointment current = world.appointmentAt(may(20, 9));
        AppointmentDetailViewModel& model = world.open(world.detailsOf(current));
        // Opening the model already loads the pictures, so only the difference from this point
        // says whether the upload caused a reload.
        const int loadsBefore = world.images->loads;
        // Prepares the picture that the service hands back. With nothing prepared the upload still
        // counts as called, but it ends in the error toast.
        if (test.created)
            world.images->created.push_back(PatientImage{});
        world.picker->next = test.picked;
        switch (test.source) {
        case Source::imageBytes: world.await(model.uploadPatientImageFromBytes(QByteArray("jpeg"))); break;
        case Source::videoBytes: world.await(model.uploadPatientVideoFromBytes(QByteArray("mp4"), u"mp4"_s)); break;
        case Source::gallery: world.await(model.uploadPatientImageFromGallery()); break;
        }
        EXPECT_EQ(world.images->uploads, test.uploads);
        EXPECT_EQ(world.shownToasts(), test.toasts);
        // A prepared picture alone is not enough: in the cancelled case one is waiting but no
        // upload takes place, so no reload may follow.
        const bool stored = test.uploads == 1 && test.created;
        EXPECT_EQ(world.images->loads - loadsBefore, stored ? 1 : 0) << "a stored file reloads the pictures";
        if (test.source == Source::videoBytes) {
            EXPECT_EQ(world.images->videoExtensions, std::vector<QString>{u"mp4"_s});
        }
        // Holds for every case, including the refused, cancelled and unreadable ones; a mark left
        // standing would block the next upload.
        EXPECT_FALSE(model.isUploading());
    }
}

// A failed load must not leave the loading mark set. The second half proves it with an upload that
// succeeds and whose reload goes through.
TEST(AppointmentDetailViewModel, AFailedPictureLoadToastsAndAllowsTheNextLoad)
{
    DetailWorld world;
    const Appointment current = world.appointmentAt(may(20, 9));
    // Set before opening, because opening itself triggers the first load.
    world.images->loadsFail = true;
    AppointmentDetailViewModel& model = world.open(world.detailsOf(current));
    EXPECT_EQ(world.images->loads, 1);
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Bilder konnten nicht geladen werden."_s});
    EXPECT_FALSE(model.state().isImagesLoading);

    world.clearToasts();
    world.images->loadsFail = false;
    // Needed for the upload to succeed, since only a stored picture leads to the second load.
    world.images->created.push_back(PatientImage{});
    world.await(model.uploadPatientImageFromBytes(QByteArray("jpeg")));
    EXPECT_EQ(world.images->loads, 2) << "the failed load did not leave the page loading";
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Bild hochgeladen."_s});
}
