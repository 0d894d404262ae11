#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "app/data/database/skarn/change_listener.h"
#include "app/data/database/skarn/sqlite_connection.h"

// Base of the database class: the open connection and the change listener, both assigned once, which
// every data-access object receives.
class SkarnDatabase {
public:
    virtual ~SkarnDatabase() = default;
    SkarnDatabase(const SkarnDatabase&) = delete;
    SkarnDatabase& operator=(const SkarnDatabase&) = delete;

    // LateInitializationError before it is set.
    const std::shared_ptr<SqliteConnection>& database() const;
    // LateInitializationError the second time.
    void setDatabase(std::shared_ptr<SqliteConnection> database);
    bool hasDatabase() const { return static_cast<bool>(database_); }

    const std::shared_ptr<ChangeListener>& changeListener() const { return changeListener_; }

    // Every statement's text and arguments before it runs, for tests; an empty function ends the trace.
    void setStatementTrace(SqliteConnection::StatementTrace trace);

protected:
    // A new change listener unless one is given.
    explicit SkarnDatabase(std::shared_ptr<ChangeListener> changeListener = nullptr);

private:
    std::shared_ptr<SqliteConnection> database_;
    std::shared_ptr<ChangeListener> changeListener_;
};
