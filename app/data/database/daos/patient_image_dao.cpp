/*
 * Supplies EntityDao with the SQL and row mapping for patient images and adds a one-time read and
 * a stream of one patient's images. Both lists over the whole table and the per-patient query sort
 * by created_at, newest first.
 */
#include "app/data/database/daos/patient_image_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM patient_images WHERE deleted = 0 ORDER BY created_at DESC"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM patient_images ORDER BY created_at DESC"_s,
        .observeById = u"SELECT * FROM patient_images WHERE id = ?1 AND deleted = 0"_s,
        .deleteById = u"DELETE FROM patient_images WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM patient_images WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<PatientImage>& PatientImageDao::mapping()
{
    static const TableMapping<PatientImage> instance = tableMapping(tableOf<PatientImage>());
    return instance;
}

PatientImageDao::PatientImageDao(const std::shared_ptr<SqliteConnection>& database,
                                 const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

PatientImageDao::~PatientImageDao() = default;

namespace {
// Shared by getByPatientId and observeByPatientId so that both return the same rows in the same
// order; a change to the filter here reaches both.
const QString kByPatient =
    u"SELECT * FROM patient_images WHERE patient_id = ?1 AND deleted = 0 ORDER BY created_at DESC"_s;
} // namespace

QCoro::Task<std::vector<PatientImage>> PatientImageDao::getByPatientId(qint64 patientId)
{
    co_return queryAdapter_.queryListSync(kByPatient, mapping_.read, {patientId});
}

Stream<std::vector<PatientImage>> PatientImageDao::observeByPatientId(qint64 patientId)
{
    // Unlike the one-time read, the stream also takes the table name, which ties it to changes in
    // patient_images.
    return queryAdapter_.queryListStream(kByPatient, mapping_.read, mapping_.table, {patientId});
}

LUMRIK_DAO_INSTANTIATE(Entity, PatientImage);
