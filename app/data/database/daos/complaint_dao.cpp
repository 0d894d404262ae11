/*
 * Gives EntityDao the mapping and SQL texts for complaints, newest first, and adds a live list for
 * one patient.
 */
#include "app/data/database/daos/complaint_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

// Rows pass the filter only with deleted exactly 0; a NULL there hides the row from getAll and
// observeById, while observeAllIncludingDeleted still returns it.
DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM pain_areas WHERE deleted = 0 ORDER BY created_at DESC"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM pain_areas ORDER BY created_at DESC"_s,
        .observeById = u"SELECT * FROM pain_areas WHERE id = ?1 AND deleted = 0"_s,
        .deleteById = u"DELETE FROM pain_areas WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM pain_areas WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Complaint>& ComplaintDao::mapping()
{
    static const TableMapping<Complaint> instance = tableMapping(tableOf<Complaint>());
    return instance;
}

ComplaintDao::ComplaintDao(const std::shared_ptr<SqliteConnection>& database,
                           const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

ComplaintDao::~ComplaintDao() = default;

// Uses the same filter and order as getAll, narrowed to one patient, so a row appears here under
// the same conditions as in the full list. The table name tells the stream which table to watch.
Stream<std::vector<Complaint>> ComplaintDao::observeByPatientId(qint64 patientId)
{
    return queryAdapter_.queryListStream(
        u"SELECT * FROM pain_areas WHERE patient_id = ?1 AND deleted = 0 ORDER BY created_at DESC"_s, mapping_.read,
        mapping_.table, {patientId});
}

LUMRIK_DAO_INSTANTIATE(Entity, Complaint);
