#include "app/data/database/daos/therapist_shift_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM therapist_shifts"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM therapist_shifts"_s,
        .deleteById = u"DELETE FROM therapist_shifts WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM therapist_shifts WHERE id IN ("_s,
        .byParentId = u"SELECT * FROM therapist_shifts WHERE therapist_id = ?1 ORDER BY date, start_time ASC"_s,
    };
}

} // namespace

const TableMapping<TherapistShift>& TherapistShiftDao::mapping()
{
    static const TableMapping<TherapistShift> instance = tableMapping(tableOf<TherapistShift>());
    return instance;
}

TherapistShiftDao::TherapistShiftDao(const std::shared_ptr<SqliteConnection>& database,
                                     const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

TherapistShiftDao::~TherapistShiftDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, TherapistShift);
