/*
 * Calls mark_invoices_paid as practice A and judges it by the rows it leaves behind as well as by
 * its answer. Each test inserts invoices through the fixture, sends their ids with a reason, then
 * reads the invoices back by id. Invoices that must be skipped travel in the same call as payable
 * ones, so the returned count and the stored statuses check each other.
 */
#include <gtest/gtest.h>

#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

class BackendInvoiceFunctions : public ConformanceTest {
protected:
    Row invoice(BackendClient& client, qint64 office, Row changes)
    {
        // The patient has to exist first, because the invoice carries its id.
        const Row patient = world.insert(client, u"patient"_s, Row{{"office_id", office}, {"first_name", "Anna"}});
        Row row{{"office_id", office}, {"patient_id", patient["id"]}, {"status", "issued"}, {"type", "prescription"},
                {"total_cents", 5000}};
        // Changes win over the defaults: {"status", "draft"} replaces "issued", while a key
        // without a default, such as notes, is added.
        for (const auto& [key, value] : changes.items())
            row[key] = value;
        return world.insert(client, u"invoice"_s, std::move(row));
    }
    FunctionResponse markPaid(Row ids, const char* reason)
    {
        return world.await(world.a.invoke(u"mark_invoices_paid"_s, Row{{"invoice_ids", std::move(ids)}, {"payment_reason", reason}}));
    }
    Row stored(const Row& invoice)
    {
        // Matches on id alone, without an office filter, so the same helper finds B's invoice too.
        for (const Row& row : world.rowsOf(u"invoice"_s)) {
            if (row["id"] == invoice["id"])
                return row;
        }
        return Row();
    }
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendInvoiceFunctions);

TEST_P(BackendInvoiceFunctions, MarkInvoicesPaidClosesOnlyIssuedInvoicesOfTheCallersPractice)
{
    const Row issued = invoice(world.a, world.officeA, Row{{"notes", R"({"appointment_ids":[11,12]})"}});
    const Row textId = invoice(world.a, world.officeA, Row::object());
    const Row draft = invoice(world.a, world.officeA, Row{{"status", "draft"}});
    const Row storno = invoice(world.a, world.officeA, Row{{"type", "storno"}});
    const Row deleted = invoice(world.a, world.officeA, Row{{"deleted", true}});
    const Row foreign = invoice(*world.b, world.officeB, Row::object());

    // The second id goes in as decimal text and must work like a number. Of the six ids only the
    // first two qualify, hence "updated" 2.
    const FunctionResponse answer = markPaid(Row::array({issued["id"], std::to_string(textId["id"].get<qint64>()), draft["id"],
                                                         storno["id"], deleted["id"], foreign["id"]}),
                                             "  Bar bezahlt ");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.data, (Row{{"ok", true}, {"updated", 2}}));

    const Row paid = stored(issued);
    EXPECT_EQ(paid["status"], "paid");
    // The notes column holds JSON as text. The appointment_ids stored beforehand must survive next
    // to the new payment keys.
    const Row notes = Row::parse(paid["notes"].get<std::string>());
    EXPECT_EQ(notes["appointment_ids"], Row::array({11, 12}));
    EXPECT_EQ(notes["manual_payment_reason"], "Bar bezahlt");
    EXPECT_TRUE(QString::fromStdString(notes["manual_payment_marked_at"].get<std::string>()).endsWith(u'Z'));
    EXPECT_EQ(stored(textId)["status"], "paid");
    // Each is compared with its own status at insertion: the draft stays "draft", the other two
    // stay "issued".
    for (const Row* untouched : {&draft, &storno, &deleted}) {
        SCOPED_TRACE((*untouched)["id"].dump());
        EXPECT_EQ(stored(*untouched)["status"], (*untouched)["status"]);
    }
    EXPECT_EQ(stored(foreign)["status"], "issued");

    bool audited = false;
    // is_string() comes before get<std::string>(), which would throw on a null operation.
    // Lowercasing accepts "UPDATE" as well as "update".
    for (const Row& entry : world.rowsOf(u"audit_log"_s))
        audited = audited || (entry["table_name"] == "invoice" && entry["record_id"] == issued["id"] && entry["operation"].is_string() && QString::fromStdString(entry["operation"].get<std::string>()).toLower() == u"update"_s);
    EXPECT_TRUE(audited);
}

TEST_P(BackendInvoiceFunctions, MarkInvoicesPaidKeepsNotesItCannotRead)
{
    // Notes encrypted on the device hold the invoice's links: they stay as they are.
    const Row encrypted = invoice(world.a, world.officeA, Row{{"notes", "enc1:bm9uY2U.Y2lwaGVy"}});
    const FunctionResponse answer = markPaid(Row::array({encrypted["id"]}), "Kontoeingang");
    // The unreadable notes don't block the payment; the invoice still counts as updated.
    EXPECT_EQ(answer.data["updated"], 1);
    const Row paid = stored(encrypted);
    EXPECT_EQ(paid["status"], "paid");
    EXPECT_EQ(paid["notes"], "enc1:bm9uY2U.Y2lwaGVy");
}

TEST_P(BackendInvoiceFunctions, MarkInvoicesPaidRefusesABlankReasonAndWritesNothing)
{
    const Row issued = invoice(world.a, world.officeA, Row::object());
    // Three spaces count as blank just like the empty text.
    for (const char* reason : {"", "   "}) {
        SCOPED_TRACE(reason);
        const FunctionResponse answer = markPaid(Row::array({issued["id"]}), reason);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.data, (Row{{"ok", false}, {"error", "payment_reason_required"}}));
    }
    EXPECT_EQ(stored(issued)["status"], "issued");
}
