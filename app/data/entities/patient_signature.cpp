#include "app/data/entities/patient_signature.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("patient_signature");

std::optional<Row> proposedDataOf(const Row& row)
{
    const auto it = row.find("proposed_data");
    if (it == row.end() || it->is_null())
        return std::nullopt;
    if (it->is_object())
        return *it;
    if (!it->is_string())
        return std::nullopt;
    const Row decoded = Row::parse(it->get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
    if (decoded.is_null())
        return std::nullopt;
    if (decoded.is_discarded() || !decoded.is_object())
        throw RowReadError(QStringLiteral("proposed_data"), QStringLiteral("expected the JSON text of a map"));
    return decoded;
}

} // namespace

PatientSignature PatientSignature::fromJson(const Row& encryptedRow, const Clock& clock)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    const DateTime now = DateTime::now(clock);
    PatientSignature s;
    s.id = rd::lenientInt(row, "id").get();
    // Integer or integer text, nothing else: the lenient rule made mandatory.
    s.officeId = rd::lenientInt(row, "office_id").required();
    s.patientId = rd::lenientInt(row, "patient_id").required();
    s.documentType = rd::anyText(row, "document_type").orDefault(QString());
    s.documentVersion = rd::anyText(row, "document_version").orDefault(QStringLiteral("1.0"));
    s.storagePath = rd::anyText(row, "storage_path").orDefault(QString());
    s.documentPdfPath = rd::anyText(row, "document_pdf_path").get();
    s.proposedData = proposedDataOf(row);
    s.reviewStatus = rd::anyText(row, "review_status").get();
    s.signedAt = rd::lenientTimestamp(row, "signed_at").orDefaultAlsoWhenUnparsable(now);
    s.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(now);
    s.deleted = rd::flagWithDefault(row, "deleted", false);
    return s;
}

Row PatientSignature::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["patient_id"] = wr::asIs(patientId);
    row["document_type"] = wr::asIs(documentType);
    row["document_version"] = wr::asIs(documentVersion);
    row["storage_path"] = wr::asIs(storagePath);
    row["document_pdf_path"] = wr::asIs(documentPdfPath);
    if (proposedData)
        row["proposed_data"] = *proposedData;
    if (reviewStatus)
        row["review_status"] = wr::asIs(*reviewStatus);
    row["signed_at"] = wr::utcTimestamp(signedAt);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}

PatientSignature PatientSignature::copyWith(const std::optional<QString>& newReviewStatus) const
{
    PatientSignature s = *this;
    s.reviewStatus = newReviewStatus;
    return s;
}

PatientSignature PatientSignature::anamneseRecord(qint64 officeId, qint64 patientId, Row answers, const DateTime& now)
{
    PatientSignature record;
    record.officeId = officeId;
    record.patientId = patientId;
    record.documentType = QStringLiteral("anamnese");
    record.documentVersion = QStringLiteral("1.0");
    record.proposedData = std::move(answers);
    record.reviewStatus = QStringLiteral("new");
    record.signedAt = now;
    record.createdAt = now;
    return record;
}
