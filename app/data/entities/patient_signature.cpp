/*
 * Reads and writes signature records through one encrypted table description and builds new
 * anamnesis records in memory. While a row is read, the table calls proposedDataOf for the one
 * column whose form varies; the other columns use the shared rules. The clock given to fromJson
 * stands in for a missing or unparsable signing or creation time.
 */
#include "app/data/entities/patient_signature.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/table_spec.h"

namespace {

// A rule of this table's own: a map, or a text holding one (JSON null gives none; another kind of value
// none); a text that holds anything else fails.
std::optional<Row> proposedDataOf(const Row& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return std::nullopt;
    if (it->is_object())
        return *it;
    // Judges the kind of the raw value: a real JSON list ends here as no data, whereas the text
    // "[1]" goes on to be parsed and throws below.
    if (!it->is_string())
        return std::nullopt;
    const Row decoded = Row::parse(it->get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
    // Has to come before the map check, which would otherwise throw for the text "null". A
    // discarded parse result is not null, so broken JSON still reaches the throw.
    if (decoded.is_null())
        return std::nullopt;
    if (decoded.is_discarded() || !decoded.is_object())
        throw RowReadError(QString::fromLatin1(key), QStringLiteral("expected the JSON text of a map"));
    return decoded;
}

} // namespace

template<>
const TableSpec<PatientSignature>& tableOf<PatientSignature>()
{
    // Integer or integer text, nothing else, for the ids: the lenient rule made mandatory.
    static const TableSpec<PatientSignature> description{QStringLiteral("patient_signature"), {
        col(&PatientSignature::id, "id", u"id", ReadAs::lenientInt),
        col(&PatientSignature::officeId, "office_id", u"office_id", ReadAs::lenientInt.required()),
        col(&PatientSignature::patientId, "patient_id", u"patient_id", ReadAs::lenientInt.required()),
        col(&PatientSignature::documentType, "document_type", u"document_type", ReadAs::anyText.orEmpty()),
        col(&PatientSignature::documentVersion, "document_version", u"document_version", ReadAs::anyText.orText(u"1.0")),
        col(&PatientSignature::storagePath, "storage_path", u"storage_path", ReadAs::anyText.orEmpty()),
        col(&PatientSignature::documentPdfPath, "document_pdf_path", u"document_pdf_path", ReadAs::anyText),
        col(&PatientSignature::proposedData, "proposed_data", u"proposed_data", ReadAs::own(proposedDataOf), WriteAs::onlyWhenSet),
        col(&PatientSignature::reviewStatus, "review_status", u"review_status", ReadAs::anyText, WriteAs::onlyWhenSet),
        col(&PatientSignature::signedAt, "signed_at", u"signed_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&PatientSignature::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&PatientSignature::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

PatientSignature PatientSignature::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<PatientSignature>().fromJson(row, clock);
}

Row PatientSignature::toJson() const
{
    return tableOf<PatientSignature>().toJson(*this);
}

// Replaces the status in every case: passing no value clears it, unlike the keep-on-null changes
// of PatientImage.
PatientSignature PatientSignature::copyWith(const std::optional<QString>& newReviewStatus) const
{
    PatientSignature s = *this;
    s.reviewStatus = newReviewStatus;
    return s;
}

// The answers should be a map, since proposedDataOf accepts nothing else when the record is read
// back; their kind isn't checked here. They are taken by value and moved on, so a caller can hand
// over a large map without a copy.
PatientSignature PatientSignature::anamneseRecord(qint64 officeId, qint64 patientId, Row answers, const DateTime& now)
{
    // Fields not set below keep the defaults of the struct.
    PatientSignature record;
    record.officeId = officeId;
    record.patientId = patientId;
    record.documentType = QStringLiteral("anamnese");
    record.documentVersion = QStringLiteral("1.0");
    record.proposedData = std::move(answers);
    record.reviewStatus = QStringLiteral("new");
    // Both times come from the same argument, so a new record is signed and created at the same
    // instant.
    record.signedAt = now;
    record.createdAt = now;
    return record;
}
