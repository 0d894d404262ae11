/*
 * Checks how bank bookings are labelled, explained, counted as red, linked to invoices and
 * imported. The display, matching and counting tests need no backend: each builds plain values
 * with the helpers below, runs them through a table of cases and compares the results. The write
 * tests and the import test run against a SyncWorld, which supplies tables, a clock and a log of
 * requests. They therefore check both what ends up stored and what was sent, and they clear or
 * order their setup so that it does not distort those checks.
 */
#include <optional>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/bank_api_debug_service.h"
#include "app/data/billing/bank_transaction_display.h"
#include "app/data/billing/bank_transaction_service.h"
#include "app/data/billing/invoice_badge_utils.h"
#include "app/data/billing/invoice_status_utils.h"
#include "platform/errors/errors.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using sync_test::SyncWorld;

namespace {

// Each booking gets id 1, so several of them in one list share an id, and the tests that sum or
// count expect them to be treated separately. With the defaults, a positive amount stands for an
// incoming payment without purpose or invoice link.
BankTransaction booking(double amount, const QString& status = u"unmatched"_s, const QString& purpose = {},
                        std::optional<qint64> matchedInvoice = std::nullopt)
{
    BankTransaction t;
    t.id = 1;
    t.amount = amount;
    t.matchingStatus = status;
    t.purpose = purpose;
    t.matchedInvoiceId = matchedInvoice;
    return t;
}

// Sets just the two fields needed to compare payments with an invoice: the id to find it by and
// the total in cents.
Invoice invoiceWithTotal(qint64 id, qint64 totalCents)
{
    Invoice invoice;
    invoice.id = id;
    invoice.totalCents = totalCents;
    return invoice;
}

} // namespace

// Chargeback and unsettled are separate answers. A booking counts as a chargeback when money
// leaves the account and there is either a chargeback word in the purpose or a linked invoice. It
// stops being unsettled once its status is matched or other_output, yet it keeps its label and red
// colour.
TEST(BankTransactionDisplay, TellsChargebacksAndTheirStatus)
{
    struct Case {
        const char* name;
        BankTransaction t;
        bool chargeback;
        bool unsettled;
        QString label;
        QColor color;
    };
    // The rows vary one condition at a time. The word with +10 is no chargeback, the word with -10
    // is one, and so is -10 without a word but with invoice 7. Upper case and the spelling with UE
    // are recognised too, while -10 for rent with no link stays an ordinary booking. An unknown
    // status reads the same as unmatched.
    const Case cases[] = {
        {"incoming with the word", booking(10, u"unmatched"_s, u"Rücklastschrift"_s), false, false, u"Keine Rechnung"_s,
         kInvoicePillRed},
        {"outgoing with the word", booking(-10, u"unmatched"_s, u"RUECKLASTSCHRIFT 123"_s), true, true,
         u"Rückbuchung"_s, kInvoicePillRed},
        {"outgoing and assigned", booking(-10, u"amount_mismatch"_s, {}, 7), true, true, u"Rückbuchung"_s,
         kInvoicePillRed},
        {"outgoing chargeback matched", booking(-10, u"matched"_s, u"Retoure"_s), true, false, u"Rückbuchung"_s,
         kInvoicePillRed},
        {"chargeback set aside", booking(-10, u"other_output"_s, u"Chargeback"_s), true, false, u"Rückbuchung"_s,
         kInvoicePillRed},
        {"outgoing without word or link", booking(-10, u"unmatched"_s, u"Miete"_s), false, false,
         u"Keine Rechnung"_s, kInvoicePillRed},
        {"matched", booking(10, u"matched"_s), false, false, u"Zugeordnet"_s, kInvoicePillGreen},
        {"partial", booking(10, u"amount_mismatch"_s), false, false, u"Teilzahlung"_s, kInvoicePillTeal},
        {"other income", booking(10, u"other_output"_s), false, false, u"Sonstige Einnahme"_s, kInvoicePillGreen},
        {"unknown status", booking(10, u"weird"_s), false, false, u"Keine Rechnung"_s, kInvoicePillRed},
    };
    // The trace adds the row name to a failure, which would otherwise show just the compared
    // values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BankTransactionDisplay display(c.t);
        EXPECT_EQ(display.isChargeback(), c.chargeback);
        EXPECT_EQ(display.isUnsettledChargeback(), c.unsettled);
        EXPECT_EQ(display.statusLabel(), c.label);
        EXPECT_EQ(display.statusColor(), c.color);
    }
    // A booking set aside as other income no longer counts red, chargeback or not.
    EXPECT_EQ(countRedBankTransactions({booking(-10, u"other_output"_s, u"Chargeback"_s)}, {}), 0);
}

