/*
 * Stores and looks up synchronisation state by table name, using its own query and insertion
 * adapters instead of a common base class. Several rows may exist for one name: reads take the
 * newest, and replaceForTable reduces them to one.
 */
#include "app/data/database/daos/sync_state_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

const QString kDeleteByTableName = u"DELETE FROM sync_state WHERE table_name = ?1"_s;

} // namespace

const TableMapping<SyncState>& SyncStateDao::mapping()
{
    static const TableMapping<SyncState> instance = tableMapping(tableOf<SyncState>());
    return instance;
}

SyncStateDao::SyncStateDao(const std::shared_ptr<SqliteConnection>& database,
                           const std::shared_ptr<ChangeListener>& changeListener)
    : database_(database), queryAdapter_(database, changeListener),
      insertionAdapter_(database, mapping().table, mapping().columns, mapping().write, changeListener)
{
}

QCoro::Task<void> SyncStateDao::insertOrUpdate(SyncState state)
{
    // Older rows for the same table name are not removed first; replaceForTable does that.
    insertionAdapter_.insertSync(state);
    co_return;
}

QCoro::Task<std::optional<SyncState>> SyncStateDao::getByTableName(QString tableName)
{
    // With rows of id 4 and 9 for the same name, the one with id 9 is returned.
    co_return queryAdapter_.querySync(u"SELECT * FROM sync_state WHERE table_name = ?1 ORDER BY id DESC LIMIT 1"_s,
                                      mapping().read, {tableName});
}

QCoro::Task<void> SyncStateDao::deleteByTableName(QString tableName)
{
    queryAdapter_.queryNoReturnSync(kDeleteByTableName, {tableName});
    co_return;
}

QCoro::Task<void> SyncStateDao::deleteAll()
{
    queryAdapter_.queryNoReturnSync(u"DELETE FROM sync_state"_s);
    co_return;
}

QCoro::Task<void> SyncStateDao::replaceForTable(QString tableName, SyncState state)
{
    // Inside an open transaction the steps join it (as a savepoint).
    database_->transaction([&] {
        // The delete has to come first: it matches by name, so after the insert it would remove
        // the new row too.
        queryAdapter_.queryNoReturnSync(kDeleteByTableName, {tableName});
        insertionAdapter_.insertSync(state);
    });
    co_return;
}
