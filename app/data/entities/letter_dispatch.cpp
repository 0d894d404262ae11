#include "app/data/entities/letter_dispatch.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("letter_dispatch");

} // namespace

LetterDispatch LetterDispatch::fromJson(const Row& encryptedRow)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    LetterDispatch l;
    l.id = rd::optionalInt(row, "id").get();
    l.createdAt = rd::strictTimestamp(row, "created_at").orDefault(DateTime().toLocal());
    l.officeId = rd::strictInt(row, "office_id");
    l.patientId = rd::optionalInt(row, "patient_id").get();
    l.sentEmailId = rd::optionalInt(row, "sent_email_id").get();
    l.invoiceId = rd::optionalInt(row, "invoice_id").get();
    l.letterType = rd::optionalText(row, "letter_type").orDefault(QStringLiteral("other"));
    l.subject = rd::optionalText(row, "subject").orDefault(QString());
    l.recipientName = rd::optionalText(row, "recipient_name").orDefault(QString());
    l.pages = rd::optionalInt(row, "pages").orDefault(0);
    l.registered = rd::optionalText(row, "registered").orDefault(QStringLiteral("none"));
    l.costCents = rd::optionalInt(row, "cost_cents").orDefault(0);
    l.priceCents = rd::optionalInt(row, "price_cents").orDefault(0);
    l.status = rd::optionalText(row, "status").orDefault(QStringLiteral("queued"));
    l.providerJobId = rd::optionalText(row, "provider_job_id").get();
    l.providerMode = rd::optionalText(row, "provider_mode").orDefault(QStringLiteral("live"));
    l.errorMessage = rd::optionalText(row, "error_message").get();
    l.billedPeriod = rd::optionalText(row, "billed_period").get();
    l.deleted = rd::flagWithDefault(row, "deleted", false);
    return l;
}

Row LetterDispatch::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["office_id"] = wr::asIs(officeId);
    row["patient_id"] = wr::asIs(patientId);
    row["sent_email_id"] = wr::asIs(sentEmailId);
    row["invoice_id"] = wr::asIs(invoiceId);
    row["letter_type"] = wr::asIs(letterType);
    row["subject"] = wr::asIs(subject);
    row["recipient_name"] = wr::asIs(recipientName);
    row["pages"] = wr::asIs(pages);
    row["registered"] = wr::asIs(registered);
    row["cost_cents"] = wr::asIs(costCents);
    row["price_cents"] = wr::asIs(priceCents);
    row["status"] = wr::asIs(status);
    row["provider_job_id"] = wr::asIs(providerJobId);
    row["provider_mode"] = wr::asIs(providerMode);
    row["error_message"] = wr::asIs(errorMessage);
    row["billed_period"] = wr::asIs(billedPeriod);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}
