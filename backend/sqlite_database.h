#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A value bound to or read from a statement.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;

// An SQLite failure with its extended result code (SQLITE_CONSTRAINT_UNIQUE, ...).
class SqliteError : public std::exception {
public:
    SqliteError(int code, std::string message) : code_(code), message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    int code() const { return code_; }

private:
    int code_;
    std::string message_;
};

class SqliteDatabase;

// One use of a cached prepared statement; resets it when it goes out of scope.
class SqliteQuery {
public:
    SqliteQuery(SqliteDatabase& database, sqlite3_stmt* statement, int* users);
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;
    SqliteQuery(SqliteQuery&& other) noexcept;
    ~SqliteQuery();

    // Binds parameter `index` (from 1).
    void bind(int index, const SqlValue& value);
    // Binds UTF-8 text as it is, without a QString on the way.
    void bindUtf8(int index, std::string_view text);
    // Steps once: true when a row is ready.
    bool next();
    // Runs to the end.
    void run();

    int columnCount() const;
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The column's text as the UTF-8 bytes SQLite holds.
    std::string_view utf8(int column) const;

private:
    SqliteDatabase* database_;
    sqlite3_stmt* statement_;
    int* users_; // how many queries use the cached statement now
};

// One connection on the GUI thread, with a cache of prepared statements keyed by their SQL text. Every
// statement text handed in is built from catalogue names only; request values are always bound.
class SqliteDatabase {
public:
    // ":memory:" or a file path; throws SqliteError when it cannot be opened.
    explicit SqliteDatabase(const QString& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs statements without parameters.
    void exec(const QString& sql);
    SqliteQuery query(const QString& sql);
    SqliteQuery query(const std::string& sql);
    std::int64_t lastInsertId() const;

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    [[noreturn]] void fail(int code) const;

private:
    struct Cached {
        sqlite3_stmt* statement = nullptr;
        std::unique_ptr<int> users = std::make_unique<int>(0);
    };
    void trimCache();

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, Cached> statements_;
    bool inTransaction_ = false;
};

// Runs `work` in a transaction: committed when it returns, rolled back when it throws.
template<class F>
auto inTransaction(SqliteDatabase& database, F&& work) -> decltype(work())
{
    database.begin();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            database.commit();
        } else {
            auto result = work();
            database.commit();
            return result;
        }
    } catch (...) {
        database.rollback();
        throw;
    }
}
