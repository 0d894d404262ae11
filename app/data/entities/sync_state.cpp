#include "app/data/entities/sync_state.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

// Only the local table holds these rows; the reading rules say how toJson's row reads back.
template<>
const TableSpec<SyncState>& tableOf<SyncState>()
{
    static const TableSpec<SyncState> description{QStringLiteral("sync_state"), {
        col(&SyncState::id, "id", u"id", ReadAs::optionalInt),
        col(&SyncState::tableName, "table_name", u"table_name", ReadAs::strictText),
        col(&SyncState::lastSyncAt, "last_sync_at", u"last_sync_at", ReadAs::strictText),
    }};
    return description;
}

Row SyncState::toJson() const
{
    return tableOf<SyncState>().toJson(*this);
}
