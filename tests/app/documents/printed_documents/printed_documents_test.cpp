// What the five printed patient documents (co-payment request, failed-collection form and receipt, the
// prescription's back side, the appointment list) do around printing: nothing without a practice row,
// printed but not filed for a patient without id, printing failures reach the caller, and a refused filing
// still counts as printed but warns the user.

#include <gtest/gtest.h>

#include <functional>

#include "app/data/documents/gkv_back_side_pdf/gkv_back_side_pdf_service.h"
#include "app/data/documents/gkv_co_payment_pdf/gkv_co_payment_pdf_service.h"
#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_service.h"
#include "tests/app/documents/printed_documents_world.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the same situations against several print calls that have different parameters. The struct
// puts the three services over one set of fakes, so their prints land in the same `output` and
// their filings reach the same backend table. operations() wraps the calls into functions of one
// signature, and the test loops over that list. Each situation builds a world of its own, so
// recorded calls, filed rows and toasts start out empty.
struct AllPrintedDocumentsWorld : documents_test::PrintedDocumentsWorld {
    GkvCoPaymentPdfServiceImpl coPayment{{.office = office, .client = client, .archive = archive()}, clock};
    GkvBackSidePdfServiceImpl backSide{office, client, archive(), clock};
    PrescriptionAppointmentsPdfServiceImpl appointments{office, client, archive(), clock};
};

using Operation = std::function<QCoro::Task<bool>(AllPrintedDocumentsWorld&, Patient)>;

// A static instance, so the reference stays valid while a returned task is still running. The
// lambdas in operations() return before their task has finished, and a local prescription would be
// gone by then.
const Prescription& samplePrescription()
{
    static const Prescription prescription = [] {
        Prescription p;
        p.id = 17;
        p.date = DateTime::local(2025, 2, 18);
        return p;
    }();
    return prescription;
}

// The name only labels failed expectations. The lambdas take the world by reference, so it has to
// outlive the task; the test ensures this by running the task within the world's block. A further
// document is covered by adding an entry here.
QList<std::pair<const char*, Operation>> operations()
{
    return {
        {"co-payment request",
         [](AllPrintedDocumentsWorld& w, Patient p) {
             return w.coPayment.printReminder(4190, std::move(p), samplePrescription(), DateTime::local(2025, 3, 7));
         }},
        {"failed-collection form",
         [](AllPrintedDocumentsWorld& w, Patient p) {
             return w.coPayment.printFailedCollectionForm(4190, std::move(p), samplePrescription());
         }},
        {"co-payment receipt",
         [](AllPrintedDocumentsWorld& w, Patient p) {
             return w.coPayment.printReceipt(4190, DateTime::local(2025, 3, 9), std::move(p), samplePrescription(),
                                             u"Z17-1"_s);
         }},
        {"back side",
         [](AllPrintedDocumentsWorld& w, Patient p) {
             return w.backSide.printBackSide(std::move(p), samplePrescription(),
                                             {GkvBackSideRow{DateTime::local(2025, 3, 3), u"KG"_s, 20, false}});
         }},
        {"appointment list",
         [](AllPrintedDocumentsWorld& w, Patient p) {
             // This service takes one request object with the patient nested inside, so the
             // patient is moved in after the request is built.
             PrescriptionAppointmentsRequest request{.prescribedTotal = 10};
             request.patient.patient = std::move(p);
             return w.appointments.printAppointments(std::move(request));
         }},
    };
}

} // namespace

TEST(PrintedDocuments, NoPracticeStrangerFailingPrintAndRefusedFiling)
{
    for (const auto& [name, operation] : operations()) {
        {
            // Without the practice row the operation reports false instead of throwing, and the
            // empty call list shows that neither a print nor a share was recorded.
            AllPrintedDocumentsWorld world;
            world.removePractice();
            EXPECT_FALSE(world.run(operation(world, world.patient))) << name;
            EXPECT_TRUE(world.output->calls.empty()) << name;
        }
        {
            AllPrintedDocumentsWorld world;
            // An ASSERT leaves the whole test function, so a failure here also skips the
            // operations that follow in the list.
            ASSERT_TRUE(world.run(operation(world, world.patient))) << name;
            EXPECT_EQ(world.output->calls.size(), 1u) << name;
            EXPECT_EQ(world.documentRows().size(), 1u) << name << ": printed and filed";
            EXPECT_TRUE(world.toasts->shown.empty()) << name;
        }
        {
            AllPrintedDocumentsWorld world;
            Patient stranger = world.patient;
            // Resets the id on a copy, so the patient keeps the name and address but has nothing
            // to be filed under. The result is still true.
            stranger.id.reset();
            EXPECT_TRUE(world.run(operation(world, stranger))) << name;
            EXPECT_EQ(world.output->calls.size(), 1u) << name;
            EXPECT_TRUE(world.documentRows().empty()) << name << ": printed, not filed";
        }
        {
            AllPrintedDocumentsWorld world;
            world.output->printFails = true;
            EXPECT_TRUE(world.run(operation(world, world.patient))) << name;
            // A print that fails to start leaves no entry of its own: the single recorded call is
            // the share that replaced it. The size is asserted because calls[0] is read next.
            ASSERT_EQ(world.output->calls.size(), 1u) << name;
            EXPECT_EQ(world.output->calls[0].kind, u"share"_s) << name << ": shared when printing cannot start";
            // The second run uses the same world on purpose. With printing and sharing both
            // failing, the error reaches the caller, and the one row counted below stems from the
            // first run, which was shared and filed.
            world.output->shareFails = true;
            EXPECT_THROW(world.run(operation(world, world.patient)), StateError) << name;
            EXPECT_EQ(world.documentRows().size(), 1u) << name << ": nothing filed for the failed one";
        }
        {
            AllPrintedDocumentsWorld world;
            // The match limits the failure to table requests on patient_images, the table
            // documentRows() reads.
            world.controls.failNext(2, BackendError(u"kaputt"_s), RequestMatch{RequestKind::Table, u"patient_images"_s});
            EXPECT_TRUE(world.run(operation(world, world.patient))) << name << ": printed all the same";
            EXPECT_EQ(world.output->calls.size(), 1u) << name;
            // Comparing the whole list also catches a second toast.
            EXPECT_EQ(world.toasts->shown,
                      std::vector<QString>{u"warning: Das Dokument wurde gedruckt, aber nicht in den Patientendokumenten abgelegt."_s})
                << name;
            EXPECT_TRUE(world.log.contains(u"❌ Dokument nicht abgelegt"_s)) << name;
        }
    }
}
