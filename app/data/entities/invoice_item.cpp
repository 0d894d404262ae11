#include "app/data/entities/invoice_item.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("invoice_item");

} // namespace

InvoiceItem InvoiceItem::fromJson(const Row& encryptedRow, const Clock& clock)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    InvoiceItem i;
    i.id = rd::lenientNumber(row, "id").get();
    i.invoiceId = rd::lenientNumber(row, "invoice_id").required();
    i.officeId = rd::lenientNumber(row, "office_id").required();
    i.appointmentId = rd::lenientNumber(row, "appointment_id").get();
    i.description = rd::anyText(row, "description").orDefault(QString());
    i.quantity = rd::lenientNumber(row, "quantity").orDefaultAlsoWhenUnparsable(1);
    i.unitPriceCents = rd::lenientNumber(row, "unit_price_cents").orDefaultAlsoWhenUnparsable(0);
    i.totalCents = rd::lenientNumber(row, "total_cents").orDefaultAlsoWhenUnparsable(0);
    i.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(DateTime::now(clock));
    i.deleted = rd::flagWithDefault(row, "deleted", false);
    return i;
}

Row InvoiceItem::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["invoice_id"] = wr::asIs(invoiceId);
    row["office_id"] = wr::asIs(officeId);
    row["appointment_id"] = wr::asIs(appointmentId);
    row["description"] = wr::asIs(description);
    row["quantity"] = wr::asIs(quantity);
    row["unit_price_cents"] = wr::asIs(unitPriceCents);
    row["total_cents"] = wr::asIs(totalCents);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}
