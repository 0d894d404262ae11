#include "app/data/database/daos/therapist_working_hours_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM therapist_working_hours"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM therapist_working_hours"_s,
        .deleteById = u"DELETE FROM therapist_working_hours WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM therapist_working_hours WHERE id IN ("_s,
        .byParentId = u"SELECT * FROM therapist_working_hours WHERE therapist_id = ?1 ORDER BY weekday, start_time ASC"_s,
    };
}

} // namespace

const TableMapping<TherapistWorkingHour>& TherapistWorkingHoursDao::mapping()
{
    static const TableMapping<TherapistWorkingHour> instance = tableMapping(tableOf<TherapistWorkingHour>());
    return instance;
}

TherapistWorkingHoursDao::TherapistWorkingHoursDao(const std::shared_ptr<SqliteConnection>& database,
                                                   const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

TherapistWorkingHoursDao::~TherapistWorkingHoursDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, TherapistWorkingHour);
