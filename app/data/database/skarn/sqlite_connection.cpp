/*
 * Runs single SQL statements on one SQLite handle and keeps the prepared statements by their text.
 * A run leases its statement out of the cache, calls the trace, binds the arguments and steps to
 * the end; the lease's destructor puts the statement back, also when an exception leaves the run.
 * Selects pass a visitor for the rows, while writes pass none and read the connection's counters
 * right afterwards. Transactions send their control statements down the same path, so these are
 * cached and traced too.
 */
#include "app/data/database/skarn/sqlite_connection.h"

#include <optional>
#include <utility>

#include <sqlite3.h>

#include "app/data/database/skarn/sql_parse_exception.h"
#include "app/data/database/skarn/sqlite_exception.h"

namespace {

// Prepared statements kept for reuse; beyond this many distinct texts (long id lists make new ones) the
// cache starts over.
constexpr qsizetype kMaxCachedStatements = 200;

// SQLite reports syntax errors with the general error code; these messages tell them from the others
// (unknown tables or columns, which are errors of the database, not of the text).
bool isSyntaxError(const char* message)
{
    const QByteArray text(message);
    // `SELECT * FORM t` gives `near "FORM": syntax error` and matches; `no such table: t` matches
    // none of the three and ends as a SqliteException.
    return text.contains("syntax error") || text.contains("incomplete input") || text.contains("unrecognized token");
}

// Whether the rest after the first statement holds only blanks, comments and semicolons.
bool isBlankTail(const char* tail)
{
    const char* p = tail;
    while (p && *p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v' || *p == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/'))
                ++p;
            // A comment that is not closed leaves `p` on the terminating zero, and the tail counts
            // as blank.
            if (*p)
                p += 2;
        } else {
            // For `SELECT 1; SELECT 2` the tail is ` SELECT 2`: the blank is skipped and the S
            // ends up here.
            return false;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<SqliteConnection> SqliteConnection::open(const QString& path)
{
    sqlite3* db = nullptr;
    const int code =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close. SQLite can fail
        // without giving a handle, and then only the code's general text is left.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
        sqlite3_close_v2(db);
        throw SqliteException(message, code);
    }
    // From here on SQLite returns extended codes, such as 2067 for a violated UNIQUE constraint
    // instead of the plain 19.
    sqlite3_extended_result_codes(db, 1);
    return std::shared_ptr<SqliteConnection>(new SqliteConnection(db, path));
}

// Takes over the handle; the destructor closes it.
SqliteConnection::SqliteConnection(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

SqliteConnection::~SqliteConnection()
{
    // Statements go before the connection: sqlite3_close_v2 keeps a connection alive for as long
    // as one of its statements is not finalized.
    for (sqlite3_stmt* statement : std::as_const(cache_))
        sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

SqliteConnection::Lease::~Lease()
{
    owner_->giveBack(sql_, statement_);
}

SqliteConnection::Lease SqliteConnection::lease(const QString& sql)
{
    // take() removes the entry, so a statement in use is not in the cache. A visitor that runs the
    // same text again gets a statement of its own instead of resetting the one being stepped.
    if (sqlite3_stmt* cached = cache_.take(sql))
        return Lease(*this, sql, cached);

    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // The length includes the terminating zero, which spares SQLite a copy of the text. `tail`
    // points into `utf8`, which therefore has to live until the tail is checked.
    const int code = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()) + 1, SQLITE_PREPARE_PERSISTENT,
                                        &statement, &tail);
    // After an error SQLite leaves `statement` null, so there is nothing to finalize before
    // throwing.
    if (code != SQLITE_OK) {
        if (isSyntaxError(sqlite3_errmsg(db_)))
            throw SqlParseException(sql);
        fail(code, sql);
    }
    if (!statement || !isBlankTail(tail)) {
        // Nothing but blanks, or more than one statement: neither is one statement to run.
        sqlite3_finalize(statement);
        throw SqlParseException(sql);
    }
    return Lease(*this, sql, statement);
}

void SqliteConnection::giveBack(const QString& sql, sqlite3_stmt* statement)
{
    // Ends a run that stopped halfway, for example because the visitor threw. The result is
    // ignored because it only repeats the error of the last step.
    sqlite3_reset(statement);
    // A reset keeps the bindings; clearing them frees the copied texts and blobs while the
    // statement waits in the cache.
    sqlite3_clear_bindings(statement);
    // With 200 entries, running a cached text takes it out first (199) and puts it back without
    // clearing. A new text finds all 200 still there, clears them and is left as the only entry.
    // Leased statements are not in the cache and survive this.
    if (cache_.size() >= kMaxCachedStatements) {
        for (sqlite3_stmt* cached : std::as_const(cache_))
            sqlite3_finalize(cached);
        cache_.clear();
    }
    // The same text may have been prepared twice while one copy was in use; keep one.
    if (sqlite3_stmt* other = cache_.take(sql))
        sqlite3_finalize(other);
    // The take() above has removed any entry with this text; inserting over one would lose its
    // pointer without finalizing it.
    cache_.insert(sql, statement);
}

