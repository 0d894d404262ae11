// Abort, follow-up and printing on the prescription record against the embedded backend: what reaches the
// row and the state, refused writes, and what the document services are handed and how their answers
// (true, false, an exception, none registered) reach the user.
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include "app/data/documents/gkv_back_side_pdf/gkv_back_side_pdf_service.h"
#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_service.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_back_side_section.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"
#include "tests/app/patients/detail/prescription_detail_world.h"

using namespace Qt::StringLiterals;
using namespace prescription_test;

namespace {

// Each test builds a fresh AbortWorld, stores the rows it needs, opens a view model through
// openWithDocuments and drives it with world.run or detach. Results are then read in up to four
// places: the stored row, the model's state, the toasts and what the two fake document services
// noted. Rows and the withDocuments switch have to be in place before the model is opened, while a
// fake's answer is read only when it is called. The matcher below narrows an injected failure to
// updates of the prescription table, so other requests don't use it up.
const RequestMatch kAbortPrintUpdates{.kind = RequestKind::Table, .target = u"prescription"_s, .operation = u"update"_s};

// yes and no become the bool a fake returns; fails makes it throw instead, which the view model
// has to handle as a third outcome.
enum class DocumentAnswer { yes, no, fails };

// Counts the call and keeps the rows before it looks at the answer, so a print that returns false
// or throws is still counted. A second call overwrites the rows of the first.
struct FakeBackSide final : GkvBackSidePdfService {
    DocumentAnswer answer = DocumentAnswer::yes;
    int calls = 0;
    QList<GkvBackSideRow> rows;
    QCoro::Task<bool> printBackSide(Patient, Prescription, QList<GkvBackSideRow> given) override
    {
        ++calls;
        rows = given;
        // Thrown inside a coroutine, so the error travels in the task and comes out where the view
        // model awaits it.
        if (answer == DocumentAnswer::fails)
            throw StateError(u"Drucker weg"_s);
        co_return answer == DocumentAnswer::yes;
    }
};

struct FakeAppointmentList final : PrescriptionAppointmentsPdfService {
    DocumentAnswer answer = DocumentAnswer::yes;
    int calls = 0;
    // -1 means the service was never called. 0 can't serve for that, because the view model passes
    // 0 for an empty or unreadable count.
    int prescribedTotal = -1;
    std::size_t appointments = 0;
    // Held open by the test to see a second tap while the first print runs.
    std::optional<QCoro::Task<void>> gate;
    // Starts as true, so a print runs straight through unless a test sets the flag to false first.
    // Tests must write through the pointer; a new pointer would not reach a print that is already
    // waiting.
    std::shared_ptr<bool> released = std::make_shared<bool>(true);
    QCoro::Task<bool> printAppointments(PrescriptionAppointmentsRequest request) override
    {
        // Everything the tests look at is recorded before the wait below, so a test can see calls
        // reach 1 while the print is still held open.
        ++calls;
        prescribedTotal = request.prescribedTotal;
        appointments = request.appointments.size();
        // The coroutine shares ownership of the flag, so the bool outlives any change of the
        // member pointer while the loop polls it.
        const std::shared_ptr<bool> open = released;
        // Polls every 2 ms and suspends in between, which lets the event loop and the test go on
        // and release the flag.
        while (!*open)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        if (answer == DocumentAnswer::fails)
            throw StateError(u"Drucker weg"_s);
        co_return answer == DocumentAnswer::yes;
    }
    QCoro::Task<std::optional<QByteArray>> buildPdf(PrescriptionAppointmentsRequest) override { co_return std::nullopt; }
};

// DetailWorld with both document services replaced by fakes. The fakes are shared with the view
// model, so a test can set their answers and read their records through the world after the model
// is opened.
struct AbortWorld : DetailWorld {
    std::shared_ptr<FakeBackSide> backSide = std::make_shared<FakeBackSide>();
    std::shared_ptr<FakeAppointmentList> list = std::make_shared<FakeAppointmentList>();
    // Read once, in openWithDocuments, so it has to be set before that call. false stands for an
    // app in which no document service is registered.
    bool withDocuments = true;

    std::unique_ptr<PrescriptionDetailViewModel> openWithDocuments(PrescriptionWithDetails prescription)
    {
        // Starts from the base world's dependencies and overrides just the two PDF services, so
        // the rest of the model works as in the other detail tests.
        PrescriptionDetailViewModel::Dependencies deps = dependencies();
        if (withDocuments) {
            deps.backSidePdfs = backSide;
            deps.appointmentListPdfs = list;
        }
        auto model = std::make_unique<PrescriptionDetailViewModel>(std::move(deps), miaWithDetails(),
                                                                   std::move(prescription));
        model->setDialogParent(&screen);
        settleAll();
        return model;
    }

