/*
 * Tests the cancellation of an issued invoice by a second, negated one, the storno. The service
 * first stores the storno, gives it items and a public number, then marks the source as cancelled,
 * and at the end clears the "non_billable" flag of the billed appointments. The fixture seeds the
 * backend, copies the rows into the mirror and clears the recorded requests, so that a test sees
 * just the traffic of the cancellation. The failure tests stop the sequence at different steps and
 * call cancel again with the same invoice, which must finish the work without a second storno.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/billing/invoice_cancellation_service.h"
#include "app/data/billing/invoice_metadata.h"
#include "app/data/billing/invoice_number_service.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using sync_test::SyncWorld;

namespace {

// An invoice in memory with just the fields that the table of blocked reasons varies; nothing is
// stored.
Invoice invoiceWith(const QString& status, const QString& type = u"prescription"_s, bool deleted = false)
{
    Invoice invoice;
    invoice.id = 1;
    invoice.status = status;
    invoice.type = type;
    invoice.deleted = deleted;
    return invoice;
}

// A practice with a patient, a therapist and three appointments flagged "non_billable" on the backend,
// mirrored locally like a running application has them.
class InvoiceCancellation : public ::testing::Test {
protected:
    // Patient and therapist are seeded before the appointments, because the appointment rows carry
    // their ids.
    InvoiceCancellation()
    {
        const qint64 office = world.officeA;
        patient = world.seed(u"patient"_s, Row{{"office_id", office}, {"first_name", "Anna"}, {"last_name", "Berg"}})
                      .front()["id"]
                      .get<qint64>();
        const qint64 therapist = world.seed(u"therapist"_s, Row{{"office_id", office}, {"first_name", "Tina"},
                                                                {"last_name", "T"}, {"color", 1}})
                                     .front()["id"]
                                     .get<qint64>();
        // Days 3 to 5 give appointments[0] to appointments[2]. The date text puts a fixed 0 before
        // the day, so the loop works for single-digit days only.
        for (int day = 3; day <= 5; ++day) {
            const Row row{{"office_id", office},       {"patient_id", patient},
                          {"therapist_id", therapist}, {"start", "2025-03-0" + std::to_string(day) + "T09:00:00"},
                          {"end", "2025-03-0" + std::to_string(day) + "T09:30:00"},
                          {"status", "completed"},     {"non_billable", true}};
            appointments.push_back(world.seed(u"appointment"_s, row).front()["id"].get<qint64>());
        }
        numbers = std::make_shared<InvoiceNumberServiceImpl>(world.client);
        InvoiceCancellationServiceImpl::Dependencies dependencies;
        // The service gets entities, children and the clock without owning them; they belong to
        // `world`.
        dependencies.entities = sync_test::unowned(world.entities);
        dependencies.children = sync_test::unowned(world.children);
        dependencies.numbers = numbers;
        dependencies.clock = &world.clock;
        service = std::make_unique<InvoiceCancellationServiceImpl>(std::move(dependencies));
    }

    Row item(qint64 invoice, std::optional<qint64> appointment, const char* description, qint64 quantity,
             qint64 unitPrice, bool deleted = false)
    {
        // The total is derived from the arguments: 3 at 2000 gives 6000. Without an appointment
        // the column is written as JSON null.
        return Row{{"invoice_id", invoice},
                   {"office_id", world.officeA},
                   {"appointment_id", appointment ? Row(*appointment) : Row()},
                   {"description", description},
                   {"quantity", quantity},
                   {"unit_price_cents", unitPrice},
                   {"total_cents", quantity * unitPrice},
                   {"deleted", deleted}};
    }

    // An issued invoice over `items` (built for its id), stored on the backend and mirrored locally.
    Invoice issuedInvoice(const std::function<Row(qint64 invoice)>& items, qint64 total, const char* status = "issued")
    {
        // The notes list all three appointments whatever the items say, so a test can tell whether
        // the service goes by the items or by the notes. The row names no type, so the backend's
        // own value applies.
        const qint64 id = world.seed(u"invoice"_s, Row{{"office_id", world.officeA},
                                                       {"patient_id", patient},
                                                       {"status", status},
                                                       {"public_invoice_number", "100"},
                                                       {"total_cents", total},
                                                       {"service_dates", Row::array({"2025-03-03"})},
                                                       {"notes", encodeInvoiceMetadata(QList<qint64>(appointments.begin(), appointments.end()))
                                                                     .toStdString()}})
                               .front()["id"]
                               .get<qint64>();
        // The item rows need the id of their invoice, which exists only now; hence a function and
        // not finished rows.
        const Row rows = items(id);
        // A test for an invoice without items returns an empty array, and then nothing is seeded.
        if (!rows.empty())
            world.seed(u"invoice_item"_s, rows);
        mirror();
        // Returns the invoice as read back from the mirror, the form in which a caller would hold
        // it.
        for (const Invoice& invoice : world.run(world.entities.getAll<Invoice>())) {
            if (invoice.id == id)
                return invoice;
        }
        throw StateError(u"the invoice was not mirrored"_s);
    }

    // Copies the three tables and then clears the requests and the log. Without that the loads
    // would count in appointmentWrites and in the checks on requests.
    void mirror()
    {
        EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Invoice>()));
        EXPECT_TRUE(world.run(world.entities.initialLoadFromRemote<Appointment>()));
        EXPECT_TRUE(world.run(world.children.initialLoadFromRemote<InvoiceItem>()));
        world.controls.clearRequests();
        world.log.clear();
    }

    std::vector<Row> backendInvoices(const char* type)
    {
        std::vector<Row> found;
        for (const Row& row : world.rowsOf(u"invoice"_s)) {
            if (row["type"] == type)
                found.push_back(row);
        }
        return found;
    }

    // Gives a null Row when no row has the id, so a comparison with an expected field value does
    // not match by accident.
    Row backendRow(const QString& table, qint64 id)
    {
        for (const Row& row : world.rowsOf(table)) {
            if (row["id"] == id)
                return row;
        }
        return Row();
    }

    // The backend's items of the invoice, read (and decrypted) as the entity.
    std::vector<InvoiceItem> itemsOf(qint64 invoice)
    {
        // Deleted items are included: the source in the main test still has 5, one of them
        // deleted.
        std::vector<InvoiceItem> found;
        for (const Row& row : world.rowsOf(u"invoice_item"_s)) {
            if (row["invoice_id"] == invoice)
                found.push_back(InvoiceItem::fromJson(row));
        }
        return found;
    }

    // The flags come in the order of `appointments`, so {false, true, true} means that the first
    // one was released.
    std::vector<bool> nonBillableFlags()
    {
        std::vector<bool> flags;
        for (const qint64 id : appointments)
            flags.push_back(backendRow(u"appointment"_s, id)["non_billable"].get<bool>());
        return flags;
    }

    // Counts the requests to the table since the last clear, whatever their kind. Reading through
    // rowsOf does not add to it: the main test reads the flags first and still expects 2.
    std::size_t appointmentWrites() { return world.requestsTo(u"appointment"_s).size(); }

    // Runs a cancellation whose requests are answered 100 ms late and, once the public number has been
    // asked for, lets the next write to the invoice table fail: the source invoice's update.
    InvoiceCancellationResult cancelFailingTheSourceUpdate(const Invoice& source)
    {
        // The delay keeps the cancellation from running to its end before the failure is armed.
        // Arming it up front would not do, because the storno itself is written to the invoice
        // table first.
        world.controls.setAnswerDelay(100ms);
        // A QCoro task starts running when it is called, so the first request is already under way
        // when the loop below begins.
        QCoro::Task<InvoiceCancellationResult> cancelling = service->cancel(source);
        const auto numberAsked = [this] {
            for (const LoggedRequest& request : world.controls.requests()) {
                if (request.target == u"assign_public_invoice_number")
                    return true;
            }
            return false;
        };
        // Moves the simulated time on in steps of 10 ms until the number has been requested; an
        // answer delayed by 100 ms takes ten steps. The limit of 1000 steps, 10 simulated seconds,
        // ends the loop if the request never comes, and the EXPECT then reports it.
        for (int step = 0; step < 1000 && !numberAsked(); ++step) {
            lumrik::test::drainEvents();
            world.scheduler.advance(10ms);
        }
        EXPECT_TRUE(numberAsked());
        // By now the storno has been stored, so the next request to the invoice table is the
        // update of the source.
        world.controls.failNext(1, BackendError(u"Verbindung verloren"_s, u"08006"_s),
                                RequestMatch{RequestKind::Table, u"invoice"_s});
        InvoiceCancellationResult result = world.run(std::move(cancelling));
        // Back to immediate answers, so that a retry in the test is not delayed.
        world.controls.setAnswerDelay(0ms);
        return result;
    }

    // Declared first and so destroyed last: the service and the number service refer to parts of
    // it until they are gone.
    SyncWorld world;
    qint64 patient = 0;
    std::vector<qint64> appointments;
    std::shared_ptr<InvoiceNumberServiceImpl> numbers;
    std::unique_ptr<InvoiceCancellationServiceImpl> service;
};

} // namespace

TEST(InvoiceCancellationRules, BlockedReasons)
{
    struct Case {
        const char* name;
        Invoice invoice;
        std::optional<QString> want;
    };
    // None means that the invoice may be cancelled. Status and type are compared without regard to
    // case and outer blanks, as " Paid" and "STORNO " show. The order of the checks counts too: a
    // deleted storno reports the deletion. "open" gets the same answer as a draft.
    const Case cases[] = {
        {"issued", invoiceWith(u"issued"_s), std::nullopt},
        {"paid", invoiceWith(u" Paid"_s), std::nullopt},
        {"deleted storno: the deletion first", invoiceWith(u"issued"_s, u"storno"_s, true), u"Die Rechnung wurde gelöscht."_s},
        {"storno", invoiceWith(u"issued"_s, u"STORNO "_s),
         u"Eine Stornorechnung lässt sich nicht noch einmal stornieren."_s},
        {"cancelled", invoiceWith(u"cancelled"_s), u"Die Rechnung wurde bereits storniert."_s},
        {"draft", invoiceWith(u"draft"_s),
         u"Nur eine gestellte Rechnung wird storniert — ein Entwurf wird einfach weiter bearbeitet."_s},
        {"open", invoiceWith(u"open"_s),
         u"Nur eine gestellte Rechnung wird storniert — ein Entwurf wird einfach weiter bearbeitet."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InvoiceCancellationService::blockedReason(c.invoice), c.want);
    }
}

TEST_F(InvoiceCancellation, MakesANegatedNumberedStornoAndReleasesTheBilledAppointments)
{
    const qint64 first = appointments[0];
    const qint64 second = appointments[1];
    const qint64 third = appointments[2];
    // The live items add up to 3 * 2000 + 1190 + 3000 + 500 = 10690, the invoice total; the
    // deleted massage of 2500 is not part of it. Two items share the first appointment, the third
    // appointment hangs on the deleted item alone, and the home visit has none.
    const Invoice source = issuedInvoice(
        [&](qint64 id) {
            return Row::array({item(id, first, "Krankengymnastik", 3, 2000), item(id, first, "Fango", 1, 1190),
                               item(id, third, "Massage", 1, 2500, /*deleted=*/true),
                               item(id, second, "Manuelle Therapie", 1, 3000), item(id, std::nullopt, "Hausbesuch", 1, 500)});
        },
        10690, "paid");
    const qint64 before = world.clock.nowMicros();

    const InvoiceCancellationResult result = world.run(service->cancel(source));

    ASSERT_TRUE(result.succeeded()) << result.errorMessage.value_or(QString()).toStdString();
    EXPECT_FALSE(result.errorMessage);
    const Invoice& storno = *result.stornoInvoice;
    ASSERT_TRUE(storno.id);
    EXPECT_EQ(storno.publicInvoiceNumber, u"R2311-00001"_s) << "the practice counter's first number";
    EXPECT_EQ(storno.type, u"storno"_s);
    EXPECT_EQ(storno.status, u"issued"_s);
    EXPECT_EQ(storno.totalCents, -10690);
    EXPECT_EQ(storno.patientId, patient);
    // Only appointments of live items are listed, each once, although the notes of the source name
    // all three. The last field links back to the source.
    EXPECT_EQ(storno.notes, QStringLiteral(R"({"appointment_ids":[%1,%2],"cancels_invoice_id":%3})")
                                .arg(first).arg(second).arg(*source.id));
    EXPECT_EQ(storno.serviceDates, std::nullopt);
    // The lower bound is rounded down to whole milliseconds, so a time without microseconds still
    // passes: 1234567 becomes 1234000.
    EXPECT_GE(storno.createdAt.microsecondsSinceEpoch(), before / 1000 * 1000);
    EXPECT_LE(storno.createdAt.microsecondsSinceEpoch(), world.clock.nowMicros());

    const Row stored = backendRow(u"invoice"_s, *storno.id);
    EXPECT_EQ(stored["public_invoice_number"], "R2311-00001");
    EXPECT_EQ(stored["issued_at"].is_string(), true);
    std::vector<InvoiceItem> lines = itemsOf(*storno.id);
    ASSERT_EQ(lines.size(), 4u) << "the deleted item is not negated";
    // Sorted by description so that the checks by index do not depend on the order of the stored
    // rows.
    std::sort(lines.begin(), lines.end(),
              [](const InvoiceItem& a, const InvoiceItem& b) { return a.description < b.description; });
    EXPECT_EQ(lines[0].description, u"Storno: Fango"_s);
    EXPECT_EQ(lines[1].description, u"Storno: Hausbesuch"_s);
    EXPECT_EQ(lines[1].appointmentId, std::nullopt);
    EXPECT_EQ(lines[2].description, u"Storno: Krankengymnastik"_s);
    // The quantity stays positive and the unit price carries the sign: 3 * -2000 = -6000. Negating
    // both would make the total positive again.
    EXPECT_EQ(lines[2].quantity, 3);
    EXPECT_EQ(lines[2].unitPriceCents, -2000);
    EXPECT_EQ(lines[2].totalCents, -6000);
    EXPECT_EQ(lines[2].appointmentId, first);
    EXPECT_EQ(lines[2].officeId, world.officeA);
    EXPECT_EQ(lines[3].description, u"Storno: Manuelle Therapie"_s);

    const Row cancelled = backendRow(u"invoice"_s, *source.id);
    EXPECT_EQ(cancelled["status"], "cancelled");
    // Apart from the status and the link in its notes, the source must keep what was billed.
    EXPECT_EQ(cancelled["total_cents"], 10690);
    EXPECT_EQ(cancelled["public_invoice_number"], "100");
    EXPECT_EQ(cancelled["service_dates"], Row::array({"2025-03-03"}));
    // The second half of the link: the source now names its storno, as the storno names the
    // source.
    const InvoiceMetadata links = decodeInvoiceMetadata(Invoice::fromJson(cancelled));
    EXPECT_EQ(links.cancelledByInvoiceId, *storno.id);
    EXPECT_EQ(links.appointmentIds, QList<qint64>(appointments.begin(), appointments.end())) << "its own ids stay";
    EXPECT_EQ(itemsOf(*source.id).size(), 5u) << "the source keeps its items";

    EXPECT_EQ(nonBillableFlags(), (std::vector<bool>{false, false, true})) << "only the live items' appointments";
    EXPECT_EQ(appointmentWrites(), 2u) << "an appointment with two items is released once";
}

