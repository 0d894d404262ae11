/*
 * Describes the backend and local columns of sent e-mails in one place, and turns backend rows
 * into entities and back through that description. It is marked as encrypted, so reading decrypts
 * the row's secret columns before any field is filled, and writing encrypts the finished row last.
 * Absent values take the default named for their column; optional fields without one stay null.
 */
#include "app/data/entities/sent_email.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

namespace {

// A rule of this table's own: metadata that is no map is the empty map.
Row mapOrEmpty(const Row& row, const char* key)
{
    const auto it = row.find(key);
    // A missing key, null, a list or a plain value all give {}. A map is copied out, so the result
    // does not depend on the row's lifetime.
    return it != row.end() && it->is_object() ? *it : Row::object();
}

} // namespace

template<>
const TableSpec<SentEmail>& tableOf<SentEmail>()
{
    // Built once, on the first call; a column whose reading rule does not fit its field throws
    // here, before any row is handled. The order of the entries is also the order of the keys
    // toJson writes.
    static const TableSpec<SentEmail> description{QStringLiteral("sent_email"), {
        col(&SentEmail::id, "id", u"id", ReadAs::lenientInt),
        col(&SentEmail::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&SentEmail::updatedAt, "updated_at", u"updated_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&SentEmail::sentAt, "sent_at", u"sent_at", ReadAs::lenientTimestamp, WriteAs::utcTimestamp),
        col(&SentEmail::officeId, "office_id", u"office_id", ReadAs::lenientInt.orNumber(0).alsoWhenUnparsable()),
        col(&SentEmail::patientId, "patient_id", u"patient_id", ReadAs::lenientInt),
        col(&SentEmail::appointmentId, "appointment_id", u"appointment_id", ReadAs::lenientInt),
        col(&SentEmail::prescriptionId, "prescription_id", u"prescription_id", ReadAs::lenientInt),
        col(&SentEmail::templateIdentifier, "template_identifier", u"template_identifier", ReadAs::anyText.orEmpty()),
        col(&SentEmail::templateTitle, "template_title", u"template_title", ReadAs::anyText),
        col(&SentEmail::recipientEmail, "recipient_email", u"recipient_email", ReadAs::anyText.orEmpty()),
        col(&SentEmail::senderEmail, "sender_email", u"sender_email", ReadAs::anyText),
        col(&SentEmail::subject, "subject", u"subject", ReadAs::anyText.orEmpty()),
        col(&SentEmail::body, "body", u"body", ReadAs::anyText.orEmpty()),
        col(&SentEmail::status, "status", u"status", ReadAs::anyText.orText(u"sent")),
        col(&SentEmail::provider, "provider", u"provider", ReadAs::anyText.orText(u"resend")),
        col(&SentEmail::providerMessageId, "provider_message_id", u"provider_message_id", ReadAs::anyText),
        col(&SentEmail::errorMessage, "error_message", u"error_message", ReadAs::anyText),
        col(&SentEmail::metadata, "metadata", u"metadata", ReadAs::own(mapOrEmpty)),
        col(&SentEmail::jobKey, "job_key", u"job_key", ReadAs::anyText),
        col(&SentEmail::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

SentEmail SentEmail::fromJson(const Row& row, const Clock& clock)
{
    // The clock is read once per row, so a mail missing both created_at and updated_at gets the
    // same instant in each.
    return tableOf<SentEmail>().fromJson(row, clock);
}

Row SentEmail::toJson() const
{
    return tableOf<SentEmail>().toJson(*this);
}
