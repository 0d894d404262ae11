#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>

#include "app/data/database/skarn/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

// One open SQLite (SQLCipher) connection: runs single statements with bound values on prepared statements
// it keeps for reuse, and transactions. Everything here is synchronous and on the calling thread; nothing
// here announces changes (that is the adapters' job).
//
// Errors: a statement that does not parse (or holds more than one statement) throws SqlParseException and
// does not run; every other failure of SQLite throws SqliteException with SQLite's message.
class SqliteConnection {
public:
    using StatementTrace = std::function<void(const QString& sql, const SqlArgs& args)>;

    // Opens the file at `path` read-write, creating it when missing; ":memory:" opens a private in-memory
    // database. Throws SqliteException when the file cannot be opened.
    static std::shared_ptr<SqliteConnection> open(const QString& path);

    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    const QString& path() const { return path_; }

    using RowVisitor = std::function<void(const SqlRow& row)>;

    // The result rows.
    std::vector<SqlRow> select(const QString& sql, const SqlArgs& args = {});
    // Each result row in turn, without keeping them (the row is only valid during the call).
    void selectEach(const QString& sql, const SqlArgs& args, const RowVisitor& visit);
    // As selectEach, but the rows hold only the result's first column named `column` (nothing when there is
    // none): a caller that needs one value per row does not pay for reading all the others.
    void selectColumnEach(const QString& sql, const SqlArgs& args, const QString& column, const RowVisitor& visit);
    // The row id of the inserted row, 0 when the statement inserted nothing.
    qint64 insert(const QString& sql, const SqlArgs& args = {});
    // The number of rows changed (UPDATE) or deleted (DELETE).
    qint64 update(const QString& sql, const SqlArgs& args = {});
    // Runs the statement and drops whatever it returns (DDL, pragmas, writes without result).
    void execute(const QString& sql, const SqlArgs& args = {});

    // Runs one statement once per entry of `rows`, prepared once, without collecting results.
    template<class Fill>
    void executeEach(const QString& sql, std::size_t count, Fill&& fill);

    // Prepares the statement without running it (kept for the next run): throws what running it would
    // throw before it starts.
    void validate(const QString& sql);

    // Runs `body` in one transaction (a savepoint inside an open one): committed when it returns, rolled
    // back when it throws, and the exception passed on.
    void transaction(const std::function<void()>& body);
    bool isInTransaction() const;

    // SQLite's user version of the file (the schema version).
    int userVersion();
    void setUserVersion(int version);

    // Called with the text and arguments of every statement before it runs (tests compare exact texts).
    void setStatementTrace(StatementTrace trace) { trace_ = std::move(trace); }

    sqlite3* handle() const { return db_; }

private:
    // A prepared statement taken from the cache for one run; goes back (reset) when it ends.
    class Lease {
    public:
        Lease(SqliteConnection& owner, QString sql, sqlite3_stmt* statement)
            : owner_(&owner), sql_(std::move(sql)), statement_(statement)
        {
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        sqlite3_stmt* get() const { return statement_; }
        const QString& sql() const { return sql_; }

    private:
        SqliteConnection* owner_;
        QString sql_;
        sqlite3_stmt* statement_;
    };

    SqliteConnection(sqlite3* db, QString path);

    Lease lease(const QString& sql);
    void giveBack(const QString& sql, sqlite3_stmt* statement);
    void bind(const Lease& statement, const SqlArgs& args);
    // Steps to the end; rows go to `visit` when given, else are dropped. With `onlyColumn` the rows hold
    // just that column.
    void runToEnd(const Lease& statement, const RowVisitor* visit, const QString* onlyColumn = nullptr);
    void runWithArgs(const QString& sql, const SqlArgs& args, const RowVisitor* visit,
                     const QString* onlyColumn = nullptr);
    [[noreturn]] void fail(int code, const QString& sql) const;

    sqlite3* db_;
    QString path_;
    QHash<QString, sqlite3_stmt*> cache_;
    StatementTrace trace_;
    int savepointDepth_ = 0;
};

template<class Fill>
void SqliteConnection::executeEach(const QString& sql, std::size_t count, Fill&& fill)
{
    const Lease statement = lease(sql);
    SqlArgs args;
    for (std::size_t i = 0; i < count; ++i) {
        args.clear();
        fill(i, args);
        if (trace_)
            trace_(sql, args);
        bind(statement, args);
        runToEnd(statement, nullptr);
    }
}
