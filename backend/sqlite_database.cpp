/*
 * Wraps one SQLite connection and lends out prepared statements from a cache keyed by SQL text. A
 * query call finds or compiles the statement and hands back a short-lived SqliteQuery, which
 * binds, steps and reads columns, then resets the statement for its next use. The two share a use
 * count per cached statement, so trimming the cache spares those in use. Failures from binding,
 * stepping, preparing and exec meet in fail(), which throws SqliteError with SQLite's own message.
 * Two live queries with the same text would share one statement, so end the first before starting
 * the second.
 */
#include "backend/sqlite_database.h"

#include <sqlite3.h>

namespace {
// Statement texts vary with the number of ids in a list; past this many cached ones, unused ones go.
constexpr std::size_t maxCachedStatements = 256;
} // namespace

SqliteQuery::SqliteQuery(SqliteDatabase& database, sqlite3_stmt* statement, int* users)
    : database_(&database), statement_(statement), users_(users)
{
    ++*users_;
}

// The source is left with null pointers, so its destructor skips the reset and the use is counted
// down once, by the new owner.
SqliteQuery::SqliteQuery(SqliteQuery&& other) noexcept
    : database_(other.database_), statement_(std::exchange(other.statement_, nullptr)),
      users_(std::exchange(other.users_, nullptr))
{
}

SqliteQuery::~SqliteQuery()
{
    // Without the reset a half-read SELECT would stay open, and without clearing, the next use of
    // the cached text could run with old bound values.
    if (statement_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        --*users_;
    }
}

void SqliteQuery::bind(int index, const SqlValue& value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        rc = sqlite3_bind_null(statement_, index);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(statement_, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(statement_, index, *real);
    } else if (const auto* text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes now; utf8 is gone at the end of this
        // branch, before the statement is stepped.
        rc = sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else if (const auto* blob = std::get_if<QByteArray>(&value)) {
        rc = sqlite3_bind_blob(statement_, index, blob->constData(), int(blob->size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        database_->fail(rc);
}

void SqliteQuery::bindUtf8(int index, std::string_view text)
{
    const int rc = sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        database_->fail(rc);
}

bool SqliteQuery::next()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    database_->fail(rc);
}

void SqliteQuery::run()
{
    while (next()) {
    }
}

int SqliteQuery::columnCount() const
{
    return sqlite3_column_count(statement_);
}

bool SqliteQuery::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteQuery::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double SqliteQuery::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

QString SqliteQuery::text(int column) const
{
    // The text is fetched before its size: sqlite3_column_text may convert the value, and the byte
    // count must be that of the converted text.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? QString::fromUtf8(data, size) : QString();
}

// The view points into SQLite's own buffer and ends with the next step or reset, so copy it if it
// must live longer.
std::string_view SqliteQuery::utf8(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string_view(data, std::size_t(size)) : std::string_view();
}

SqliteDatabase::SqliteDatabase(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle that holds the message. It is read before
        // the close, and closed here because a throwing constructor gets no destructor call.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(rc, "cannot open the backend database: " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDatabase::~SqliteDatabase()
{
    // Statements go before the connection: sqlite3_close refuses to close while one is still
    // unfinalized.
    for (auto& [sql, cached] : statements_)
        sqlite3_finalize(cached.statement);
    sqlite3_close(db_);
}

void SqliteDatabase::exec(const QString& sql)
{
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

SqliteQuery SqliteDatabase::query(const QString& sql)
{
    return query(sql.toStdString());
}

SqliteQuery SqliteDatabase::query(const std::string& sql)
{
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        if (statements_.size() >= maxCachedStatements)
            trimCache();
        Cached cached;
        // Compiles the first statement of the text only, since no tail pointer is taken; a script
        // of several belongs in exec().
        const int rc = sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &cached.statement, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        found = statements_.emplace(sql, std::move(cached)).first;
    }
    return SqliteQuery(*this, found->second.statement, found->second.users.get());
}

void SqliteDatabase::trimCache()
{
    // Erases the idle statements and keeps those with a live query, so the cache can stay above
    // its limit while many are in use.
    for (auto it = statements_.begin(); it != statements_.end();) {
        if (*it->second.users == 0) {
            sqlite3_finalize(it->second.statement);
            it = statements_.erase(it);
        } else {
            ++it;
        }
    }
}

std::int64_t SqliteDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

void SqliteDatabase::begin()
{
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up here and not
    // halfway through the work.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    inTransaction_ = true;
}

void SqliteDatabase::commit()
{
    exec(QStringLiteral("COMMIT"));
    inTransaction_ = false;
}

void SqliteDatabase::rollback()
{
    // The result is ignored because SQLite may have rolled back by itself after an error, which
    // makes this ROLLBACK fail harmlessly.
    inTransaction_ = false;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDatabase::fail(int code) const
{
    throw SqliteError(code, sqlite3_errmsg(db_));
}
