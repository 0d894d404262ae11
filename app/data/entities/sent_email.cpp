#include "app/data/entities/sent_email.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("sent_email");

Row mapOrEmpty(const Row& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_object() ? *it : Row::object();
}

} // namespace

SentEmail SentEmail::fromJson(const Row& encryptedRow, const Clock& clock)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    const DateTime now = DateTime::now(clock);
    SentEmail e;
    e.id = rd::lenientInt(row, "id").get();
    e.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(now);
    e.updatedAt = rd::lenientTimestamp(row, "updated_at").orDefaultAlsoWhenUnparsable(now);
    e.sentAt = rd::lenientTimestamp(row, "sent_at").get();
    e.officeId = rd::lenientInt(row, "office_id").orDefaultAlsoWhenUnparsable(0);
    e.patientId = rd::lenientInt(row, "patient_id").get();
    e.appointmentId = rd::lenientInt(row, "appointment_id").get();
    e.prescriptionId = rd::lenientInt(row, "prescription_id").get();
    e.templateIdentifier = rd::anyText(row, "template_identifier").orDefault(QString());
    e.templateTitle = rd::anyText(row, "template_title").get();
    e.recipientEmail = rd::anyText(row, "recipient_email").orDefault(QString());
    e.senderEmail = rd::anyText(row, "sender_email").get();
    e.subject = rd::anyText(row, "subject").orDefault(QString());
    e.body = rd::anyText(row, "body").orDefault(QString());
    e.status = rd::anyText(row, "status").orDefault(QStringLiteral("sent"));
    e.provider = rd::anyText(row, "provider").orDefault(QStringLiteral("resend"));
    e.providerMessageId = rd::anyText(row, "provider_message_id").get();
    e.errorMessage = rd::anyText(row, "error_message").get();
    e.metadata = mapOrEmpty(row, "metadata");
    e.jobKey = rd::anyText(row, "job_key").get();
    e.deleted = rd::flagWithDefault(row, "deleted", false);
    return e;
}

Row SentEmail::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["updated_at"] = wr::utcTimestamp(updatedAt);
    row["sent_at"] = wr::utcTimestamp(sentAt);
    row["office_id"] = wr::asIs(officeId);
    row["patient_id"] = wr::asIs(patientId);
    row["appointment_id"] = wr::asIs(appointmentId);
    row["prescription_id"] = wr::asIs(prescriptionId);
    row["template_identifier"] = wr::asIs(templateIdentifier);
    row["template_title"] = wr::asIs(templateTitle);
    row["recipient_email"] = wr::asIs(recipientEmail);
    row["sender_email"] = wr::asIs(senderEmail);
    row["subject"] = wr::asIs(subject);
    row["body"] = wr::asIs(body);
    row["status"] = wr::asIs(status);
    row["provider"] = wr::asIs(provider);
    row["provider_message_id"] = wr::asIs(providerMessageId);
    row["error_message"] = wr::asIs(errorMessage);
    row["metadata"] = wr::asIs(metadata);
    row["job_key"] = wr::asIs(jobKey);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}
