// Marking a prescription billable by hand and cancelling its future appointments, against the embedded
// backend: when the mark is offered, a refused write, the billing lock, the count toasts and a refused
// cancellation among others.
#include <gtest/gtest.h>

#include "tests/app/patients/detail/prescription_detail_world.h"

using namespace Qt::StringLiterals;
using namespace prescription_test;

namespace {

// The helpers first write a prescription and its appointments to the backend; then the test opens
// the view model, marks or cancels, and compares toasts, state and stored rows. Rows, invoices and
// the patient's e-mail are written before world.open, so the model starts with them. Failures are
// armed after opening and bound to one table, so they hit just the write under test.
const RequestMatch kBillablePrescriptionUpdates{
    .kind = RequestKind::Table, .target = u"prescription"_s, .operation = u"update"_s};
// Kept apart from the prescription matcher, so a refused cancellation leaves writes to the
// prescription alone.
const RequestMatch kBillableAppointmentUpdates{
    .kind = RequestKind::Table, .target = u"appointment"_s, .operation = u"update"_s};

// A prescription of Mia for `prescribed` appointments (none when 0).
PrescriptionWithDetails prescribedFor(DetailWorld& world, qint64 prescribed)
{
    PrescriptionWithDetails details = world.savedPrescription();
    // Both branches spell out the optional type, since a plain number and std::nullopt have no
    // common type for the conditional.
    details.prescription.numberOfAppointments =
        prescribed > 0 ? std::optional<qint64>(prescribed) : std::optional<qint64>();
    world.run(world.entities.update<Prescription>(details.prescription));
    world.settleAll();
    return details;
}

// An appointment of the prescription `daysFromNow` days away (negative: in the past), 30 minutes long.
Appointment appointmentIn(DetailWorld& world, const Prescription& prescription, int daysFromNow,
                          const QString& status = u"completed"_s)
{
    // Raised before use, so each appointment gets its own minute offset and two on the same day
    // don't start together. In a new world, -3 gives 72 hours ago plus 1 minute, and a following
    // -2 gives 48 hours ago plus 2 minutes.
    ++world.appointmentsAdded;
    Appointment appointment = world.addAppointment(
        *world.mia.id, *world.tina.id,
        world.now().add(std::chrono::hours(24 * daysFromNow)).add(std::chrono::minutes(world.appointmentsAdded)), status);
    // The link to the prescription is added by a second write.
    appointment.prescriptionId = prescription.id;
    // A reason is set on purpose, so the cancelling tests can tell that it was cleared and not
    // just never there.
    appointment.statusReason = u"Wunsch"_s;
    world.run(world.entities.update<Appointment>(appointment));
    return appointment;
}

// Fetches the appointment from the table, because the objects a test holds keep the values from
// before the model's writes. A missing id throws and so fails the test.
Appointment storedAppointment(DetailWorld& world, qint64 id)
{
    for (const Row& row : world.rowsOf(u"appointment"_s)) {
        if (row["id"] == id)
            return Appointment::fromJson(row);
    }
    throw StateError(u"no such appointment"_s);
}

} // namespace

