#include "app/data/database/daos/appointment_treatment_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM appointment_treatment"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM appointment_treatment"_s,
        .deleteById = u"DELETE FROM appointment_treatment WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM appointment_treatment WHERE id IN ("_s,
        .deleteByFirstId = u"DELETE FROM appointment_treatment WHERE appointment_id = ?1"_s,
        .deleteByPair = u"DELETE FROM appointment_treatment WHERE appointment_id = ?1 AND treatment_id = ?2"_s,
    };
}

} // namespace

const TableMapping<AppointmentTreatment>& AppointmentTreatmentDao::mapping()
{
    static const TableMapping<AppointmentTreatment> instance = tableMapping(tableOf<AppointmentTreatment>());
    return instance;
}

AppointmentTreatmentDao::AppointmentTreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                                                 const std::shared_ptr<ChangeListener>& changeListener)
    : AssociationDao(database, changeListener, mapping(), statements())
{
}

AppointmentTreatmentDao::~AppointmentTreatmentDao() = default;

LUMRIK_DAO_INSTANTIATE(Association, AppointmentTreatment);
