/*
 * Supplies EntityDao with the SQL and row mapping for prescriptions, without queries of its own.
 * Reads of live rows require deleted = 0, while the deletes remove rows physically rather than
 * setting that flag.
 */
#include "app/data/database/daos/prescription_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM prescription WHERE deleted = 0"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM prescription"_s,
        .observeById = u"SELECT * FROM prescription WHERE id = ?1 AND deleted = 0"_s,
        .deleteById = u"DELETE FROM prescription WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM prescription WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Prescription>& PrescriptionDao::mapping()
{
    // Built on the first call and then shared, so the constructor can use it whatever the order in
    // which other static objects are initialised.
    static const TableMapping<Prescription> instance = tableMapping(tableOf<Prescription>());
    return instance;
}

PrescriptionDao::PrescriptionDao(const std::shared_ptr<SqliteConnection>& database,
                                 const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

PrescriptionDao::~PrescriptionDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, Prescription);
