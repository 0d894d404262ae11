/*
 * Gives the office table its data access. The common operations come from EntityDao, and further
 * methods read, watch, store and remove practice rows. The one-time reads and the streams use the
 * same SQL and row reader, so they agree on which row they pick.
 */
#include "app/data/database/daos/office_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    // No statement filters on a deleted flag, so getAll and observeAllIncludingDeleted return the
    // same rows.
    return {
        .getAll = u"SELECT * FROM office"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM office"_s,
        .observeById = u"SELECT * FROM office WHERE id = ?1"_s,
        .deleteById = u"DELETE FROM office WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM office WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Office>& OfficeDao::mapping()
{
    static const TableMapping<Office> instance = tableMapping(tableOf<Office>());
    return instance;
}

OfficeDao::OfficeDao(const std::shared_ptr<SqliteConnection>& database,
                     const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

OfficeDao::~OfficeDao() = default;

QCoro::Task<std::optional<Office>> OfficeDao::getOffice()
{
    co_return queryAdapter_.querySync(u"SELECT * FROM office LIMIT 1"_s, mapping_.read);
}

QCoro::Task<std::optional<Office>> OfficeDao::getOfficeById(qint64 id)
{
    co_return queryAdapter_.querySync(u"SELECT * FROM office WHERE id = ?1 LIMIT 1"_s, mapping_.read, {id});
}

Stream<std::optional<Office>> OfficeDao::watchOffice()
{
    return queryAdapter_.queryStream(u"SELECT * FROM office LIMIT 1"_s, mapping_.read, mapping_.table);
}

Stream<std::optional<Office>> OfficeDao::watchOfficeById(qint64 id)
{
    return queryAdapter_.queryStream(u"SELECT * FROM office WHERE id = ?1 LIMIT 1"_s, mapping_.read, mapping_.table,
                                     {id});
}

QCoro::Task<void> OfficeDao::replaceOffice(Office office)
{
    // Only hands over this one row. Other practices are not removed here; that takes clearOffice()
    // or deleteOtherOffices().
    insertionAdapter_.insertSync(office);
    co_return;
}

QCoro::Task<void> OfficeDao::clearOffice()
{
    queryAdapter_.queryNoReturnSync(u"DELETE FROM office"_s);
    co_return;
}

QCoro::Task<void> OfficeDao::deleteOtherOffices(qint64 id)
{
    // With rows 1, 2 and 3 and id 2, rows 1 and 3 are deleted. If no row has the given id, the
    // table ends up empty, so the row to keep must be stored first.
    queryAdapter_.queryNoReturnSync(u"DELETE FROM office WHERE id != ?1"_s, {id});
    co_return;
}

LUMRIK_DAO_INSTANTIATE(Entity, Office);
