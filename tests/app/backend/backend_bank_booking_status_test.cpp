// A booking a device links to an invoice by hand is filed by the backend, on both backends: "amount_mismatch"
// while the invoice's counted bookings fall short of its total, "matched" once they reach it.
#include <gtest/gtest.h>

#include "platform/errors/errors.h"
#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

class BackendBankBookingStatus : public ConformanceTest {
protected:
    Row invoice(BackendClient& client, qint64 office, qint64 totalCents)
    {
        const Row patient = world.insert(client, u"patient"_s, Row{{"office_id", office}, {"first_name", "Anna"}});
        return world.insert(client, u"invoice"_s,
                            Row{{"office_id", office}, {"patient_id", patient["id"]}, {"status", "issued"},
                                {"type", "prescription"}, {"total_cents", totalCents}});
    }
    Row booking(double amount, const char* status = "unmatched")
    {
        return world.insert(*world.service, u"bank_transaction"_s,
                            Row{{"office_id", world.officeA}, {"external_id", "x"}, {"hash", "x"}, {"amount", amount},
                                {"currency", "EUR"}, {"purpose", "Rechnung"}, {"matching_status", status},
                                {"booking_date", "2025-03-10T09:00:00"}, {"value_date", "2025-03-10T09:00:00"}});
    }
    // Links the booking through practice A's client, as the invoice detail does.
    void link(const Row& booked, const Row& invoice)
    {
        world.await(world.a.from(u"bank_transaction"_s)
                        .update(Row{{"matched_invoice_id", invoice["id"]}, {"matched_public_invoice_number", "R-1"}})
                        .eq(u"id"_s, booked["id"])
                        .list());
    }
    Row stored(const Row& booked)
    {
        for (const Row& row : world.rowsOf(u"bank_transaction"_s)) {
            if (row["id"] == booked["id"])
                return row;
        }
        return Row();
    }
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendBankBookingStatus);

TEST_P(BackendBankBookingStatus, LinkedBookingsAreFiledByTheInvoicesTotal)
{
    const Row fifty = invoice(world.a, world.officeA, 5000);
    const Row first = booking(30);
    const Row second = booking(20);
    link(first, fifty);
    EXPECT_EQ(stored(first)["matching_status"], "amount_mismatch");
    EXPECT_EQ(stored(first)["matched_invoice_id"], fifty["id"]);
    link(second, fifty);
    EXPECT_EQ(stored(second)["matching_status"], "matched");
    EXPECT_EQ(stored(first)["matching_status"], "amount_mismatch") << "earlier bookings stay as filed";

    // Set-aside and already filed bookings keep their status; so does an unlinked write.
    const Row other = booking(5, "other_output");
    const Row filed = booking(7, "matched");
    link(other, fifty);
    link(filed, fifty);
    EXPECT_EQ(stored(other)["matching_status"], "other_output");
    EXPECT_EQ(stored(filed)["matching_status"], "matched");
    const Row untouched = booking(9);
    world.await(world.a.from(u"bank_transaction"_s).update(Row{{"purpose", "Miete"}}).eq(u"id"_s, untouched["id"]).list());
    EXPECT_EQ(stored(untouched)["matching_status"], "unmatched");
}

TEST_P(BackendBankBookingStatus, AnotherPracticesInvoiceIsNeverCounted)
{
    const Row foreign = invoice(*world.b, world.officeB, 1000);
    const Row booked = booking(10);
    try {
        link(booked, foreign);
    } catch (const BackendError&) {
        // Refused outright: nothing was written.
    }
    const Row row = stored(booked);
    EXPECT_EQ(row["matching_status"], "unmatched");
}
