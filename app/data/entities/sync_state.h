#pragma once

#include <optional>

#include <QString>

#include "platform/values/row.h"

// The local bookkeeping row of table "sync_state": when a table was last synchronised. Never sent to the
// backend, so there is no fromJson (the data-access object maps local rows itself).
struct SyncState {
    std::optional<qint64> id;
    QString tableName;
    QString lastSyncAt; // "YYYY-MM-DDTHH:mm:ss.sssZ"

    Row toJson() const;
};
