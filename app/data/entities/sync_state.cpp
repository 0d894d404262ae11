#include "app/data/entities/sync_state.h"

#include "app/data/entities/row_rules.h"

Row SyncState::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["table_name"] = wr::asIs(tableName);
    row["last_sync_at"] = wr::asIs(lastSyncAt);
    return row;
}
