#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/table_mapping.h"
#include "app/data/database/skarn/change_listener.h"
#include "app/data/database/skarn/insertion_adapter.h"
#include "app/data/database/skarn/query_adapter.h"
#include "app/data/database/skarn/sqlite_connection.h"
#include "app/data/entities/sync_state.h"

// Table "sync_state" (local only): when each table was last synchronised.
class SyncStateDao {
public:
    SyncStateDao(const std::shared_ptr<SqliteConnection>& database,
                 const std::shared_ptr<ChangeListener>& changeListener);

    QCoro::Task<void> insertOrUpdate(SyncState state);
    // The newest row (highest id) for the table, absent when there is none.
    QCoro::Task<std::optional<SyncState>> getByTableName(QString tableName);
    QCoro::Task<void> deleteByTableName(QString tableName);
    QCoro::Task<void> deleteAll();
    // In one transaction: the table's rows deleted, then `state` inserted, so exactly that row remains
    // for the name; rolled back as a whole when a step fails.
    QCoro::Task<void> replaceForTable(QString tableName, SyncState state);

    static const TableMapping<SyncState>& mapping();

private:
    std::shared_ptr<SqliteConnection> database_;
    QueryAdapter queryAdapter_;
    InsertionAdapter<SyncState> insertionAdapter_;
};
