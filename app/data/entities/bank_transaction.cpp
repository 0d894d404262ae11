/*
 * Maps bank bookings between backend rows and the struct through one column description. Reading
 * is lenient for texts and timestamps, which get defaults, but strict for ids and the amount,
 * which has its own reading rule above the table. The clock given to fromJson supplies the time
 * for missing or unparsable timestamps.
 */
#include "app/data/entities/bank_transaction.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/table_spec.h"

namespace {

// A rule of this table's own: any JSON number as euros; 0.0 when missing; anything else fails.
double amountOf(const Row& row, const char* key)
{
    const auto it = row.find(key);
    // Null has to be handled before the number test below, which it would fail; a null amount is
    // thus 0.0 like a missing one.
    if (it == row.end() || it->is_null())
        return 0.0;
    // A number in quotes is refused too: "12.50" throws, while 12.50 is read.
    if (!it->is_number())
        throw RowReadError(QString::fromLatin1(key), QStringLiteral("expected a number"));
    // Whole numbers are converted as well, so 12 becomes 12.0.
    return it->get<double>();
}

} // namespace

template<>
const TableSpec<BankTransaction>& tableOf<BankTransaction>()
{
    // Defaults become ordinary values once read: a row without booking_date that is read and
    // written back carries the time of reading as its booking date. In the same way a missing
    // currency is written as "EUR" and a missing matching_status as "unmatched".
    static const TableSpec<BankTransaction> description{QStringLiteral("bank_transaction"), {
        col(&BankTransaction::id, "id", u"id", ReadAs::optionalInt),
        col(&BankTransaction::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&BankTransaction::updatedAt, "updated_at", u"updated_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&BankTransaction::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&BankTransaction::externalId, "external_id", u"external_id", ReadAs::anyText.orEmpty()),
        col(&BankTransaction::invoiceId, "invoice_id", u"invoice_id", ReadAs::optionalInt),
        col(&BankTransaction::matchedInvoiceId, "matched_invoice_id", u"matched_invoice_id", ReadAs::optionalInt),
        col(&BankTransaction::matchedPublicInvoiceNumber, "matched_public_invoice_number", u"matched_public_invoice_number", ReadAs::anyText),
        col(&BankTransaction::matchingStatus, "matching_status", u"matching_status", ReadAs::anyText.orText(u"unmatched")),
        col(&BankTransaction::amount, "amount", u"amount", ReadAs::own(amountOf)),
        col(&BankTransaction::currency, "currency", u"currency", ReadAs::anyText.orText(u"EUR")),
        col(&BankTransaction::purpose, "purpose", u"purpose", ReadAs::anyText.orEmpty()),
        col(&BankTransaction::bookingText, "booking_text", u"booking_text", ReadAs::anyText.orEmpty()),
        col(&BankTransaction::counterpartyName, "counterparty_name", u"counterparty_name", ReadAs::anyText, FallbackKey{"gegenkontoInhaber"}),
        col(&BankTransaction::counterpartyIban, "counterparty_iban", u"counterparty_iban", ReadAs::anyText, FallbackKey{"gegenkontoIban"}),
        col(&BankTransaction::bookingDate, "booking_date", u"booking_date", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&BankTransaction::valueDate, "value_date", u"value_date", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&BankTransaction::hash, "hash", u"hash", ReadAs::anyText.orEmpty()),
        col(&BankTransaction::deleted, "deleted", u"deleted", ReadAs::trueTest),
    }};
    return description;
}

BankTransaction BankTransaction::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<BankTransaction>().fromJson(row, clock);
}

Row BankTransaction::toJson() const
{
    return tableOf<BankTransaction>().toJson(*this);
}