void SqliteConnection::bind(const Lease& statement, const SqlArgs& args)
{
    sqlite3_stmt* stmt = statement.get();
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(stmt);
    // Placeholders without a value read as NULL, also after an earlier run bound them.
    if (std::size_t(sqlite3_bind_parameter_count(stmt)) > args.size())
        sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Placeholders count from 1. An argument beyond the last placeholder makes the bind call
        // return a range error, which is thrown below.
        const int index = int(i) + 1;
        const SqlValue& value = args[i];
        int code = SQLITE_OK;
        // The cases follow the order of the alternatives in SqlValue; changing that order means
        // changing them too.
        switch (value.index()) {
        case 0:
            code = sqlite3_bind_null(stmt, index);
            break;
        case 1:
            code = sqlite3_bind_int64(stmt, index, std::get<qint64>(value));
            break;
        case 2:
            code = sqlite3_bind_double(stmt, index, std::get<double>(value));
            break;
        case 3: {
            // `utf8` ends with this case, so SQLITE_TRANSIENT makes SQLite take its own copy. A
            // null QString is bound as empty text, not as NULL.
            const QByteArray utf8 = std::get<QString>(value).toUtf8();
            code = sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
            break;
        }
        default: {
            const QByteArray& bytes = std::get<QByteArray>(value);
            code = sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (code != SQLITE_OK)
            fail(code, statement.sql());
    }
}

// The caller has bound the arguments already. A visitor that throws skips the reset at the end,
// which giveBack() then makes up for.
void SqliteConnection::runToEnd(const Lease& statement, const RowVisitor* visit, const QString* onlyColumn)
{
    sqlite3_stmt* stmt = statement.get();
    std::optional<SqlRow> row;
    std::vector<int> sources; // the result columns the row holds, in order
    for (;;) {
        const int code = sqlite3_step(stmt);
        if (code == SQLITE_DONE)
            break;
        if (code != SQLITE_ROW) {
            sqlite3_reset(stmt);
            fail(code, statement.sql());
        }
        // Rows nobody wants are still stepped through, because the statement has to run to its
        // end.
        if (!visit)
            continue;
        // The columns are read after the first step, since a step may prepare a cached statement
        // anew when the schema has changed. An empty result gets here not once and builds nothing.
        if (!row) {
            const int columnCount = sqlite3_column_count(stmt);
            std::vector<QString> names;
            for (int c = 0; c < columnCount; ++c) {
                QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
                // For columns id, id, name and `onlyColumn` id, column 0 is taken, column 1 is
                // skipped because `sources` is filled, and column 2 has another name. The
                // comparison is case-sensitive.
                if (onlyColumn && (name != *onlyColumn || !sources.empty()))
                    continue;
                sources.push_back(c);
                names.push_back(std::move(name));
            }
            row.emplace(std::make_shared<const SqlColumns>(std::move(names)), std::vector<SqlValue>(sources.size()));
        }
        // One row object, refilled for every result row.
        std::vector<SqlValue>& values = row->values_;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const int c = sources[i];
            SqlValue& value = values[i];
            // SQLite types each value, not the column, so the type is asked for every row, and
            // before a read that could convert the value.
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                value = qint64(sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT:
                value = sqlite3_column_double(stmt, c);
                break;
            case SQLITE_TEXT: {
                // The text is fetched before its length, so that the byte count is that of the
                // UTF-8 form. Both are copied out before the next step makes the pointer invalid.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                value = QString::fromUtf8(text, sqlite3_column_bytes(stmt, c));
                break;
            }
            case SQLITE_BLOB: {
                // SQLite gives a null pointer for a blob of length zero; the value is then an
                // empty QByteArray, which still differs from NULL.
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                value = QByteArray(bytes, sqlite3_column_bytes(stmt, c));
                break;
            }
            default:
                value = std::monostate{};
                break;
            }
        }
        (*visit)(*row);
    }
    sqlite3_reset(stmt);
}

