/*
 * Decides which status a bank booking gets when a write links it to an invoice: early exits rule
 * out the bookings that need none, then two queries compare the invoice's total with the sum of
 * its bookings.
 */
#include "backend/bank_booking_status.h"

#include "backend/sqlite_database.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<qint64> integerAt(const Row& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

} // namespace

std::optional<QString> assignedBookingStatus(SqliteDatabase& database, const Row& booking, const Row* before)
{
    const std::optional<qint64> invoiceId = integerAt(booking, "matched_invoice_id");
    if (!invoiceId)
        return std::nullopt;
    // An update that keeps the link gets no new status, even if the amount changed.
    if (before && integerAt(*before, "matched_invoice_id") == invoiceId)
        return std::nullopt;
    const auto status = booking.find("matching_status");
    if (status != booking.end() && !status->is_null() && !(status->is_string() && status->get<std::string>() == "unmatched"))
        return std::nullopt;
    const auto deleted = booking.find("deleted");
    if (deleted != booking.end() && deleted->is_boolean() && deleted->get<bool>())
        return std::nullopt;
    const std::optional<qint64> officeId = integerAt(booking, "office_id");

    // IS instead of = lets a missing practice match a missing one, as NULL = NULL is not true in
    // SQL.
    SqliteQuery invoice = database.query(u"SELECT \"total_cents\" FROM \"invoice\" WHERE \"id\" = ? AND \"office_id\" IS ?"_s);
    invoice.bind(1, std::int64_t(*invoiceId));
    invoice.bind(2, officeId ? SqlValue(std::int64_t(*officeId)) : SqlValue());
    if (!invoice.next() || invoice.isNull(0))
        return std::nullopt;
    const double total = double(invoice.integer(0)) / 100.0;

    SqliteQuery paid = database.query(
        u"SELECT COALESCE(SUM(\"amount\"), 0) FROM \"bank_transaction\" WHERE COALESCE(\"matched_invoice_id\", "
        "\"invoice_id\") = ? AND \"office_id\" IS ? AND COALESCE(\"deleted\", 0) = 0 "
        "AND COALESCE(\"matching_status\", '') <> 'other_output'"_s);
    paid.bind(1, std::int64_t(*invoiceId));
    paid.bind(2, officeId ? SqlValue(std::int64_t(*officeId)) : SqlValue());
    const double sum = paid.next() ? paid.real(0) : 0.0;
    // Bookings are in currency units, totals in cents: for 8050 cents a sum of 80.496 is
    // "matched", 80.49 is not. Overpayment also counts as "matched".
    return sum >= total - 0.005 ? u"matched"_s : u"amount_mismatch"_s;
}
