// Booking a calendar slot for a patient against the embedded backend on the fake clock: the checks and the
// stored row of the direct booking, and the patient selection's tap rules that lead to it (the question,
// the wizard hand-over with the dragged length, the invoice and waitlist modes, the guard against a second
// tap).
#include <gtest/gtest.h>

#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/entities/treatment.h"
#include "app/data/entities/user_profile.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointments/dragged_slot_duration.h"
#include "app/data/services/mail/mail_failure.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/patient_selection_view_model.h"
#include "app/ui/office/screens/shared/direct_slot_appointment.h"
#include "backend/function_registry.h"
#include "platform/reactive/first.h"
#include "tests/app/access/state_app_lock.h"
#include "tests/app/patients/patient_world.h"
#include "tests/app/shell/fake_toast_service.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct BookingWorld : patient_test::PatientWorld {
    std::shared_ptr<StateAppLock> appLock = std::make_shared<StateAppLock>();
    std::shared_ptr<PermissionService> permissions = std::make_shared<PermissionService>(appLock, nullptr);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // Not passed to the booking, which takes the length as a plain argument. SelectionWorld gives
    // it to the view model, and the tests read from it what was left for the wizard.
    std::shared_ptr<DraggedSlotDuration> dragged = std::make_shared<DraggedSlotDuration>();
    // Borrows the stores of the base class without owning them. That holds because base members
    // are destroyed after the members of this struct.
    PrescriptionServiceImpl prescriptions{{.entities = sync_test::unowned(entities),
                                           .links = sync_test::unowned(links),
                                           .details = details}};
    // What the question answered, and how often it was asked.
    std::optional<bool> answer = true;
    bool answerWithStopAsking = false;
    int asked = 0;
    QString askedTitle;
    int returnedToRoot = 0;
    std::shared_ptr<SlotAppointmentBooking> booking;
    QWidget screen;
    Therapist tina;
    Patient mia;
    Treatment massage;
    // Ten o'clock local time two calendar days after the fake today: with the clock at 14:37 on
    // the 3rd it is 10:00 on the 5th. It is computed once per world, so every comparison with it
    // uses the same instant.
    const DateTime slot = DateTime::now(clock).toLocal().dateOnly().addCalendarDays(2).add(10h);

    BookingWorld()
    {
        // Set before the first association is written, since addPrescription links its treatment
        // through this store. The lambda holds its own copy of the office pointer and does not
        // depend on this.
        links.setOfficeIdSource([office = office] { return office->getOfficeId(); });
        // No stored preference means the question is asked; the selection tests count on that
        // default.
        signInAsAdmin(std::nullopt);
        booking = std::make_shared<SlotAppointmentBooking>(
            SlotAppointmentBooking::Dependencies{
                .toasts = toasts,
                .permissions = permissions,
                .appointments = sync_test::daoOf(database.db, &AppDatabase::appointmentDao),
                .office = office,
                .entities = sync_test::unowned(entities),
                .links = sync_test::unowned(links),
                .client = client,
                .appLock = appLock,
                .returnToRoot = [this](QWidget*) { ++returnedToRoot; },
                .ask = [this](QWidget*, QString title, QString) { return scriptedAnswer(title); },
            },
            clock);
        // The therapist has to exist before the patient, because her id is stored as the patient's
        // own therapist. The cases without a therapist column fall back on exactly this link.
        tina = addTherapist(u"Kraft"_s);
        mia = addPatient(u"Mia"_s, u"Zorn"_s, tina.id);
        Treatment treatment;
        treatment.officeId = officeA;
        treatment.name = u"Massage"_s;
        massage = added(treatment);
    }

    // Stands in for the confirmation dialog. The call is counted and its title kept at once, but
    // the reply comes one fake second later, so a test can catch a selection while its question is
    // still open. The answer is read after that delay, not when the question is put.
    QCoro::Task<ActivePrescriptionAnswer> scriptedAnswer(QString title)
    {
        ++asked;
        askedTitle = title;
        co_await scheduler.delay(1s);
        co_return ActivePrescriptionAnswer{.confirmed = answer, .stopAsking = answerWithStopAsking};
    }

    // Replaces the whole lock state with an identified admin. The argument is the user's own
    // setting for the question: std::nullopt leaves it on, false switches it off. Calling it again
    // in mid-test changes the setting for a view model that is already open.
    void signInAsAdmin(std::optional<bool> confirmActivePrescription)
    {
        UserProfile profile;
        profile.id = 1;
        profile.role = u"admin"_s;
        profile.confirmActivePrescription = confirmActivePrescription;
        AppLockState state;
        state.authenticatedUser = profile;
        state.activeAccessType = ActiveAccessType::authenticatedUser;
        state.activeUserProfileId = 1;
        appLock->setState(state);
        settle();
    }

    // A physiotherapy prescription for six appointments with the massage linked.
    Prescription addPrescription(qint64 patientId)
    {
        Prescription prescription;
        prescription.officeId = officeA;
        prescription.patientId = patientId;
        prescription.therapyType = u"physiotherapie"_s;
        prescription.numberOfAppointments = 6;
        // A week before the fake today. The success toast names this date, so the expected text is
        // built from the stored row instead of a fixed string.
        prescription.date = DateTime::now(clock).toLocal().dateOnly().addCalendarDays(-7);
        const Prescription stored = added(prescription);
        // Comes after the insert because the link needs the id the store assigned. A booking on
        // this prescription is expected to carry the same treatment over to the appointment.
        run(links.addAssociation<PrescriptionTreatment, Prescription, Treatment>(*stored.id, *massage.id));
        return stored;
    }

    // Writes the row straight to the store, past the booking's checks, so a test can lay down a
    // history that would not go through the booking itself. The end is the start plus the length,
    // and a prescription without a patient gives patient id 0.
    Appointment addAppointmentOn(const Prescription& prescription, const DateTime& start, std::chrono::minutes length)
    {
        Appointment appointment;
        appointment.officeId = officeA;
        appointment.patientId = prescription.patientId.value_or(0);
        appointment.therapistId = *tina.id;
        appointment.prescriptionId = prescription.id;
        appointment.start = start;
        appointment.end = start.add(length);
        return added(appointment);
    }

    // Reads the joined prescription from the same stream the screens use. It settles first so that
    // rows and links written just before are included, and it throws when nothing matches, which
    // stops the test at the lookup and not at a later comparison.
    PrescriptionWithDetails detailsOf(const Prescription& prescription)
    {
        settle();
        for (const PrescriptionWithDetails& entry : run(first(prescriptions.observePrescriptionsWithDetails()))) {
            if (entry.prescription.id == prescription.id)
                return entry;
        }
        throw StateError(u"no such prescription"_s);
    }

    // The result is a snapshot: a change to the patient or the therapist made afterwards does not
    // show in it. Call it after the case has finished its changes.
    PatientWithDetails withDetails(const Patient& patient)
    {
        settle();
        for (const PatientWithDetails& entry : run(first(patients.observePatientsWithDetails()))) {
            if (entry.patient.id == patient.id)
                return entry;
        }
        throw StateError(u"no such patient"_s);
    }

    // The appointments starting at the slot.
    std::vector<Appointment> bookedAtSlot()
    {
        std::vector<Appointment> found;
        for (const Appointment& appointment : run(entities.getAll<Appointment>())) {
            // Compares instants, so it does not matter whether a stored time comes back as local
            // time or UTC. The start must match exactly: an appointment at 10:15 is not counted
            // for a slot at 10:00.
            if (appointment.start.microsecondsSinceEpoch() == slot.microsecondsSinceEpoch())
                found.push_back(appointment);
        }
        return found;
    }

    std::vector<AppointmentTreatment> linksOf(qint64 appointmentId)
    {
        std::vector<AppointmentTreatment> found;
        for (const AppointmentTreatment& link : run(first(links.observe<AppointmentTreatment>()))) {
            if (link.appointmentId == appointmentId)
                found.push_back(link);
        }
        return found;
    }
};