TEST_F(InvoiceCancellation, AnInvoiceWithoutItemsGetsAStornoWithoutItems)
{
    const Invoice source = issuedInvoice([](qint64) { return Row::array(); }, 0);
    const InvoiceCancellationResult result = world.run(service->cancel(source));
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(decodeInvoiceMetadata(result.stornoInvoice->notes).appointmentIds, QList<qint64>());
    EXPECT_TRUE(itemsOf(*result.stornoInvoice->id).empty());
    // With no items to write, the function that stores child rows must not be called at all.
    for (const LoggedRequest& request : world.controls.requests())
        EXPECT_NE(request.target, u"replace_child_rows"_s);
    // The notes of this invoice name all three appointments, yet none is released, because the
    // items decide.
    EXPECT_EQ(nonBillableFlags(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(appointmentWrites(), 0u);
}

TEST_F(InvoiceCancellation, WithoutANumberTheCancellationStillSucceeds)
{
    const Invoice source = issuedInvoice([&](qint64 id) { return Row::array({item(id, appointments[0], "KG", 1, 2000)}); }, 2000);
    // Fails only the request for the number. The storno then stays without one, and the remaining
    // steps still run.
    world.controls.failNext(1, BackendError(u"Zeitüberschreitung"_s, u"57014"_s),
                            RequestMatch{RequestKind::DatabaseFunction, u"assign_public_invoice_number"_s});
    const InvoiceCancellationResult result = world.run(service->cancel(source));
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.stornoInvoice->publicInvoiceNumber, std::nullopt);
    EXPECT_EQ(backendRow(u"invoice"_s, *source.id)["status"], "cancelled");
    EXPECT_EQ(nonBillableFlags(), (std::vector<bool>{false, true, true}));
}

TEST_F(InvoiceCancellation, FailuresBeforeTheStornoExistsWriteNothing)
{
    const Invoice source = issuedInvoice([&](qint64 id) { return Row::array({item(id, appointments[0], "KG", 1, 2000)}); }, 2000);
    Invoice withoutId = source;
    // Without an id there is nothing to refer the storno to, so the call ends with a fixed
    // message.
    withoutId.id.reset();
    EXPECT_EQ(world.run(service->cancel(withoutId)).errorMessage, InvoiceCancellationResult::kNotAssignable);
    Invoice draft = source;
    // Only the caller's copy is changed and the backend still says "issued", so the refusal rests
    // on the invoice passed in.
    draft.status = u"draft"_s;
    EXPECT_EQ(world.run(service->cancel(draft)).errorMessage,
              u"Nur eine gestellte Rechnung wird storniert — ein Entwurf wird einfach weiter bearbeitet."_s);

    // The first request to the invoice table fails, so no storno comes into being and the source
    // keeps its status.
    world.controls.failNext(1, BackendError(u"Verbindung verloren"_s, u"08006"_s), RequestMatch{RequestKind::Table, u"invoice"_s});
    const InvoiceCancellationResult result = world.run(service->cancel(source));
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.errorMessage, u"Die Stornorechnung konnte nicht angelegt werden."_s);
    EXPECT_TRUE(backendInvoices("storno").empty());
    EXPECT_EQ(backendRow(u"invoice"_s, *source.id)["status"], "issued");
}

