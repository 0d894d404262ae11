/*
 * Holds the connection and change listener that data-access objects share. setDatabase must come
 * first: database() and setStatementTrace throw until a connection is set.
 */
#include "app/data/database/skarn/skarn_database.h"

#include <utility>

#include "app/data/database/skarn/late_initialization_error.h"

SkarnDatabase::SkarnDatabase(std::shared_ptr<ChangeListener> changeListener)
    : changeListener_(changeListener ? std::move(changeListener) : makeChangeListener())
{
}

const std::shared_ptr<SqliteConnection>& SkarnDatabase::database() const
{
    if (!database_)
        throw LateInitializationError::notInitialized(QStringLiteral("database"));
    return database_;
}

void SkarnDatabase::setDatabase(std::shared_ptr<SqliteConnection> database)
{
    // Checked before storing, so a refused second call leaves the first connection in place.
    if (database_)
        throw LateInitializationError::alreadyInitialized(QStringLiteral("database"));
    database_ = std::move(database);
}

void SkarnDatabase::setStatementTrace(SqliteConnection::StatementTrace trace)
{
    database()->setStatementTrace(std::move(trace));
}