// Whole minutes from start to end, with any rest cut off: 10:00 to 10:45 gives 45.
qint64 minutesOf(const Appointment& appointment)
{
    return std::chrono::duration_cast<std::chrono::minutes>(appointment.end.difference(appointment.start)).count();
}

} // namespace

// Runs one direct booking per row of the table and compares the return value, the stored
// appointment, its treatment link, the return to the root screen and, where given, the toast. A
// refused booking must leave no trace except its message.
TEST(SlotBooking, LengthTherapistAndTheChecksBeforeTheRowIsStored)
{
    struct Case {
        const char* name;
        // Without a value the length has to come from elsewhere: from the earlier appointments of
        // the prescription or, when there are none, the default of 60 minutes.
        std::optional<int> dragged;
        bool earlierAppointments;
        // False passes no therapist, as for a slot outside a therapist's column; the patient's own
        // therapist then has to step in.
        bool slotTherapist;
        bool therapistInactive;
        bool clash;
        bool noRight;
        std::optional<qint64> wantMinutes; // none: nothing stored
        // An empty text leaves the toast unchecked. %1 stands for the prescription date and %2 for
        // the start of the clashing appointment, both filled in just before the comparison.
        QString wantToast;
    };
    // The first three rows fix the order of the lengths. The dragged 45 wins over a history of 30,
    // the history of 30 is used when nothing was dragged, and 60 is left when there is neither.
    const Case cases[] = {
        {"dragged 45 over earlier 30-minute ones", 45, true, true, false, false, false, 45,
         u"info: Termin wurde für das Rezept vom %1 erstellt."_s},
        {"no dragged length: the earlier length", std::nullopt, true, true, false, false, false, 30, {}},
        {"fresh prescription: 60", std::nullopt, false, true, false, false, false, 60, {}},
        {"no column: the patient's own therapist", std::nullopt, false, false, false, false, false, 60, {}},
        {"no column and an inactive own therapist", std::nullopt, false, false, true, false, false, std::nullopt,
         u"error: Kein aktiver Therapeut für diesen Patienten gefunden."_s},
        {"the patient is booked already", 30, false, true, false, true, false, std::nullopt,
         u"blocked: Mia hat um %2 bereits einen Termin."_s},
        // Nobody identified at the device holds no right.
        {"no right to create appointments", 30, false, true, false, false, true, std::nullopt,
         u"blocked: Termine erstellen — dafür fehlt dieser Rolle das Recht."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that rows, toasts and counters of one case cannot decide
        // the next.
        BookingWorld world;
        const Prescription prescription = world.addPrescription(*world.mia.id);
        if (c.earlierAppointments) {
            // Seen from the fake today these lie 12 and 5 days back, since the slot itself is 2
            // days ahead. They provide a length to copy without touching the slot.
            world.addAppointmentOn(prescription, world.slot.addCalendarDays(-14), 30min);
            world.addAppointmentOn(prescription, world.slot.addCalendarDays(-7), 30min);
        }
        // A dragged length of 30 minutes covers 10:00 to 10:30, so an appointment starting at
        // 10:15 overlaps without sharing the start. Because its start differs, bookedAtSlot() does
        // not count it, and an empty result still proves that nothing was booked.
        const DateTime clashStart = world.slot.add(15min);
        if (c.clash)
            world.addAppointment(*world.mia.id, *world.tina.id, clashStart);
        if (c.therapistInactive)
            world.run(world.entities.updateFields<Therapist>(*world.tina.id, Row{{"active", false}}));
        if (c.noRight) {
            // An empty state has no authenticated user. It is set after the rows are in place, so
            // only the booking itself runs without rights.
            world.appLock->setState(AppLockState{});
            world.settle();
        }
        // The toasts are compared as a complete list further down, so anything recorded during the
        // setup has to go first.
        world.toasts->shown.clear();
        // The details are fetched here, after all changes of the case, so the booking sees for
        // instance the therapist as already inactive.
        const bool created = world.run(world.booking->createAppointmentForSlot(
            &world.screen, c.dragged, world.detailsOf(prescription), world.withDetails(world.mia),
            c.slotTherapist ? world.tina.id : std::nullopt, world.slot));
        const std::vector<Appointment> booked = world.bookedAtSlot();
        EXPECT_EQ(created, c.wantMinutes.has_value());
        if (c.wantMinutes) {
            ASSERT_EQ(booked.size(), 1u);
            EXPECT_EQ(minutesOf(booked[0]), *c.wantMinutes);
            EXPECT_EQ(booked[0].status, u"planned"_s);
            // Holds for both ways to a therapist: the column of the slot and the patient's own one
            // are the same person in this world.
            EXPECT_EQ(booked[0].therapistId, *world.tina.id);
            EXPECT_EQ(booked[0].prescriptionId, prescription.id);
            EXPECT_EQ(booked[0].type, u"physiotherapie"_s);
            const std::vector<AppointmentTreatment> linked = world.linksOf(*booked[0].id);
            ASSERT_EQ(linked.size(), 1u);
            EXPECT_EQ(linked[0].treatmentId, *world.massage.id);
            EXPECT_EQ(world.returnedToRoot, 1);
        } else {
            EXPECT_TRUE(booked.empty());
            EXPECT_EQ(world.returnedToRoot, 0);
        }
        if (!c.wantToast.isEmpty()) {
            // Works on a copy of the table's text. Both values are turned into local time before
            // formatting; with the clash at 10:15 the toast has to say 10:15, not the 10:00 of the
            // slot.
            const QString want
                = QString(c.wantToast)
                      .replace(u"%1"_s, prescription.date->toLocal().toQDateTime().toString(u"dd.MM.yyyy"_s))
                      .replace(u"%2"_s, clashStart.toLocal().toQDateTime().toString(u"HH:mm"_s));
            EXPECT_EQ(world.toasts->shown, std::vector<QString>{want});
        }
    }
}

// Three kept appointments make the next one number 4 of the 6 prescribed. Were the cancelled one
// counted as well, the summary would end with 5 of 6.
TEST(SlotBooking, SummaryCountsTheNonCancelledAppointments)
{
    BookingWorld world;
    const Prescription prescription = world.addPrescription(*world.mia.id);
    for (int week = 1; week <= 3; ++week)
        world.addAppointmentOn(prescription, world.slot.addCalendarDays(-7 * week), 30min);
    Appointment cancelled = world.addAppointmentOn(prescription, world.slot.addCalendarDays(-28), 30min);
    // The status is changed after the insert because addAppointmentOn() takes none.
    world.run(world.entities.updateFields<Appointment>(*cancelled.id, Row{{"status", "canceledByPatient"}}));
    EXPECT_TRUE(activePrescriptionSummary(world.detailsOf(prescription)).endsWith(u" — Termin 4 von 6."_s));
}

namespace {

// Adds the patient selection on top of the booking. Navigation is recorded in two lists, which
// keeps apart whether a route was pushed over the screen or took its place.
struct SelectionWorld : BookingWorld {
    QList<PageRouteInfo> pushed;
    QList<PageRouteInfo> replaced;

    // Builds the view model on live streams and settles, so the patients and prescriptions have
    // arrived before the first tap. The caller owns the result. Its navigation callbacks write
    // into this world, so it must be destroyed first, which holds for a local declared after the
    // world.
    std::unique_ptr<PatientSelectionViewModel> open(PatientSelectionSlot slotValues)
    {
        auto vm = std::make_unique<PatientSelectionViewModel>(
            PatientSelectionViewModel::Dependencies{
                .patients = patients.observePatientsWithDetails(),
                .therapists = entities.observe<Therapist>(),
                .prescriptions = prescriptions.observePrescriptionsWithDetails(),
                .invoices = entities.observe<Invoice>(),
                .booking = booking,
                .draggedSlot = dragged,
                .toasts = toasts,
                .clock = &clock,
            },
            slotValues);
        vm->setDialogParent(&screen);
        vm->setNavigation({.push = [this](PageRouteInfo route) { pushed << route; },
                           .replace = [this](PageRouteInfo route) { replaced << route; }});
        settle();
        return vm;
    }

    PatientSelectionSlot slotOf(std::optional<int> minutes) const
    {
        return {.start = slot, .therapistId = tina.id, .durationMinutes = minutes};
    }
};

} // namespace

// The whole direct way: the tap finds an active prescription, the question is confirmed, the
// booking stores 45 minutes with the treatment, and the screen returns to the root. No wizard may
// open on this path, and the selection must be free again at the end.
TEST(PatientSelection, ASlotOnAnActivePrescriptionIsBookedAfterTheQuestion)
{
    SelectionWorld world;
    world.addPrescription(*world.mia.id);
    auto vm = world.open(world.slotOf(45));
    world.run(vm->onPatientTapped(world.withDetails(world.mia)));
    EXPECT_EQ(world.asked, 1);
    EXPECT_EQ(world.askedTitle, u"Dem aktiven Rezept hinzufügen?"_s);
    const std::vector<Appointment> booked = world.bookedAtSlot();
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(minutesOf(booked[0]), 45);
    EXPECT_EQ(booked[0].status, u"planned"_s);
    EXPECT_EQ(world.linksOf(*booked[0].id).size(), 1u);
    EXPECT_EQ(world.returnedToRoot, 1);
    EXPECT_FALSE(vm->isSelecting());
    EXPECT_TRUE(world.pushed.isEmpty());
}

// Taps the same patient three times on one view model. A plain no and a dismissed question both
// leave the slot empty, and each of them must release the selection, or the following tap would be
// ignored.
TEST(PatientSelection, CancellingBooksNothingAndTheOptOutSkipsTheQuestion)
{
    SelectionWorld world;
    world.addPrescription(*world.mia.id);
    auto vm = world.open(world.slotOf(30));
    world.answer = false;
    world.run(vm->onPatientTapped(world.withDetails(world.mia)));
    EXPECT_EQ(world.asked, 1);
    EXPECT_TRUE(world.bookedAtSlot().empty());
    EXPECT_EQ(world.returnedToRoot, 0);

    world.answer = std::nullopt; // dismissed
    world.run(vm->onPatientTapped(world.withDetails(world.mia)));
    EXPECT_TRUE(world.bookedAtSlot().empty());

    // The open view model has to pick up the new setting at the next tap. The count stays at the 2
    // of the earlier taps, and the one stored row comes from this third tap.
    world.signInAsAdmin(false);
    world.run(vm->onPatientTapped(world.withDetails(world.mia)));
    EXPECT_EQ(world.asked, 2) << "switched off: no question";
    EXPECT_EQ(world.bookedAtSlot().size(), 1u);
}

TEST(PatientSelection, TwoQuickTapsStartOneSelection)
{
    SelectionWorld world;
    world.addPrescription(*world.mia.id);
    auto vm = world.open(world.slotOf(30));
    // Fetched once up front, so that nothing else runs between the start of the first tap and the
    // check that it is pending.
    const PatientWithDetails mia = world.withDetails(world.mia);
    // Started but not awaited. Its question waits for a fake second in scriptedAnswer(), and that
    // gap is where the second tap falls.
    QCoro::Task<void> firstTap = vm->onPatientTapped(mia);
    lumrik::test::drainEvents();
    EXPECT_TRUE(vm->isSelecting());
    world.run(vm->onPatientTapped(mia));
    // The first task is run to its end before the counts are read. A second selection would show
    // as 2 questions or as a second row at the slot.
    world.run(std::move(firstTap));
    EXPECT_EQ(world.asked, 1);
    EXPECT_EQ(world.bookedAtSlot().size(), 1u);
}

TEST(PatientSelection, WithoutActivePrescriptionTheWizardGetsThePatientAndTheDraggedLength)
{
    SelectionWorld world;
    auto vm = world.open(world.slotOf(45));
    world.run(vm->onPatientTapped(world.withDetails(world.mia)));
    EXPECT_EQ(world.asked, 0);
    ASSERT_EQ(world.pushed.size(), 1);
    // Points into the recorded route and is null when the route carries other arguments, hence the
    // check before it is used.
    const auto* args = world.pushed[0].argsAs<PatientWizardRouteArgs>();
    ASSERT_EQ(world.pushed[0].name, PatientWizardRoute::kName);
    ASSERT_TRUE(args && args->patient);
    EXPECT_EQ(args->patient->patient.id, world.mia.id);
    EXPECT_TRUE(args->activePrescriptions.isEmpty());
    EXPECT_EQ(args->preSelectedStart, world.slot);
    EXPECT_EQ(args->preSelectedTherapistId, world.tina.id);
    // The length travels beside the route: the view model files it under the start of the slot,
    // and the wizard collects it there. Reading clears it, so the second call finds nothing and a
    // later booking cannot inherit the 45 minutes.
    EXPECT_EQ(world.dragged->consumeFor(world.slot), 45);
    EXPECT_EQ(world.dragged->consumeFor(world.slot), std::nullopt);
}

TEST(PatientSelection, ModesReplaceTheScreenAndAPatientWithoutIdIsNeverTaken)
{
    SelectionWorld world;
    const PatientWithDetails mia = world.withDetails(world.mia);
    // The same patient without an id, so a refusal can only come from the missing id.
    PatientWithDetails unsaved = mia;
    unsaved.patient.id.reset();

    auto invoice = world.open({.forManualInvoice = true});
    // Tapped before the real patient on purpose: exactly one replaced route after both taps shows
    // that this one had no effect.
    world.run(invoice->onPatientTapped(unsaved));
    world.run(invoice->onPatientTapped(mia));
    ASSERT_EQ(world.replaced.size(), 1);
    EXPECT_EQ(world.replaced[0].name, InvoiceEditorRoute::kName);
    EXPECT_EQ(world.replaced[0].argsAs<InvoiceEditorRouteArgs>()->manualPatientId, world.mia.id);

    auto waitlist = world.open({.forWaitlist = true});
    world.run(waitlist->onPatientTapped(mia));
    // The list belongs to the world and not to the view model, so the invoice route is still at
    // index 0 and the waitlist route follows at 1.
    ASSERT_EQ(world.replaced.size(), 2);
    EXPECT_EQ(world.replaced[1].name, WaitlistEntryRoute::kName);
    EXPECT_EQ(world.replaced[1].argsAs<WaitlistEntryRouteArgs>()->patientId, world.mia.id);

    // A slot without start, therapist or mode. The wizard is then pushed, not put in the screen's
    // place, and has no preselected start.
    auto planning = world.open({});
    world.run(planning->onPatientTapped(unsaved));
    EXPECT_TRUE(world.pushed.isEmpty());
    world.run(planning->onPatientTapped(mia));
    ASSERT_EQ(world.pushed.size(), 1);
    EXPECT_EQ(world.pushed[0].name, PatientWizardRoute::kName);
    EXPECT_EQ(world.pushed[0].argsAs<PatientWizardRouteArgs>()->patient->patient.id, world.mia.id);
    EXPECT_FALSE(world.pushed[0].argsAs<PatientWizardRouteArgs>()->preSelectedStart);
}

// Three searches in a row on one view model. A name with a match and a text of blanks open
// nothing; a name without a match opens the wizard and keeps its surrounding blanks. The dragged
// 20 minutes must be left for the wizard on this path too.
TEST(PatientSelection, EnterOpensTheWizardWithTheUntrimmedNameOnlyWithoutMatch)
{
    SelectionWorld world;
    auto vm = world.open(world.slotOf(20));
    vm->searchInput()->setText(u"Mia"_s);
    world.settle();
    vm->submitSearch();
    vm->searchInput()->setText(u"   "_s);
    world.settle();
    vm->submitSearch();
    EXPECT_TRUE(world.pushed.isEmpty());
    vm->searchInput()->setText(u" Zander "_s);
    world.settle();
    EXPECT_TRUE(vm->state().filteredPatients.empty());
    vm->submitSearch();
    ASSERT_EQ(world.pushed.size(), 1);
    const auto* args = world.pushed[0].argsAs<PatientWizardRouteArgs>();
    EXPECT_EQ(args->initialName, u" Zander "_s);
    EXPECT_EQ(args->preSelectedStart, world.slot);
    EXPECT_EQ(world.dragged->consumeFor(world.slot), 20);
}

namespace {

// Records the toasts with the callbacks of their action buttons.
class ActionToasts final : public ToastService {
public:
    std::vector<QString> shown;
    // The callbacks are kept and not run, so a test decides when the button is tapped. Only
    // logInfoWithAction() adds to the list; an empty list therefore means that no toast offered a
    // button.
    std::vector<std::function<void()>> actions;

    void logInfo(QWidget*, const QString& message, std::optional<QColor>) override { shown.push_back(u"info: "_s + message); }
    void logWarning(QWidget*, const QString& message) override { shown.push_back(u"warning: "_s + message); }
    void logError(QWidget*, const QString& message) override { shown.push_back(u"error: "_s + message); }
    void logBlocked(QWidget*, const QString& message) override { shown.push_back(u"blocked: "_s + message); }
    void logInfoWithAction(QWidget*, const QString& message, const QString& label, std::function<void()> onAction,
                           std::optional<QString>, std::function<void()>) override
    {
        // The label goes into the prefix, so a case can check the kind of toast and its button
        // with one startsWith().
        shown.push_back(u"action "_s + label + u": "_s + message);
        actions.push_back(std::move(onAction));
    }
};

QCoro::Task<bool> ready(bool value)
{
    co_return value;
}

// A coroutine, so the exception is kept in the task and reaches the booking where it awaits the
// result, not where it makes the call.
QCoro::Task<SmallBusinessUsage> usageOrFailure(SmallBusinessUsage usage, bool fails)
{
    if (fails)
        throw StateError(QStringLiteral("Rechnungen nicht lesbar"));
    co_return usage;
}

} // namespace

// One booking per row, each expected to succeed and to show exactly one toast. The warning about
// the limit, the note about the mail and the mail button all have to fit into that single message,
// and neither a failed usage lookup nor a missing mail server may stop the booking.
TEST(SlotBooking, SmallBusinessWarningAndTheHeldMailAction)
{
    struct Case {
        const char* name;
        bool orphan;
        int slotYearsAhead;
        bool usageFails;
        bool mail;
        QString wantKind; // "warning", "info" or "action Zur E-Mail"
        bool wantWarning;
        bool mailServer = true; // without: the embedded backend's own answer
    };
    const Case cases[] = {
        {"no prescription, near the limit: the warning", true, 0, false, false, u"warning"_s, true},
        {"a real prescription never warns", false, 0, false, false, u"info"_s, false},
        {"a slot in another year never warns", true, 1, false, false, u"info"_s, false},
        {"usage unreadable: booked without warning", true, 0, true, false, u"info"_s, false},
        {"prepared mail: the action opens it", false, 0, false, true, u"action Zur E-Mail"_s, false},
        {"no mail server: the toast says why no mail waits", false, 0, false, true, u"warning"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookingWorld world;
        // The usage ends 600 € below the limit. With the 300 € treatment added further down, 300 €
        // remain. The year is that of the fake clock, so the sum says nothing about a slot in
        // another year.
        const SmallBusinessUsage usage{SmallBusinessUsage::kLimitCents - 60'000, DateTime::now(world.clock).toLocal().year()};
        auto toasts = std::make_shared<ActionToasts>();
        std::vector<std::pair<qint64, QString>> opened;
        if (c.mailServer) {
            // Takes the place of the backend's mail function and reports success without sending.
            // It has to be registered before the booking runs.
            world.backend.registerServerFunction(u"send_new_appointments_email"_s, [](FunctionContext&, const Row&) {
                return FunctionResponse{200, Row{{"ok", true}}};
            });
        }
        // A booking of its own instead of the world's, because the mail and usage dependencies
        // differ from case to case. It writes to the same stores, so the helpers of the world
        // still apply.
        SlotAppointmentBooking booking(
            SlotAppointmentBooking::Dependencies{
                .toasts = toasts,
                .permissions = world.permissions,
                .appointments = sync_test::daoOf(world.database.db, &AppDatabase::appointmentDao),
                .office = world.office,
                .entities = sync_test::unowned(world.entities),
                .links = sync_test::unowned(world.links),
                .client = world.client,
                .appLock = world.appLock,
                .messagingEnabled = [mail = c.mail] { return ready(mail); },
                .smallBusinessUsage = [usage, fails = c.usageFails] { return usageOrFailure(usage, fails); },
                .openHeldMailForPatient =
                    [&opened](QWidget*, qint64 id, const QString& name) { opened.emplace_back(id, name); },
                .returnToRoot = [](QWidget*) {},
            },
            world.clock);
        // 300 € of treatment: less than the 500 € margin stays.
        Treatment therapy;
        therapy.officeId = world.officeA;
        therapy.name = u"Krankengymnastik"_s;
        therapy.priceCents = 30'000;
        therapy = world.added(therapy);
        Prescription prescription;
        prescription.officeId = world.officeA;
        prescription.patientId = world.mia.id;
        prescription.therapyType = u"physiotherapie"_s;
        if (c.orphan)
            prescription.type = u"orphan"_s;
        prescription = world.added(prescription);
        world.run(world.links.addAssociation<PrescriptionTreatment, Prescription, Treatment>(*prescription.id, *therapy.id));
        if (c.mail)
            world.run(world.entities.updateFields<Patient>(*world.mia.id, Row{{"email", "mia@example.org"}}));
        // 366 days leave the current year from any date. With 365, the first of January of a leap
        // year would only reach its 31st of December.
        const DateTime start = world.slot.addCalendarDays(366 * c.slotYearsAhead);

        const bool created = world.run(booking.createAppointmentForSlot(
            &world.screen, 30, world.detailsOf(prescription), world.withDetails(world.mia), world.tina.id, start));
        EXPECT_TRUE(created);
        ASSERT_EQ(toasts->shown.size(), 1u);
        const QString& toast = toasts->shown[0];
        EXPECT_TRUE(toast.startsWith(c.wantKind + u": "_s)) << toast.toStdString();
        // Built from the same amounts the booking has to work with. It must exist in every case,
        // so that its absence from the toast means it was withheld and not that there was nothing
        // to say.
        const std::optional<QString> warning = smallBusinessWarningMessage(30'000, usage);
        ASSERT_TRUE(warning.has_value());
        EXPECT_EQ(toast.contains(*warning), c.wantWarning) << toast.toStdString();
        if (c.mail && !c.mailServer) {
            EXPECT_TRUE(toast.endsWith(u"\nKeine E-Mail an den Patienten vorbereitet: "_s + kNoMailServer))
                << toast.toStdString();
            EXPECT_TRUE(toasts->actions.empty());
        } else if (c.mail) {
            EXPECT_TRUE(toast.endsWith(u"E-Mail an den Patienten liegt unter Nachrichten › Freigabe bereit."_s));
            ASSERT_EQ(toasts->actions.size(), 1u);
            EXPECT_TRUE(opened.empty()) << "nothing opens before the tap";
            // Plays the tap on the button. The callback has to hand over the id and the full name
            // of the patient who was booked.
            toasts->actions[0]();
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].first, *world.mia.id);
            EXPECT_EQ(opened[0].second, u"Mia Zorn"_s);
        }
    }
}