    // Reads the table anew on each call and returns a copy, so call it again after a further
    // write. An unknown id throws, which fails the test instead of handing back an empty
    // prescription.
    Prescription storedRow(qint64 id)
    {
        for (const Prescription& row : storedPrescriptions()) {
            if (row.id == id)
                return row;
        }
        throw StateError(u"no such row"_s);
    }

    // Counts the logged updates of the prescription table, whatever columns they change. Updates
    // made during setup count too, so a test clears the log before the action it measures.
    int prescriptionUpdates() const
    {
        int count = 0;
        for (const LoggedRequest& request : controls.requests()) {
            if (request.kind == RequestKind::Table && request.target == u"prescription"_s
                && request.operation == u"update"_s)
                ++count;
        }
        return count;
    }
};

} // namespace

TEST(PrescriptionAbortPrint, AbortTextShowsDateAndOnlyAReasonThatIsNotBlank)
{
    const DateTime march3 = DateTime::local(2026, 3, 3, 10, 15);
    // Without an abort date the reason is ignored, even when one is given.
    EXPECT_EQ(treatmentAbortText(std::nullopt, u"egal"_s), u"Nein"_s);
    EXPECT_EQ(treatmentAbortText(march3, std::nullopt), u"am 03.03.2026"_s);
    EXPECT_EQ(treatmentAbortText(march3, u"   "_s), u"am 03.03.2026"_s);
    // The same instant given in UTC must yield the same local day. The reason is trimmed before it
    // is joined to the date.
    EXPECT_EQ(treatmentAbortText(march3.toUtc(), u"  Patient verzogen "_s), u"am 03.03.2026 — Patient verzogen"_s);
}

TEST(PrescriptionAbortPrint, AbortStoresNowWithoutABlankReasonAndRevertClearsBoth)
{
    AbortWorld world;
    const PrescriptionWithDetails saved = world.savedPrescription();
    const qint64 id = *saved.prescription.id;
    auto model = world.openWithDocuments(saved);

    // The exact abort time can't be predicted, so one clock reading before the call and one after
    // it enclose the stored value.
    const qint64 before = world.now().millisecondsSinceEpoch();
    world.run(model->abortTreatment(u"   "_s));
    world.settleAll();
    Prescription row = world.storedRow(id);
    ASSERT_TRUE(row.treatmentAbortedAt.has_value());
    EXPECT_GE(row.treatmentAbortedAt->millisecondsSinceEpoch(), before);
    EXPECT_LE(row.treatmentAbortedAt->millisecondsSinceEpoch(), world.now().millisecondsSinceEpoch());
    EXPECT_FALSE(row.abortReason.has_value());
    // Bound to the state left by the first abort; the checks on it come before the next call
    // changes the model.
    const Prescription& shown = model->state().prescription->prescription;
    EXPECT_EQ(shown.treatmentAbortedAt->millisecondsSinceEpoch(), row.treatmentAbortedAt->millisecondsSinceEpoch());
    EXPECT_FALSE(shown.abortReason.has_value());
    EXPECT_EQ(world.toastsShown().back(), u"info: Behandlungsabbruch dokumentiert."_s);

    // Aborting again is allowed and replaces the reason, here with its outer blanks removed.
    world.run(model->abortTreatment(u"  Therapieziel erreicht "_s));
    EXPECT_EQ(world.storedRow(id).abortReason, std::optional<QString>(u"Therapieziel erreicht"_s));

    // The toasts of both aborts stay in the list, so silence is shown by an unchanged count and
    // not by an empty list.
    const std::size_t toastsBefore = world.toastsShown().size();
    world.run(model->revertTreatmentAbort());
    world.settleAll();
    row = world.storedRow(id);
    EXPECT_FALSE(row.treatmentAbortedAt.has_value());
    EXPECT_FALSE(row.abortReason.has_value());
    EXPECT_FALSE(model->state().prescription->prescription.treatmentAbortedAt.has_value());
    EXPECT_FALSE(model->state().prescription->prescription.abortReason.has_value());
    EXPECT_EQ(world.toastsShown().size(), toastsBefore) << "taking the abort back is silent";
}

