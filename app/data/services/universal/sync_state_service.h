#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/values/date_time.h"

// When each synchronised table (and each orchestrator marker such as "__global__") was last loaded. Keys
// are table names. None of the operations throws: failures are logged and read as "no state".
class SyncStateService {
public:
    virtual ~SyncStateService() = default;

    // The stored time as a UTC value; nothing without a row or for a text that does not parse.
    virtual QCoro::Task<std::optional<DateTime>> getLastSync(QString tableName) = 0;
    // Stores the time as UTC ISO-8601 text, replacing the key's earlier row in one transaction.
    virtual QCoro::Task<void> setLastSync(QString tableName, DateTime time) = 0;
    // Forgets every key: the next load of every table is a full one.
    virtual QCoro::Task<void> clear() = 0;
    virtual QCoro::Task<void> clearForTable(QString tableName) = 0;
};