TEST_F(InvoiceCancellation, AFailedSourceUpdateReleasesNothingAndARetryFinishesWithTheSameStorno)
{
    const Invoice source = issuedInvoice(
        [&](qint64 id) {
            return Row::array({item(id, appointments[0], "KG", 3, 2000), item(id, appointments[1], "MT", 1, 3000)});
        },
        9000);

    const InvoiceCancellationResult failed = cancelFailingTheSourceUpdate(source);
    EXPECT_EQ(failed.errorMessage, u"Die Rechnung konnte nicht als storniert markiert werden."_s);
    EXPECT_FALSE(failed.stornoInvoice);
    EXPECT_EQ(backendRow(u"invoice"_s, *source.id)["status"], "issued");
    // Appointments are released only after the source is marked. The other order would make them
    // billable again while the old invoice still counted.
    EXPECT_EQ(nonBillableFlags(), (std::vector<bool>{true, true, true})) << "nothing released";
    ASSERT_EQ(backendInvoices("storno").size(), 1u) << "the storno invoice stays";

    // The caller still holds the invoice as it was and tries again.
    const InvoiceCancellationResult retried = world.run(service->cancel(source));
    ASSERT_TRUE(retried.succeeded()) << retried.errorMessage.value_or(QString()).toStdString();
    const std::vector<Row> stornos = backendInvoices("storno");
    ASSERT_EQ(stornos.size(), 1u) << "no second storno invoice";
    // The retry has to pick up the storno from the first attempt, shown by the same id. `source`
    // still reads "issued", so it is not blocked.
    EXPECT_EQ(retried.stornoInvoice->id, stornos.front()["id"].get<qint64>());
    EXPECT_EQ(retried.stornoInvoice->publicInvoiceNumber, u"R2311-00001"_s);
    // The counter stands at 2 after R2311-00001. A second number drawn by the retry would leave a
    // gap in the sequence.
    EXPECT_EQ(backendRow(u"office"_s, world.officeA)["invoice_number_next"], 2) << "one number used";
    EXPECT_EQ(itemsOf(*retried.stornoInvoice->id).size(), 2u) << "the items are not written twice";
    EXPECT_EQ(backendRow(u"invoice"_s, *source.id)["status"], "cancelled");
    // The third appointment has no item here and keeps its flag.
    EXPECT_EQ(nonBillableFlags(), (std::vector<bool>{false, false, true}));
}

