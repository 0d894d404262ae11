#pragma once

// The key and configure hook of the benchmarks' encrypted local files.

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/crypto/database_key_service.h"
#include "app/data/database/skarn/sqlite_connection.h"

namespace bench {

inline const QString kDatabaseKey = QStringLiteral("8f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");

// The configure hook of the benchmarks' encrypted files.
inline QCoro::Task<void> applyKey(SqliteConnection& connection)
{
    connection.execute(DatabaseKeyService::pragmaKeyStatement(kDatabaseKey));
    co_return;
}

} // namespace bench