TEST(PrescriptionAbortPrint, RefusedWritesKeepTheStateAndShowTheirToast)
{
    // Each case holds a function instead of a finished task, because the model it acts on is
    // created anew inside the loop.
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(PrescriptionDetailViewModel&)> run;
        QString toast;
    };
    const std::vector<Case> cases{
        {"abort", [](PrescriptionDetailViewModel& m) { return m.abortTreatment(u"Grund"_s); },
         u"error: Behandlungsabbruch konnte nicht gespeichert werden."_s},
        {"revert", [](PrescriptionDetailViewModel& m) { return m.revertTreatmentAbort(); },
         u"error: Abbruch konnte nicht zurückgenommen werden."_s},
        {"follow-up", [](PrescriptionDetailViewModel& m) { return m.setFollowUp(true); },
         u"error: Änderung konnte nicht gespeichert werden."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AbortWorld world;
        auto model = world.openWithDocuments(world.savedPrescription());
        // A copy, not a reference, so the later comparison is against the values from before the
        // refused write.
        const Prescription before = model->state().prescription->prescription;
        // Armed after the setup and for one matching update, so it hits the write under test and
        // not the one that stored the prescription.
        world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), kAbortPrintUpdates);
        world.run(c.run(*model));
        world.settleAll();
        EXPECT_EQ(world.toastsShown().back(), c.toast);
        EXPECT_EQ(model->state().prescription->prescription.isFollowUp, before.isFollowUp);
        EXPECT_EQ(model->state().prescription->prescription.treatmentAbortedAt, before.treatmentAbortedAt);
    }
}

TEST(PrescriptionAbortPrint, FollowUpWritesOnlyAChange)
{
    AbortWorld world;
    const PrescriptionWithDetails saved = world.savedPrescription();
    auto model = world.openWithDocuments(saved);
    // Drops the requests of setup and opening, so the counts below start at zero.
    world.controls.clearRequests();

    // The saved prescription is no follow-up, so setting false changes nothing and must not reach
    // the backend.
    world.run(model->setFollowUp(false));
    EXPECT_EQ(world.prescriptionUpdates(), 0);

    world.run(model->setFollowUp(true));
    world.settleAll();
    EXPECT_EQ(world.prescriptionUpdates(), 1);
    EXPECT_TRUE(world.storedRow(*saved.prescription.id).isFollowUp);
    EXPECT_TRUE(model->state().prescription->prescription.isFollowUp);
    EXPECT_TRUE(world.toastsShown().empty());
}

TEST(PrescriptionAbortPrint, BackSideListsCompletedAppointmentsOldestFirstInWholeMinutes)
{
    AbortWorld world;
    const PrescriptionWithDetails saved = world.savedPrescription();
    // Added in the order later, planned, earlier, so the expected order can't come from the order
    // of insertion.
    Appointment later = world.addAppointmentFor(saved.prescription, u"completed"_s);
    Appointment planned = world.addAppointmentFor(saved.prescription, u"planned"_s);
    Appointment earlier = world.addAppointmentFor(saved.prescription, u"completed"_s);
    // The earlier one lies before the others and lasts 45 min 59 s.
    earlier.start = later.start.add(std::chrono::hours(-72));
    // 45 * 60 + 59 = 2759 seconds. Cut to whole minutes that is 45, while rounding would give 46.
    earlier.end = earlier.start.add(std::chrono::seconds(45 * 60 + 59));
    earlier.homeVisit = true;
    // The changed times exist only in the local object until this update; it has to come before
    // the model is opened.
    world.run(world.entities.update<Appointment>(earlier));
    auto model = world.openWithDocuments(saved);

    world.run(model->printBackSideDocumentation());
    ASSERT_EQ(world.backSide->calls, 1);
    // Two of the three appointments: the planned one is left out, as it documents no treatment.
    ASSERT_EQ(world.backSide->rows.size(), 2);
    EXPECT_EQ(world.backSide->rows[0].date, earlier.start);
    EXPECT_EQ(world.backSide->rows[0].minutes, 45);
    EXPECT_TRUE(world.backSide->rows[0].homeVisit);
    EXPECT_EQ(world.backSide->rows[1].date, later.start);
    EXPECT_EQ(world.backSide->rows[1].minutes, 30);
    EXPECT_TRUE(world.toastsShown().empty()) << "a produced back side shows no toast";
    (void)planned;
}

