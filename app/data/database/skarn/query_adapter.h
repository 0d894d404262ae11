#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/skarn/change_listener.h"
#include "app/data/database/skarn/sql_value.h"
#include "app/data/database/skarn/sqlite_connection.h"
#include "app/data/database/skarn/statement_classifier.h"
#include "app/data/database/skarn/string_ext.h"
#include "platform/errors/error_hook.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/stream_controller.h"

// Turns one result row into an entity; throws when the row does not make one.
template<class T>
using RowMapper = std::function<T(const SqlRow&)>;

// Runs the statements of one data-access object: one-shot queries, statements without result and live
// queries. Every statement is classified before it runs; an INSERT, UPDATE or DELETE that changed at
// least one row announces its target table on the change listener, which re-runs the live queries on
// that table (names compare case-insensitively).
//
// The calls return tasks so that callers need not change when the statements move off the UI thread;
// today SQLite runs synchronously inside the call and the task is finished when it is returned.
class QueryAdapter {
public:
    QueryAdapter(std::shared_ptr<SqliteConnection> database, std::shared_ptr<ChangeListener> changeListener);

    // The one row's entity, nothing for no row; more than one row is a StateError.
    template<class T>
    QCoro::Task<std::optional<T>> query(QString sql, RowMapper<T> mapper, SqlArgs args = {});
    // Every row's entity, in order. Only for SELECT statements (StateError otherwise, before running).
    template<class T>
    QCoro::Task<std::vector<T>> queryList(QString sql, RowMapper<T> mapper, SqlArgs args = {});
    QCoro::Task<void> queryNoReturn(QString sql, SqlArgs args = {});

    // Live queries: run when the stream gets its first listener and again after every change announced
    // for `table` while it has listeners. Each call makes a new stream. A refresh that fails emits nothing
    // and goes to the uncaught-error handler; the stream keeps following changes.
    template<class T>
    Stream<std::optional<T>> queryStream(QString sql, RowMapper<T> mapper, QString table, SqlArgs args = {});
    template<class T>
    Stream<std::vector<T>> queryListStream(QString sql, RowMapper<T> mapper, QString table, SqlArgs args = {});

    // The same one-shot calls, synchronous (for transactions and the live queries).
    template<class T>
    std::optional<T> querySync(const QString& sql, const RowMapper<T>& mapper, const SqlArgs& args = {});
    template<class T>
    std::vector<T> queryListSync(const QString& sql, const RowMapper<T>& mapper, const SqlArgs& args = {});
    // As queryListSync, but the mapper sees only the column named `column` of each row.
    template<class T>
    std::vector<T> queryColumnListSync(const QString& sql, const QString& column, const RowMapper<T>& mapper,
                                       const SqlArgs& args = {});
    void queryNoReturnSync(const QString& sql, const SqlArgs& args = {});

private:
    struct Core;

    template<class R>
    Stream<R> liveQuery(QString table, std::function<R()> run);

    std::shared_ptr<Core> core_;
};

// The shared state behind an adapter (live queries keep it while they have listeners).
struct QueryAdapter::Core {
    std::shared_ptr<SqliteConnection> database;
    std::shared_ptr<ChangeListener> changeListener;
    std::unique_ptr<StatementClassifier> classifier; // created on first use

    StatementClassifier::Result classify(const QString& sql);
    // Classifies and runs the statement; a write gives one row {"changed_rows_key": count or row id} and
    // announces its table when that value is above 0.
    std::vector<SqlRow> preformQuery(const QString& sql, const SqlArgs& args);
    // Throws the "Unsupported query" StateError unless `sql` is a SELECT.
    void requireSelect(const QString& sql);
    void notifyIfChanged(const QString& table, const std::vector<SqlRow>& result);
    static std::vector<SqlRow> mapResult(qint64 value);

    template<class T>
    std::optional<T> query(const QString& sql, const RowMapper<T>& mapper, const SqlArgs& args);
    // `sizeHint`: the number of rows expected (a live query's previous count), to allocate once.
    template<class T>
    std::vector<T> queryList(const QString& sql, const RowMapper<T>& mapper, const SqlArgs& args,
                             std::size_t sizeHint = 0);
};

// Throws the "more than one row" StateError.
[[noreturn]] void throwMoreThanOneRow(const QString& sql);

template<class T>
std::optional<T> QueryAdapter::Core::query(const QString& sql, const RowMapper<T>& mapper, const SqlArgs& args)
{
    const std::vector<SqlRow> rows = preformQuery(sql, args);
    if (rows.size() > 1)
        throwMoreThanOneRow(sql);
    if (rows.empty())
        return std::nullopt;
    return mapper(rows.front());
}

template<class T>
std::vector<T> QueryAdapter::Core::queryList(const QString& sql, const RowMapper<T>& mapper, const SqlArgs& args,
                                             std::size_t sizeHint)
{
    requireSelect(sql);
    std::vector<T> out;
    out.reserve(sizeHint);
    database->selectEach(sql, args, [&](const SqlRow& row) { out.push_back(mapper(row)); });
    return out;
}

