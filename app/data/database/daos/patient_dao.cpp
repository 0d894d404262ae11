/*
 * Supplies EntityDao with the SQL and row mapping for patients and adds a lookup by several ids.
 * Reads of live patients test deleted = 0, so a row with NULL there is left out as well.
 */
#include "app/data/database/daos/patient_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM patient WHERE deleted = 0"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM patient"_s,
        .observeById = u"SELECT * FROM patient WHERE id = ?1 AND deleted = 0"_s,
        .deleteById = u"DELETE FROM patient WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM patient WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Patient>& PatientDao::mapping()
{
    static const TableMapping<Patient> instance = tableMapping(tableOf<Patient>());
    return instance;
}

PatientDao::PatientDao(const std::shared_ptr<SqliteConnection>& database,
                       const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

PatientDao::~PatientDao() = default;

QCoro::Task<std::vector<Patient>> PatientDao::getByIds(std::vector<qint64> ids)
{
    // Three ids give "IN (?1,?2,?3)", with idArgs supplying the values; an empty list gives "IN
    // ()", which SQLite accepts and which matches no row. A repeated id yields its row once, and
    // without ORDER BY the result need not follow the order of ids.
    co_return queryAdapter_.queryListSync(u"SELECT * FROM patient WHERE id IN ("_s + numberedPlaceholders(ids.size()) +
                                              u") AND deleted = 0"_s,
                                          mapping_.read, idArgs(ids));
}

LUMRIK_DAO_INSTANTIATE(Entity, Patient);
