/*
 * Converts invoice lines between backend rows and InvoiceItem values through a single column
 * table. Both directions ask tableOf for it, so a column's key, reading rule and fallback are
 * settled in one place. The clock given to fromJson is handed on to the table, where created_at
 * may need it.
 */
#include "app/data/entities/invoice_item.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<InvoiceItem>& tableOf<InvoiceItem>()
{
    // Built on the first call and shared afterwards. With alsoWhenUnparsable the default also
    // replaces a value that is present but unusable: a quantity of "abc" gives 1, a unit price of
    // "abc" gives 0.
    static const TableSpec<InvoiceItem> description{QStringLiteral("invoice_item"), {
        col(&InvoiceItem::id, "id", u"id", ReadAs::lenientNumber),
        col(&InvoiceItem::invoiceId, "invoice_id", u"invoice_id", ReadAs::lenientNumber.required()),
        col(&InvoiceItem::officeId, "office_id", u"office_id", ReadAs::lenientNumber.required()),
        col(&InvoiceItem::appointmentId, "appointment_id", u"appointment_id", ReadAs::lenientNumber),
        col(&InvoiceItem::description, "description", u"description", ReadAs::anyText.orEmpty()),
        col(&InvoiceItem::quantity, "quantity", u"quantity", ReadAs::lenientNumber.orNumber(1).alsoWhenUnparsable()),
        col(&InvoiceItem::unitPriceCents, "unit_price_cents", u"unit_price_cents", ReadAs::lenientNumber.orNumber(0).alsoWhenUnparsable()),
        col(&InvoiceItem::totalCents, "total_cents", u"total_cents", ReadAs::lenientNumber.orNumber(0).alsoWhenUnparsable()),
        col(&InvoiceItem::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&InvoiceItem::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

InvoiceItem InvoiceItem::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<InvoiceItem>().fromJson(row, clock);
}

Row InvoiceItem::toJson() const
{
    return tableOf<InvoiceItem>().toJson(*this);
}