template<class T>
std::vector<T> QueryAdapter::queryColumnListSync(const QString& sql, const QString& column, const RowMapper<T>& mapper,
                                                 const SqlArgs& args)
{
    core_->requireSelect(sql);
    std::vector<T> out;
    core_->database->selectColumnEach(sql, args, column, [&](const SqlRow& row) { out.push_back(mapper(row)); });
    return out;
}

template<class T>
std::optional<T> QueryAdapter::querySync(const QString& sql, const RowMapper<T>& mapper, const SqlArgs& args)
{
    return core_->query(sql, mapper, args);
}

template<class T>
std::vector<T> QueryAdapter::queryListSync(const QString& sql, const RowMapper<T>& mapper, const SqlArgs& args)
{
    return core_->queryList(sql, mapper, args);
}

template<class T>
QCoro::Task<std::optional<T>> QueryAdapter::query(QString sql, RowMapper<T> mapper, SqlArgs args)
{
    co_return core_->query(sql, mapper, args);
}

template<class T>
QCoro::Task<std::vector<T>> QueryAdapter::queryList(QString sql, RowMapper<T> mapper, SqlArgs args)
{
    co_return core_->queryList(sql, mapper, args);
}

template<class T>
Stream<std::optional<T>> QueryAdapter::queryStream(QString sql, RowMapper<T> mapper, QString table, SqlArgs args)
{
    auto run = [core = core_, sql = std::move(sql), mapper = std::move(mapper), args = std::move(args)] {
        return core->query(sql, mapper, args);
    };
    return liveQuery<std::optional<T>>(std::move(table), std::move(run));
}

template<class T>
Stream<std::vector<T>> QueryAdapter::queryListStream(QString sql, RowMapper<T> mapper, QString table, SqlArgs args)
{
    auto run = [core = core_, sql = std::move(sql), mapper = std::move(mapper), args = std::move(args),
                lastCount = std::make_shared<std::size_t>(0)] {
        std::vector<T> rows = core->queryList(sql, mapper, args, *lastCount + *lastCount / 8);
        *lastCount = rows.size();
        return rows;
    };
    return liveQuery<std::vector<T>>(std::move(table), std::move(run));
}

// The refresh of one live query's connection, run in a later turn of the event loop: however many changes
// are announced before it runs, it runs once. A change announced while its table is being loaded is handed
// back to the change listener (which announces the table once when the load ends) instead of running.
// Stopped when the connection ends: a refresh still waiting then never runs.
class LiveQueryRefresh : public std::enable_shared_from_this<LiveQueryRefresh> {
public:
    LiveQueryRefresh(std::shared_ptr<ChangeListener> changes, QString table, std::function<void()> refresh);
    // The first run of a new connection.
    void start();
    // `changed` is one announced table name; runs the refresh later when it names this query's table.
    void tableChanged(const QString& changed);
    void stop();

private:
    void schedule();
    void runIfDue();
    // The table is being loaded: the change is kept for the end of the load.
    bool heldBackByLoad();

    std::shared_ptr<ChangeListener> changes_;
    QString table_;
    std::function<void()> refresh_;
    bool due_ = false;
    bool first_ = false;     // the waiting run is the connection's first
    bool scheduled_ = false; // a posted call will run it
    bool stopped_ = false;
};

// Each connection (from a first listener until the last one leaves) follows the change listener. Its runs
// are posted (LiveQueryRefresh) and each result goes straight to the listeners from there: a result is never
// queued behind another, and nothing runs or is delivered once the last listener has left. A listener that
// comes back after all had left gets a fresh connection that follows changes again.
template<class R>
Stream<R> QueryAdapter::liveQuery(QString table, std::function<R()> run)
{
    using reactive_detail::Emitter;
    return reactive_detail::derive<R>([changes = core_->changeListener, table = std::move(table),
                                       run = std::move(run)](const Emitter<R>& out) {
        auto refresh = std::make_shared<LiveQueryRefresh>(changes, table, [run, out] {
            try {
                R result = run();
                out.data(result);
            } catch (...) {
                reportUncaughtError(std::current_exception());
            }
        });
        const std::weak_ptr<LiveQueryRefresh> weakRefresh = refresh;
        Subscription onChange = changes->stream().listen(
            [weakRefresh](const QString& changed) {
                if (const auto target = weakRefresh.lock())
                    target->tableChanged(changed);
            },
            {},
            [weakRefresh, out] {
                if (const auto target = weakRefresh.lock())
                    target->stop();
                out.done();
            });
        refresh->start();
        std::vector<Subscription> parts;
        parts.push_back(std::move(onChange));
        return reactive_detail::bundle(std::move(parts), [refresh] { refresh->stop(); });
    });
}