TEST_F(InvoiceCancellation, AFailedItemWriteIsAFailureAndTheRetryAddsTheItems)
{
    const Invoice source = issuedInvoice([&](qint64 id) { return Row::array({item(id, appointments[0], "KG", 3, 2000)}); }, 6000);
    // The storno row is already stored when its items fail, so the first attempt leaves a storno
    // without lines.
    world.controls.failNext(1, BackendError(u"Verbindung verloren"_s, u"08006"_s),
                            RequestMatch{RequestKind::DatabaseFunction, u"replace_child_rows"_s});

    const InvoiceCancellationResult failed = world.run(service->cancel(source));
    EXPECT_EQ(failed.errorMessage, u"Die Rechnung konnte nicht storniert werden."_s);
    EXPECT_EQ(backendRow(u"invoice"_s, *source.id)["status"], "issued");
    // An attempt that fails at the items must not get as far as the source or the appointments.
    EXPECT_EQ(nonBillableFlags(), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(world.linesStartingWith(u"❌ Storno fehlgeschlagen: "_s).isEmpty());

    const InvoiceCancellationResult retried = world.run(service->cancel(source));
    ASSERT_TRUE(retried.succeeded());
    // The retry reuses the empty storno and adds the one line of 3 * -2000 = -6000, instead of
    // taking the existing row for a finished storno.
    EXPECT_EQ(backendInvoices("storno").size(), 1u);
    const std::vector<InvoiceItem> lines = itemsOf(*retried.stornoInvoice->id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().totalCents, -6000);
    EXPECT_EQ(nonBillableFlags(), (std::vector<bool>{false, true, true}));
}

TEST_F(InvoiceCancellation, AnAppointmentThatCannotBeReleasedIsLoggedAndTheRestGoOn)
{
    const Invoice source = issuedInvoice(
        [&](qint64 id) {
            return Row::array({item(id, appointments[0], "KG", 1, 2000), item(id, appointments[1], "MT", 1, 3000)});
        },
        5000);
    // Hits the first request to the appointment table, which is the release of appointments[0].
    world.controls.failNext(1, BackendError(u"Verbindung verloren"_s, u"08006"_s),
                            RequestMatch{RequestKind::Table, u"appointment"_s});
    const InvoiceCancellationResult result = world.run(service->cancel(source));
    // The source is already cancelled at this point, so a release that fails does not turn the
    // result into a failure. The second appointment is still released; the first keeps its flag.
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(nonBillableFlags(), (std::vector<bool>{true, false, true}));
    const QStringList lines = world.linesStartingWith(u"❌ Termin "_s);
    ASSERT_EQ(lines.size(), 1);
    // The log line names the appointment by its id, as the result itself reports nothing about it.
    EXPECT_TRUE(lines.front().startsWith(u"❌ Termin %1 freigeben fehlgeschlagen: "_s.arg(appointments[0])))
        << lines.front().toStdString();
}
