#include "app/data/database/daos/patient_signature_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

PatientSignature readRow(const SqlRow& row)
{
    PatientSignature e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.patientId = column::integer(row, u"patient_id"_s);
    e.documentType = column::text(row, u"document_type"_s);
    e.documentVersion = column::text(row, u"document_version"_s);
    e.storagePath = column::text(row, u"storage_path"_s);
    e.documentPdfPath = column::optionalText(row, u"document_pdf_path"_s);
    e.proposedData = column::optionalJsonMap(row, u"proposed_data"_s);
    e.reviewStatus = column::optionalText(row, u"review_status"_s);
    e.signedAt = column::instant(row, u"signed_at"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const PatientSignature& e, SqlArgs& values)
{
    values.reserve(12);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.patientId));
    values.push_back(column::of(e.documentType));
    values.push_back(column::of(e.documentVersion));
    values.push_back(column::of(e.storagePath));
    values.push_back(column::of(e.documentPdfPath));
    values.push_back(column::of(e.proposedData));
    values.push_back(column::of(e.reviewStatus));
    values.push_back(column::of(e.signedAt));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM patient_signature WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM patient_signature"_s,
        .observeById = u"SELECT * FROM patient_signature WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM patient_signature WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM patient_signature WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<PatientSignature>& PatientSignatureDao::mapping()
{
    static const TableMapping<PatientSignature> instance{
        u"patient_signature"_s,
        {u"id"_s, u"office_id"_s, u"patient_id"_s, u"document_type"_s, u"document_version"_s, u"storage_path"_s,
         u"document_pdf_path"_s, u"proposed_data"_s, u"review_status"_s, u"signed_at"_s, u"created_at"_s,
         u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

PatientSignatureDao::PatientSignatureDao(const std::shared_ptr<SqliteConnection>& database,
                                         const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

PatientSignatureDao::~PatientSignatureDao() = default;

Stream<std::vector<PatientSignature>> PatientSignatureDao::observeByPatient(qint64 patientId)
{
    return queryAdapter_.queryListStream(
        u"SELECT * FROM patient_signature WHERE patient_id = ?1 AND deleted IS NOT TRUE"_s, mapping_.read,
        mapping_.table, {patientId});
}

Stream<std::vector<PatientSignature>> PatientSignatureDao::observePendingProposals(qint64 patientId)
{
    return queryAdapter_.queryListStream(
        u"SELECT * FROM patient_signature WHERE patient_id = ?1 AND document_type = 'questionnaire' AND "
        "review_status = 'pending' AND deleted IS NOT TRUE"_s,
        mapping_.read, mapping_.table, {patientId});
}

Stream<std::vector<PatientSignature>> PatientSignatureDao::observePendingComplaintProposals(qint64 patientId)
{
    return queryAdapter_.queryListStream(
        u"SELECT * FROM patient_signature WHERE patient_id = ?1 AND document_type = 'complaint_proposal' AND "
        "review_status = 'pending' AND deleted IS NOT TRUE"_s,
        mapping_.read, mapping_.table, {patientId});
}

LUMRIK_DAO_INSTANTIATE(Entity, PatientSignature);
