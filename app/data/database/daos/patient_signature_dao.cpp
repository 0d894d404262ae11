/*
 * Supplies EntityDao with the SQL and row mapping for patient signatures and adds three streams
 * for one patient: one of all live rows and two narrowed to pending rows of a single document
 * type. Rows count as live when deleted is NULL or 0.
 */
#include "app/data/database/daos/patient_signature_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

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
    static const TableMapping<PatientSignature> instance = tableMapping(tableOf<PatientSignature>());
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
    // No document type or review status is tested, so rows from both pending streams appear here
    // too, and since there is no ORDER BY their order is not fixed.
    return queryAdapter_.queryListStream(
        u"SELECT * FROM patient_signature WHERE patient_id = ?1 AND deleted IS NOT TRUE"_s, mapping_.read,
        mapping_.table, {patientId});
}

Stream<std::vector<PatientSignature>> PatientSignatureDao::observePendingProposals(qint64 patientId)
{
    // The second literal takes its prefix and suffix from the first, so the two form one UTF-16
    // string; the space after the last AND keeps it apart from review_status. A row whose
    // review_status is NULL does not match.
    return queryAdapter_.queryListStream(
        u"SELECT * FROM patient_signature WHERE patient_id = ?1 AND document_type = 'questionnaire' AND "
        "review_status = 'pending' AND deleted IS NOT TRUE"_s,
        mapping_.read, mapping_.table, {patientId});
}

Stream<std::vector<PatientSignature>> PatientSignatureDao::observePendingComplaintProposals(qint64 patientId)
{
    // Differs from observePendingProposals only in document_type, so a row can appear in one of
    // the two streams but not in both.
    return queryAdapter_.queryListStream(
        u"SELECT * FROM patient_signature WHERE patient_id = ?1 AND document_type = 'complaint_proposal' AND "
        "review_status = 'pending' AND deleted IS NOT TRUE"_s,
        mapping_.read, mapping_.table, {patientId});
}

LUMRIK_DAO_INSTANTIATE(Entity, PatientSignature);