TEST(PrescriptionBillable, OfferedOnlyWhenEveryAppointmentIsOverAndFewerExistThanPrescribed)
{
    struct Case {
        const char* name;
        qint64 prescribed;
        std::vector<int> days;
        bool manuallyBillable;
        bool billed;
        bool expected;
    };
    // Two past appointments out of ten prescribed qualify; two out of two don't, since nothing is
    // left open. A count of 0 is stored as no count and sets no upper limit, but at least one
    // appointment must exist.
    const std::vector<Case> cases{
        {"two of ten over", 10, {-3, -2}, false, false, true},
        {"one ends in the future", 10, {-3, 2}, false, false, false},
        {"as many as prescribed", 2, {-3, -2}, false, false, false},
        {"no count, all over", 0, {-3, -2}, false, false, true},
        {"no appointments", 10, {}, false, false, false},
        {"already billable", 10, {-3}, true, false, false},
        {"billed", 10, {-3}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailWorld world;
        PrescriptionWithDetails details = prescribedFor(world, c.prescribed);
        if (c.manuallyBillable) {
            details.prescription.manuallyBillable = true;
            // Stored before the model is opened, so the mark is found as already set.
            world.run(world.entities.update<Prescription>(details.prescription));
        }
        for (int day : c.days)
            appointmentIn(world, details.prescription, day);
        // An issued invoice is enough to count as billed; it needn't be paid.
        if (c.billed)
            world.addInvoice(*details.prescription.id, u"invoice"_s, u"issued"_s);
        auto model = world.open(details);
        EXPECT_EQ(model->canMarkAsBillable(), c.expected);
    }
}

TEST(PrescriptionBillable, MarkingWritesTheFlagOrKeepsTheStateWhenRefused)
{
    DetailWorld world;
    const PrescriptionWithDetails details = prescribedFor(world, 10);
    appointmentIn(world, details.prescription, -2);
    auto model = world.open(details);

    // Just one failure is armed, so the second attempt on the same model goes through.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), kBillablePrescriptionUpdates);
    world.run(model->markAsBillable());
    world.settleAll();
    EXPECT_EQ(world.toastsShown().back(), u"error: Fehler beim Aktualisieren des Rezepts"_s);
    EXPECT_FALSE(model->state().prescription->prescription.manuallyBillable);
    // After the refusal the mark must still be offered, or the user could not try again.
    EXPECT_TRUE(model->canMarkAsBillable());

    world.run(model->markAsBillable());
    world.settleAll();
    EXPECT_EQ(world.toastsShown().back(), u"info: Rezept als abrechenbar markiert"_s);
    EXPECT_TRUE(model->state().prescription->prescription.manuallyBillable);
    EXPECT_FALSE(model->canMarkAsBillable());
    // Reads the table too, because the model's state alone would not show that the flag was
    // stored.
    for (const Row& row : world.rowsOf(u"prescription"_s)) {
        if (row["id"] == *details.prescription.id) {
            EXPECT_EQ(row["manually_billable"], true);
        }
    }
}

TEST(PrescriptionBillable, CancellingFutureAppointmentsCountsThemAndTellsAboutTheMail)
{
    for (const bool withEmail : {false, true}) {
        SCOPED_TRACE(withEmail ? "with e-mail" : "without e-mail");
        DetailWorld world;
        if (withEmail) {
            // The address has to be stored before the model is opened, as it decides whether the
            // toast mentions a notification.
            world.mia.email = u"mia@example.org"_s;
            world.run(world.entities.update<Patient>(world.mia));
        }
        const PrescriptionWithDetails details = prescribedFor(world, 10);
        // A past appointment lies beside the three future ones; it must not be counted, so 3 is
        // expected and not 4.
        appointmentIn(world, details.prescription, -2);
        std::vector<Appointment> future;
        for (int day : {1, 2, 3})
            future.push_back(appointmentIn(world, details.prescription, day, u"planned"_s));
        auto model = world.open(details);
        // The record's appointments carry the patient as the world knows her.
        ASSERT_EQ(model->futureCancelableAppointments().size(), 3u);

        world.run(model->cancelAllFutureAppointments());
        world.settleAll();
        EXPECT_EQ(world.toastsShown().back(),
                  withEmail ? u"info: 3 Termine abgesagt. Der Patient erhält in Kürze eine Benachrichtigung."_s
                            : u"info: 3 Termine abgesagt."_s);
        // The kept objects still say planned, so each one is read again by its id.
        for (const Appointment& appointment : future) {
            const Appointment stored = storedAppointment(world, *appointment.id);
            EXPECT_EQ(stored.status, u"canceledByOffice"_s);
            // The reason stored by appointmentIn belongs to the old status and must go with the
            // cancellation.
            EXPECT_FALSE(stored.statusReason.has_value());
        }
        EXPECT_TRUE(model->futureCancelableAppointments().empty());
    }
}

TEST(PrescriptionBillable, ARefusedCancellationIsCountedAndTheOthersStayCancelled)
{
    DetailWorld world;
    const PrescriptionWithDetails details = prescribedFor(world, 10);
    std::vector<Appointment> future;
    for (int day : {1, 2, 3})
        future.push_back(appointmentIn(world, details.prescription, day, u"planned"_s));
    auto model = world.open(details);

    // One of the three updates is refused. The others must still be carried out, so a failure may
    // not end the run.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), kBillableAppointmentUpdates);
    world.run(model->cancelAllFutureAppointments());
    world.settleAll();
    EXPECT_EQ(world.toastsShown().back(), u"error: 1 Termin konnte nicht abgesagt werden."_s);
    // The test doesn't fix which appointment is refused; it counts the cancelled ones, 3 - 1 = 2.
    int cancelled = 0;
    for (const Appointment& appointment : future) {
        const Appointment stored = storedAppointment(world, *appointment.id);
        if (stored.status == u"canceledByOffice"_s) {
            ++cancelled;
            EXPECT_FALSE(stored.statusReason.has_value());
        }
    }
    EXPECT_EQ(cancelled, 2);
}

TEST(PrescriptionBillable, ABilledPrescriptionCancelsNothingAndNothingLeftSaysSo)
{
    {
        DetailWorld world;
        const PrescriptionWithDetails details = prescribedFor(world, 10);
        const Appointment planned = appointmentIn(world, details.prescription, 2, u"planned"_s);
        world.addInvoice(*details.prescription.id, u"invoice"_s, u"paid"_s);
        auto model = world.open(details);
        // The appointment is planned and two days ahead, so only the paid invoice keeps it off the
        // list.
        EXPECT_TRUE(model->futureCancelableAppointments().empty());
        world.run(model->cancelAllFutureAppointments());
        // Exactly one toast: the billing lock replaces the cancellation messages and doesn't add
        // to them.
        ASSERT_EQ(world.toastsShown().size(), 1u);
        EXPECT_EQ(world.toastsShown().back(),
                  u"info: Das Rezept wurde bereits abgerechnet – die Termine können nicht mehr abgesagt werden."_s);
        // The toast alone would not prove the lock; the stored status must be untouched as well.
        EXPECT_EQ(storedAppointment(world, *planned.id).status, u"planned"_s);
    }
    {
        DetailWorld world;
        const PrescriptionWithDetails details = prescribedFor(world, 10);
        appointmentIn(world, details.prescription, -2);
        auto model = world.open(details);
        world.run(model->cancelFutureAndMarkAsBillable());
        world.settleAll();
        // The whole list is compared to fix the order: cancelling reports first, and finding
        // nothing to cancel doesn't stop the marking that follows.
        const std::vector<QString> expected{u"info: Keine zukünftigen Termine zum Absagen"_s,
                                            u"info: Rezept als abrechenbar markiert"_s};
        EXPECT_EQ(world.toastsShown(), expected);
        EXPECT_TRUE(model->state().prescription->prescription.manuallyBillable);
    }
}
