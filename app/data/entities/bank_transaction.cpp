#include "app/data/entities/bank_transaction.h"

#include "app/data/entities/row_rules.h"

namespace {

// Any JSON number as euros; 0.0 when missing; anything else fails.
double amountOf(const Row& row)
{
    const auto it = row.find("amount");
    if (it == row.end() || it->is_null())
        return 0.0;
    if (!it->is_number())
        throw RowReadError(QStringLiteral("amount"), QStringLiteral("expected a number"));
    return it->get<double>();
}

} // namespace

BankTransaction BankTransaction::fromJson(const Row& row, const Clock& clock)
{
    const DateTime now = DateTime::now(clock);
    const auto dateOf = [&row, &now](const char* key) {
        return rd::lenientTimestamp(row, key).orDefaultAlsoWhenUnparsable(now);
    };
    BankTransaction t;
    t.id = rd::optionalInt(row, "id").get();
    t.createdAt = dateOf("created_at");
    t.updatedAt = dateOf("updated_at");
    t.officeId = rd::strictInt(row, "office_id");
    t.externalId = rd::anyText(row, "external_id").orDefault(QString());
    t.invoiceId = rd::optionalInt(row, "invoice_id").get();
    t.matchedInvoiceId = rd::optionalInt(row, "matched_invoice_id").get();
    t.matchedPublicInvoiceNumber = rd::anyText(row, "matched_public_invoice_number").get();
    t.matchingStatus = rd::anyText(row, "matching_status").orDefault(QStringLiteral("unmatched"));
    t.amount = amountOf(row);
    t.currency = rd::anyText(row, "currency").orDefault(QStringLiteral("EUR"));
    t.purpose = rd::anyText(row, "purpose").orDefault(QString());
    t.bookingText = rd::anyText(row, "booking_text").orDefault(QString());
    t.counterpartyName = rd::anyText(row, {"counterparty_name", "gegenkontoInhaber"}).get();
    t.counterpartyIban = rd::anyText(row, {"counterparty_iban", "gegenkontoIban"}).get();
    t.bookingDate = dateOf("booking_date");
    t.valueDate = dateOf("value_date");
    t.hash = rd::anyText(row, "hash").orDefault(QString());
    t.deleted = rd::trueTest(row, "deleted");
    return t;
}

Row BankTransaction::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["updated_at"] = wr::utcTimestamp(updatedAt);
    row["office_id"] = wr::asIs(officeId);
    row["external_id"] = wr::asIs(externalId);
    row["invoice_id"] = wr::asIs(invoiceId);
    row["matched_invoice_id"] = wr::asIs(matchedInvoiceId);
    row["matched_public_invoice_number"] = wr::asIs(matchedPublicInvoiceNumber);
    row["matching_status"] = wr::asIs(matchingStatus);
    row["amount"] = wr::asIs(amount);
    row["currency"] = wr::asIs(currency);
    row["purpose"] = wr::asIs(purpose);
    row["booking_text"] = wr::asIs(bookingText);
    row["counterparty_name"] = wr::asIs(counterpartyName);
    row["counterparty_iban"] = wr::asIs(counterpartyIban);
    row["booking_date"] = wr::utcTimestamp(bookingDate);
    row["value_date"] = wr::utcTimestamp(valueDate);
    row["hash"] = wr::asIs(hash);
    row["deleted"] = wr::asIs(deleted);
    return row;
}