TEST(PrescriptionAbortPrint, BackSideWithoutCompletedAppointmentsOrNotProducedTellsTheUser)
{
    {
        AbortWorld world;
        const PrescriptionWithDetails saved = world.savedPrescription();
        world.addAppointmentFor(saved.prescription, u"planned"_s);
        world.addAppointmentFor(saved.prescription, u"canceledByPatient"_s);
        auto model = world.openWithDocuments(saved);
        world.run(model->printBackSideDocumentation());
        // With nothing completed the model stops before it calls the service, so the user gets the
        // specific hint and not the general error.
        EXPECT_EQ(world.backSide->calls, 0);
        EXPECT_EQ(world.toastsShown().back(),
                  u"blocked: Noch keine stattgefundenen Termine — die Rückseite dokumentiert nur erbrachte Behandlungen."_s);
    }
    struct Case {
        const char* name;
        bool registered;
        DocumentAnswer answer;
    };
    // All three failures must end in the same toast. In the last case the answer has no effect,
    // because the fake is never handed to the model.
    for (const Case& c : {Case{"false", true, DocumentAnswer::no}, Case{"exception", true, DocumentAnswer::fails},
                          Case{"no service", false, DocumentAnswer::yes}}) {
        SCOPED_TRACE(c.name);
        AbortWorld world;
        world.withDocuments = c.registered;
        world.backSide->answer = c.answer;
        const PrescriptionWithDetails saved = world.savedPrescription();
        world.addAppointmentFor(saved.prescription, u"completed"_s);
        auto model = world.openWithDocuments(saved);
        world.run(model->printBackSideDocumentation());
        // Calling back() on an empty list is undefined, so a missing toast has to end the test
        // here.
        ASSERT_FALSE(world.toastsShown().empty());
        EXPECT_EQ(world.toastsShown().back(), u"error: Dokument konnte nicht erstellt werden."_s);
    }
}

TEST(PrescriptionAbortPrint, AppointmentListPassesTheCountAndReportsEachAnswer)
{
    struct Case {
        const char* name;
        bool registered;
        DocumentAnswer answer;
        QString count;
        int expectedTotal;
        QString toast;
    };
    // The typed count is read leniently: " 8 " gives 8, while an empty text and "abc" give 0 and
    // still print. Without a service the fake keeps its -1. A false answer and a missing service
    // share a toast; an exception has its own.
    const std::vector<Case> cases{
        {"printed", true, DocumentAnswer::yes, u" 8 "_s, 8, u"info: Terminübersicht abgelegt unter den Dokumenten des Patienten."_s},
        {"not produced", true, DocumentAnswer::no, u""_s, 0, u"error: Terminübersicht konnte nicht erstellt werden."_s},
        {"exception", true, DocumentAnswer::fails, u"abc"_s, 0, u"error: Drucken der Termine fehlgeschlagen."_s},
        {"no service", false, DocumentAnswer::yes, u"6"_s, -1, u"error: Terminübersicht konnte nicht erstellt werden."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AbortWorld world;
        world.withDocuments = c.registered;
        world.list->answer = c.answer;
        const PrescriptionWithDetails saved = world.savedPrescription();
        world.addAppointmentFor(saved.prescription, u"planned"_s);
        auto model = world.openWithDocuments(saved);
        EXPECT_TRUE(model->hasPrintableAppointments());
        // The total comes from the text in the form field, not from the stored prescription, so no
        // save is needed first.
        model->field(F::numberOfAppointments).setText(c.count);
        world.run(model->printAppointments());
        EXPECT_EQ(world.list->prescribedTotal, c.expectedTotal);
        if (c.registered) {
            EXPECT_EQ(world.list->appointments, 1u);
        }
        EXPECT_EQ(world.toastsShown().back(), c.toast);
        // The busy flag must be cleared after an exception too, or printing would stay blocked for
        // this model.
        EXPECT_FALSE(model->isPrintingAppointments());
    }
}

TEST(PrescriptionAbortPrint, ASecondTapWhileTheListPrintsDoesNothing)
{
    AbortWorld world;
    const PrescriptionWithDetails saved = world.savedPrescription();
    auto model = world.openWithDocuments(saved);
    // There is no appointment here, yet printAppointments still reaches the service;
    // hasPrintableAppointments only reports.
    EXPECT_FALSE(model->hasPrintableAppointments());
    *world.list->released = false;
    // Started without waiting for its end, because this print can't finish until the flag is
    // released further down.
    detach(model->printAppointments());
    ASSERT_TRUE(lumrik::test::runUntil([&] { return world.list->calls == 1; }));
    EXPECT_TRUE(model->isPrintingAppointments());
    detach(model->printAppointments());
    // Gives the second call time to reach the service, so a count that is still 1 means it was
    // turned away.
    world.settleAll();
    EXPECT_EQ(world.list->calls, 1);
    *world.list->released = true;
    // Waits for the first print to end, so its coroutine is done with the world and the model
    // before both are destroyed.
    ASSERT_TRUE(lumrik::test::runUntil([&] { return !model->isPrintingAppointments(); }));
    EXPECT_EQ(world.list->calls, 1);
}
