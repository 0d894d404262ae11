/*
 * Reads and writes letter dispatch rows through one static column table that fromJson and toJson
 * share. Absent texts and amounts get their defaults while reading, so callers meet nulls just in
 * the optional fields. Stored texts pass through unchanged, which is what the exact comparisons in
 * isSent and isFailed rely on.
 */
#include "app/data/entities/letter_dispatch.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<LetterDispatch>& tableOf<LetterDispatch>()
{
    // The fallbacks repeat the member initialisers of the struct ("other", "none", "queued",
    // "live"); change both together, or a default-constructed dispatch and one read from a sparse
    // row will differ. A row without a status reads as "queued" and is therefore neither sent nor
    // failed.
    static const TableSpec<LetterDispatch> description{QStringLiteral("letter_dispatch"), {
        col(&LetterDispatch::id, "id", u"id", ReadAs::optionalInt),
        col(&LetterDispatch::createdAt, "created_at", u"created_at", ReadAs::strictTimestamp.orEpoch(), WriteAs::utcTimestamp),
        col(&LetterDispatch::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&LetterDispatch::patientId, "patient_id", u"patient_id", ReadAs::optionalInt),
        col(&LetterDispatch::sentEmailId, "sent_email_id", u"sent_email_id", ReadAs::optionalInt),
        col(&LetterDispatch::invoiceId, "invoice_id", u"invoice_id", ReadAs::optionalInt),
        col(&LetterDispatch::letterType, "letter_type", u"letter_type", ReadAs::optionalText.orText(u"other")),
        col(&LetterDispatch::subject, "subject", u"subject", ReadAs::optionalText.orEmpty()),
        col(&LetterDispatch::recipientName, "recipient_name", u"recipient_name", ReadAs::optionalText.orEmpty()),
        col(&LetterDispatch::pages, "pages", u"pages", ReadAs::optionalInt.orNumber(0)),
        col(&LetterDispatch::registered, "registered", u"registered", ReadAs::optionalText.orText(u"none")),
        col(&LetterDispatch::costCents, "cost_cents", u"cost_cents", ReadAs::optionalInt.orNumber(0)),
        col(&LetterDispatch::priceCents, "price_cents", u"price_cents", ReadAs::optionalInt.orNumber(0)),
        col(&LetterDispatch::status, "status", u"status", ReadAs::optionalText.orText(u"queued")),
        col(&LetterDispatch::providerJobId, "provider_job_id", u"provider_job_id", ReadAs::optionalText),
        col(&LetterDispatch::providerMode, "provider_mode", u"provider_mode", ReadAs::optionalText.orText(u"live")),
        col(&LetterDispatch::errorMessage, "error_message", u"error_message", ReadAs::optionalText),
        col(&LetterDispatch::billedPeriod, "billed_period", u"billed_period", ReadAs::optionalText),
        col(&LetterDispatch::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

// Takes no clock because no column falls back to the current time: a missing created_at becomes
// the epoch, which keeps such rows recognisable and the result repeatable.
LetterDispatch LetterDispatch::fromJson(const Row& row)
{
    return tableOf<LetterDispatch>().fromJson(row);
}

Row LetterDispatch::toJson() const
{
    return tableOf<LetterDispatch>().toJson(*this);
}