void SqliteConnection::runWithArgs(const QString& sql, const SqlArgs& args, const RowVisitor* visit,
                                   const QString* onlyColumn)
{
    // Leasing comes before the trace, so a text that does not parse is not traced. The lease has
    // to stay a named local to hold the statement through the run.
    const Lease statement = lease(sql);
    if (trace_)
        trace_(sql, args);
    bind(statement, args);
    runToEnd(statement, visit, onlyColumn);
}

std::vector<SqlRow> SqliteConnection::select(const QString& sql, const SqlArgs& args)
{
    std::vector<SqlRow> rows;
    // The visited row is refilled for the next result row, so a copy is kept; the copies share one
    // SqlColumns.
    const RowVisitor keep = [&rows](const SqlRow& row) { rows.push_back(row); };
    runWithArgs(sql, args, &keep);
    return rows;
}

void SqliteConnection::selectEach(const QString& sql, const SqlArgs& args, const RowVisitor& visit)
{
    runWithArgs(sql, args, &visit);
}

void SqliteConnection::selectColumnEach(const QString& sql, const SqlArgs& args, const QString& column,
                                        const RowVisitor& visit)
{
    runWithArgs(sql, args, &visit, &column);
}

qint64 SqliteConnection::insert(const QString& sql, const SqlArgs& args)
{
    runWithArgs(sql, args, nullptr);
    // SQLite keeps the last row id of earlier inserts. Without the check, an INSERT OR IGNORE that
    // skipped its row would return the id of an older one.
    return sqlite3_changes64(db_) > 0 ? qint64(sqlite3_last_insert_rowid(db_)) : 0;
}

qint64 SqliteConnection::update(const QString& sql, const SqlArgs& args)
{
    runWithArgs(sql, args, nullptr);
    // Rows changed by triggers or foreign key actions are not in this count.
    return qint64(sqlite3_changes64(db_));
}

void SqliteConnection::execute(const QString& sql, const SqlArgs& args)
{
    runWithArgs(sql, args, nullptr);
}

void SqliteConnection::validate(const QString& sql)
{
    // Preparing is the whole check; the lease's end puts the statement into the cache.
    const Lease statement = lease(sql);
}

bool SqliteConnection::isInTransaction() const
{
    return sqlite3_get_autocommit(db_) == 0;
}

void SqliteConnection::transaction(const std::function<void()>& body)
{
    // Asks SQLite rather than the depth counter, so a transaction begun through execute() also
    // counts as open.
    const bool nested = isInTransaction();
    // Inside one outer call the depth is 1, so the first savepoint is skarn_2 and the next one
    // within it skarn_3.
    const QString name = QStringLiteral("skarn_%1").arg(savepointDepth_ + 1);
    // IMMEDIATE takes the write lock now, so a locked database is reported before the body has
    // done anything. A failure here leaves the depth as it was.
    execute(nested ? QStringLiteral("SAVEPOINT ") + name : QStringLiteral("BEGIN IMMEDIATE"));
    ++savepointDepth_;
    try {
        body();
        // Inside the try, so that a COMMIT that fails is rolled back like a failing body.
        execute(nested ? QStringLiteral("RELEASE ") + name : QStringLiteral("COMMIT"));
        --savepointDepth_;
    } catch (...) {
        --savepointDepth_;
        // Some errors end the transaction by themselves; then there is nothing left to roll back.
        if (isInTransaction()) {
            try {
                if (nested) {
                    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then
                    // removes it, and the outer transaction goes on.
                    execute(QStringLiteral("ROLLBACK TO ") + name);
                    execute(QStringLiteral("RELEASE ") + name);
                } else {
                    execute(QStringLiteral("ROLLBACK"));
                }
            } catch (...) {
                // The body's error is the one the caller needs.
            }
        }
        throw;
    }
}

int SqliteConnection::userVersion()
{
    const std::vector<SqlRow> rows = select(QStringLiteral("PRAGMA user_version"));
    return rows.empty() ? 0 : int(std::get<qint64>(rows.front().at(0)));
}

void SqliteConnection::setUserVersion(int version)
{
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Has to run before another SQLite call replaces the connection's error; after that only the
// general text of `code` is left.
void SqliteConnection::fail(int code, const QString& sql) const
{
    // The connection's message belongs to this failure only when its code is the same.
    const QString message = sqlite3_extended_errcode(db_) == code || sqlite3_errcode(db_) == (code & 0xff)
                                ? QString::fromUtf8(sqlite3_errmsg(db_))
                                : QString::fromUtf8(sqlite3_errstr(code));
    throw SqliteException(message, code, sql);
}
