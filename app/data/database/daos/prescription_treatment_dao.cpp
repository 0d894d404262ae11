#include "app/data/database/daos/prescription_treatment_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM prescription_treatment"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM prescription_treatment"_s,
        .deleteById = u"DELETE FROM prescription_treatment WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM prescription_treatment WHERE id IN ("_s,
        .deleteByFirstId = u"DELETE FROM prescription_treatment WHERE prescription_id = ?1"_s,
        .deleteByPair = u"DELETE FROM prescription_treatment WHERE prescription_id = ?1 AND treatment_id = ?2"_s,
    };
}

} // namespace

const TableMapping<PrescriptionTreatment>& PrescriptionTreatmentDao::mapping()
{
    static const TableMapping<PrescriptionTreatment> instance = tableMapping(tableOf<PrescriptionTreatment>());
    return instance;
}

PrescriptionTreatmentDao::PrescriptionTreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                                                   const std::shared_ptr<ChangeListener>& changeListener)
    : AssociationDao(database, changeListener, mapping(), statements())
{
}

PrescriptionTreatmentDao::~PrescriptionTreatmentDao() = default;

LUMRIK_DAO_INSTANTIATE(Association, PrescriptionTreatment);