TEST(BankTransactionDisplay, ExplainsAndTooltipsEveryStatus)
{
    // The blanks around the purpose are deliberate: the tooltip is expected to show the trimmed
    // text on its second line.
    BankTransaction withSubject = booking(12.34, u"unmatched"_s, u"  Rechnung 42  "_s);
    struct Case {
        const char* name;
        BankTransaction t;
        // Invoice number as the caller passes it in. A dash means there is none, and the tooltip
        // then leaves the number out instead of printing the dash.
        QString label;
        std::optional<QString> expected;
        // Passed to the tooltip by the caller, together with the expected amount as finished text.
        // statusExplanation takes neither, so its wording depends on the booking alone.
        bool overpaid;
        QString tooltip;
        // Compared as a prefix, so the wording after it can change without breaking the test.
        QString explanationStart;
    };
    // Chargeback wording takes precedence over the status: -12.5 with status matched and a link to
    // invoice 3 gives the chargeback tooltip, not the one for an automatic assignment. In the
    // overpaid row, 12.34 becomes the paid amount and the text 10,00 € is repeated as the expected
    // one.
    const Case cases[] = {
        {"chargeback without invoice", booking(-12.5, u"unmatched"_s, u"Rücklastschrift"_s), u"-"_s, std::nullopt,
         false, u"Rückbuchung über -12,50 €"_s, u"Diese Buchung nimmt Geld zurück (Rücklastschrift)."_s},
        {"chargeback with invoice", booking(-12.5, u"matched"_s, {}, 3), u"R1"_s, std::nullopt, false,
         u"Rückbuchung über -12,50 € zur Rechnung R1"_s, u"Diese Buchung nimmt Geld zurück"_s},
        {"matched without number", booking(5, u"matched"_s), u"-"_s, std::nullopt, false,
         u"Rechnung automatisch zugeordnet"_s, u"Dieser Kontoeingang wurde einer Rechnung zugeordnet."_s},
        {"matched", booking(5, u"matched"_s), u"R1"_s, std::nullopt, false, u"Rechnung automatisch zugeordnet: R1"_s,
         u"Dieser Kontoeingang wurde einer Rechnung zugeordnet."_s},
        {"overpaid", booking(12.34, u"amount_mismatch"_s), u"R2503-00042"_s, u"10,00 €"_s, true,
         u"Als Überzahlung der Rechnung R2503-00042 zugeordnet.\nGezahlt: 12,34 € · Erwartet: 10,00 €"_s,
         u"Dieser Kontoeingang wurde als Teilzahlung einer Rechnung zugeordnet. Die Rechnung bleibt offen"_s},
        {"partial without invoice", booking(3, u"amount_mismatch"_s), u"-"_s, std::nullopt, false,
         u"Als Teilzahlung einer Rechnung zugeordnet.\nBetrag: 3,00 €"_s, u"Dieser Kontoeingang wurde als Teilzahlung"_s},
        {"other income", booking(3, u"other_output"_s), u"-"_s, std::nullopt, false, u"Als sonstige Einnahme markiert"_s,
         u"Dieser Kontoeingang wurde als sonstige Einnahme markiert und keiner Rechnung zugeordnet."_s},
        {"unmatched without subject", booking(3), u"-"_s, std::nullopt, false, u"Keine passende Rechnung gefunden"_s,
         u"Diesem Kontoeingang konnte noch keine Rechnung automatisch zugeordnet werden."_s},
        {"unmatched with subject", withSubject, u"-"_s, std::nullopt, false,
         u"Keine passende Rechnung gefunden.\nRechnung 42"_s, u"Diesem Kontoeingang"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BankTransactionDisplay display(c.t);
        EXPECT_EQ(display.statusTooltip(c.label, c.expected, c.overpaid), c.tooltip);
        // EXPECT_TRUE would report no more than a false value, so the actual text is added to the
        // message.
        EXPECT_TRUE(display.statusExplanation().startsWith(c.explanationStart)) << display.statusExplanation().toStdString();
    }
}

TEST(BankTransactionDisplay, FormatsItsFieldsWithFallbacks)
{
    BankTransaction t = booking(-12.5);
    EXPECT_EQ(BankTransactionDisplay(t).formattedAmount(), u"-12,50 €"_s);
    EXPECT_EQ(BankTransactionDisplay(t).formattedCounterpartyName(), u"Unbekannt"_s);
    EXPECT_EQ(BankTransactionDisplay(t).formattedCounterpartyIban(), u"-"_s);
    EXPECT_EQ(BankTransactionDisplay(t).formattedSubject(), u"-"_s);
    // A name made of blanks counts as missing. The IBAN loses its outer blanks but keeps the inner
    // one, and 1234.5 is written without a thousands separator.
    t.counterpartyName = u"  "_s;
    t.counterpartyIban = u" DE02 1203 "_s;
    t.amount = 1234.5;
    EXPECT_EQ(BankTransactionDisplay(t).formattedCounterpartyName(), u"Unbekannt"_s);
    EXPECT_EQ(BankTransactionDisplay(t).formattedCounterpartyIban(), u"DE02 1203"_s);
    EXPECT_EQ(BankTransactionDisplay(t).formattedAmount(), u"1234,50 €"_s);

    struct Case {
        const char* name;
        std::optional<QString> number;
        QString bookingText;
        QString purpose;
        // True unless the invoice number is found in the booking text or the purpose.
        bool manual;
    };
    // Without a usable number the booking counts as manual, even though the purpose names R1. The
    // number is trimmed and compared without regard to case, so " r2503-7 " is found in "Rechnung
    // R2503-7".
    const Case cases[] = {
        {"no number", std::nullopt, {}, u"R1"_s, true},
        {"blank number", u"  "_s, {}, u"R1"_s, true},
        {"number in the purpose, other case", u" r2503-7 "_s, u"Gutschrift"_s, u"Rechnung R2503-7"_s, false},
        {"number in the booking text", u"R9"_s, u"R9 Zahlung"_s, {}, false},
        {"number nowhere", u"R9"_s, u"Zahlung"_s, u"Danke"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BankTransaction assigned = booking(5);
        assigned.matchedPublicInvoiceNumber = c.number;
        assigned.bookingText = c.bookingText;
        assigned.purpose = c.purpose;
        EXPECT_EQ(BankTransactionDisplay(assigned).isManuallyAssigned(), c.manual);
    }
}

// One shared name part is enough, in whatever order or case, and a hyphen separates parts: Lena is
// found in Anna-Lena. A missing or blank name on either side counts as a match, and so does a name
// of two-letter parts, because there is too little to contradict the recipient. Parts must agree
// as a whole, so Schulzeck does not match Schulz.
TEST(BankTransactionDisplay, MatchesCounterpartiesByNameParts)
{
    struct Case {
        std::optional<QString> counterparty;
        std::optional<QString> recipient;
        bool matches;
    };
    const Case cases[] = {
        {u"MUELLER HANS"_s, u"Hans Müller"_s, true},
        {u"Anna-Lena Berg"_s, u"Lena Schmidt"_s, true},
        {u"Al Bo"_s, u"Hans Müller"_s, true},
        {std::nullopt, u"Hans Müller"_s, true},
        {u"Hans Müller"_s, u"  "_s, true},
        {u"Peter Schulz"_s, u"Hans Müller"_s, false},
        {u"Schulzeck"_s, u"Schulz"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counterparty.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(counterpartyMatchesRecipient(c.counterparty, c.recipient), c.matches);
    }
}

TEST(InvoiceBadges, SumsAssignedCentsAndCountsRedBookings)
{
    // Linked to invoice 1 and matched, so the deleted flag alone has to keep its 50 euros out of
    // the sum.
    BankTransaction deleted = booking(50, u"matched"_s, {}, 1);
    deleted.deleted = true;
    const std::vector<BankTransaction> assigned = {
        booking(12.34, u"matched"_s, {}, 1),
        booking(12.34, u"amount_mismatch"_s, {}, 1),
        booking(99.99, u"other_output"_s, {}, 1),
        deleted,
        booking(0.005, u"matched"_s, {}, 2),
        booking(-0.005, u"matched"_s, {}, 3),
    };
    // Invoice 1 gets 1234 + 1234 = 2468 cents: matched and partial payments count, while other
    // income and deleted bookings do not, even with a link. Half a cent rounds to 1 and minus half
    // a cent to -1.
    const QHash<qint64, qint64> sums = assignedCentsByInvoiceId(assigned);
    EXPECT_EQ(sums.value(1), 2468);
    EXPECT_EQ(sums.value(2), 1) << "halves away from zero";
    EXPECT_EQ(sums.value(3), -1);
    EXPECT_EQ(sums.size(), 3);

    struct Case {
        const char* name;
        std::vector<BankTransaction> transactions;
        int red;
    };
    BankTransaction deletedIncoming = booking(20);
    deletedIncoming.deleted = true;
    // The totals are 10.00 and 50.00 euros, so the same payment of 12.34 overpays invoice 1 but is
    // just a part of invoice 2.
    const std::vector<Invoice> invoices = {invoiceWithTotal(1, 1000), invoiceWithTotal(2, 5000)};
    // Overpayment is judged by the sum per invoice, not per booking: two transfers of 30 stay
    // below 50 each, but together make 60, so both turn red. For invoice 9 there is no total to
    // compare with, so its mismatch is not counted. A zero amount is not an incoming payment
    // either.
    const Case cases[] = {
        {"unassigned incoming payment", {booking(20)}, 1},
        {"deleted", {deletedIncoming}, 0},
        {"matched and other income", {booking(20, u"matched"_s, {}, 1), booking(20, u"other_output"_s)}, 0},
        {"unsettled chargeback", {booking(-20, u"unmatched"_s, u"Rückbuchung"_s)}, 1},
        {"outgoing money", {booking(-20, u"unmatched"_s, u"Miete"_s), booking(0)}, 0},
        {"overpaid mismatch", {booking(12.34, u"amount_mismatch"_s, {}, 1)}, 1},
        {"partial payment", {booking(12.34, u"amount_mismatch"_s, {}, 2)}, 0},
        {"mismatch of an unknown invoice", {booking(12.34, u"amount_mismatch"_s, {}, 9)}, 0},
        {"overpaid by two transfers", {booking(30, u"amount_mismatch"_s, {}, 2), booking(30, u"amount_mismatch"_s, {}, 2)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countRedBankTransactions(c.transactions, invoices), c.red);
    }
}

namespace {

// Provides one stored booking and one stored invoice of the same office, along with matching
// objects to hand to the service.
class BankTransactionWrites : public ::testing::Test {
protected:
    BankTransactionWrites()
    {
        // The status starts as amount_mismatch, which differs from what unassigning and marking as
        // other income write. A changed or untouched status can thus be told apart.
        const Row row = world.seed(u"bank_transaction"_s, Row{{"office_id", world.officeA},
                                                               {"external_id", "ext-1"},
                                                               {"invoice_id", nullptr},
                                                               {"matched_invoice_id", nullptr},
                                                               {"matching_status", "amount_mismatch"},
                                                               {"amount", 12.34},
                                                               {"purpose", "Rechnung"}})
                            .front();
        // Parsed from the stored row, so it carries the id that the service needs for its update.
        transaction = BankTransaction::fromJson(row, world.clock);
        const Row invoiceRow = world.seed(u"invoice"_s, Row{{"office_id", world.officeA},
                                                             {"patient_id", patient()},
                                                             {"status", "issued"},
                                                             {"public_invoice_number", "R2503-00042"},
                                                             {"total_cents", 1000}})
                                   .front();
        invoice.id = invoiceRow["id"].get<qint64>();
        invoice.publicInvoiceNumber = u"R2503-00042"_s;
        // From here on the log holds just what the test itself sends, which the exact request
        // counts rely on.
        world.controls.clearRequests();
    }

    // Adds a new patient on each call, for the invoice to refer to. The constructor may call it
    // because the members, world included, are already built when its body runs.
    qint64 patient()
    {
        return world.seed(u"patient"_s, Row{{"office_id", world.officeA}, {"first_name", "A"}, {"last_name", "B"}})
            .front()["id"]
            .get<qint64>();
    }

    // Takes the first row, which is enough while the fixture seeds a single booking. The result is
    // a copy, so it must be fetched again after each write.
    Row storedTransaction() { return world.rowsOf(u"bank_transaction"_s).front(); }

    // Must be declared before the service, which is built from its entities. Members are created
    // in this order and destroyed in reverse.
    SyncWorld world;
    BankTransactionServiceImpl service{sync_test::unowned(world.entities)};
    BankTransaction transaction;
    Invoice invoice;
};

} // namespace

TEST_F(BankTransactionWrites, AssignsWithoutTouchingTheStatusAndClearsAllLinks)
{
    ASSERT_TRUE(world.run(service.assignInvoice(transaction, invoice)));
    Row row = storedTransaction();
    EXPECT_EQ(row["matched_invoice_id"], *invoice.id);
    EXPECT_EQ(row["matched_public_invoice_number"], "R2503-00042");
    EXPECT_EQ(row["matching_status"], "amount_mismatch");
    EXPECT_TRUE(row["invoice_id"].is_null());
    // The stored row cannot show whether an unchanged value was left alone or written again. The
    // request body can, so the absence of both keys is checked there.
    const std::vector<TableRequest> assign = world.requestsTo(u"bank_transaction"_s);
    ASSERT_EQ(assign.size(), 1u);
    EXPECT_FALSE(assign.front().body.contains("matching_status"));
    EXPECT_FALSE(assign.front().body.contains("invoice_id"));

    struct Case {
        const char* name;
        bool other;
        const char* status;
    };
    for (const Case& c : {Case{"unassign", false, "unmatched"}, Case{"other income", true, "other_output"}}) {
        SCOPED_TRACE(c.name);
        // Links the booking again before each case, because the first case clears the links and
        // the second would otherwise find them empty already. It also fills invoice_id, which
        // assigning leaves null, so that clearing this older link is visible as well.
        world.run(world.service.from(u"bank_transaction"_s)
                      .update(Row{{"invoice_id", *invoice.id}, {"matched_invoice_id", *invoice.id},
                                  {"matched_public_invoice_number", "R2503-00042"}})
                      .eq(u"id"_s, *transaction.id)
                      .execute());
        // Drops the setup update above from the log, so the single request expected below is the
        // one from the service.
        world.controls.clearRequests();
        ASSERT_TRUE(world.run(c.other ? service.markAsOtherOutput(transaction) : service.unassignInvoice(transaction)));
        row = storedTransaction();
        EXPECT_TRUE(row["invoice_id"].is_null());
        EXPECT_TRUE(row["matched_invoice_id"].is_null());
        EXPECT_TRUE(row["matched_public_invoice_number"].is_null());
        EXPECT_EQ(row["matching_status"], c.status);
        const std::vector<TableRequest> sent = world.requestsTo(u"bank_transaction"_s);
        ASSERT_EQ(sent.size(), 1u);
        // The nulls have to be sent explicitly, since an update leaves columns it does not name as
        // they are. The ASSERT stops the test before a missing key is read.
        for (const char* key : {"invoice_id", "matched_invoice_id", "matched_public_invoice_number"}) {
            ASSERT_TRUE(sent.front().body.contains(key)) << key;
            EXPECT_TRUE(sent.front().body[key].is_null()) << key;
        }
    }
}

TEST_F(BankTransactionWrites, RefusesBookingsOrInvoicesWithoutIdWithoutARequest)
{
    // Copies lose their id while the fixture objects keep theirs, so each call below fails for one
    // missing id only.
    BankTransaction unsaved = transaction;
    unsaved.id.reset();
    Invoice draft = invoice;
    draft.id.reset();
    EXPECT_FALSE(world.run(service.assignInvoice(unsaved, invoice)));
    EXPECT_FALSE(world.run(service.assignInvoice(transaction, draft)));
    EXPECT_FALSE(world.run(service.unassignInvoice(unsaved)));
    EXPECT_FALSE(world.run(service.markAsOtherOutput(unsaved)));
    // One check after all four calls covers them together: a refusal must happen before anything
    // is sent.
    EXPECT_TRUE(world.requestsTo(u"bank_transaction"_s).empty());
}

TEST(BankApiDebug, StoresDummiesAndStartsImports)
{
    SyncWorld world;
    BankApiDebugService service(world.client);
    EXPECT_EQ(world.run(service.loadLatestDummy(world.officeA)), std::nullopt);

    world.run(service.saveDummy(world.officeA, Row{{"results", 1}}));
    // Moves the clock on by 60 seconds so that the two dummies have different creation times and
    // the second is clearly the latest.
    world.clock.advanceMicros(60'000'000);
    world.run(service.saveDummy(world.officeA, Row{{"results", 2}}));
    const std::optional<BankApiDummy> latest = world.run(service.loadLatestDummy(world.officeA));
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->payload, (Row{{"results", 2}}));
    EXPECT_FALSE(latest->createdAt.isUtc());
    // Both sides are cut to milliseconds before comparing. The clock has not been advanced since
    // the second save, so its current time is also the creation time.
    EXPECT_EQ(latest->createdAt.microsecondsSinceEpoch() / 1000, world.clock.nowMicros() / 1000);

    // The embedded backend cannot reach a bank: its refusal reaches the caller.
    try {
        // Has to run before the loop below, which registers its own handler under the function's
        // name and so makes the call succeed.
        world.run(service.triggerFetch(world.officeA));
        ADD_FAILURE() << "the import claimed to run";
    } catch (const BackendError& error) {
        EXPECT_TRUE(error.message().contains(u"nicht verfügbar"_s)) << error.message().toStdString();
        EXPECT_EQ(error.code, u"503"_s);
    }

    struct Case {
        const char* name;
        Row answer;
        // Holds inserted, skipped and total, in that order.
        BankFetchCounts counts;
    };
    // Only the first result is read: the row with 3, 1 and 4 ignores the 9 in the second entry.
    // Numbers sent as text are accepted, and a count that is absent, null or not a number becomes
    // 0.
    const Case cases[] = {
        {"no results", Row{{"ok", true}}, {0, 0, 0}},
        {"empty results", Row{{"results", Row::array()}}, {0, 0, 0}},
        {"counts as text and numbers",
         Row{{"results", Row::array({Row{{"inserted", "3"}, {"skipped", 1}, {"total", 4}}, Row{{"inserted", 9}}})}},
         {3, 1, 4}},
        {"missing and unreadable counts", Row{{"results", Row::array({Row{{"inserted", "x"}, {"total", nullptr}}})}},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Row body;
        // Registered anew in each round with that round's answer. The answer is copied into the
        // handler, but body is captured by reference and ends with the round, so the handler must
        // not be called after that.
        world.backend.registerServerFunction(u"fetch_bank_transactions"_s,
                                             [answer = c.answer, &body](FunctionContext&, const Row& request) {
                                                 body = request;
                                                 return FunctionResponse{200, answer};
                                             });
        EXPECT_EQ(world.run(service.triggerFetch(world.officeA)), c.counts);
        // The request is expected to carry the office id and nothing else.
        EXPECT_EQ(body, (Row{{"office_id", world.officeA}}));
    }
}
