#pragma once

// Helpers for the local database tests: finishing a task, recording announced tables, statements and
// live-query emissions.
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "app/data/database/daos/base_association_dao.h"
#include "app/data/database/daos/base_entity_dao.h"
#include "app/data/database/daos/table_mapping.h"
#include "app/data/database/skarn/change_listener.h"
#include "app/data/database/skarn/sql_value.h"
#include "app/data/database/skarn/sqlite_connection.h"
#include "platform/async/outcome.h"
#include "platform/reactive/stream.h"
#include "tests/support/event_loop.h"

namespace lumrik::test {

namespace detail {
template<class T>
QCoro::Task<void> storeOutcome(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    *out = co_await outcomeOf(std::move(task));
}
} // namespace detail

// The task's value, or its exception rethrown.
template<class T>
T awaitTask(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    detail::storeOutcome(std::move(task), out);
    if (!out->isSet())
        runUntil([&] { return out->isSet(); });
    if (!out->isSet())
        throw std::runtime_error("task did not finish");
    return out->take();
}

// Every row a DAO holds, deleted ones included.
template<class T>
std::vector<T> readAll(BaseEntityDao<T>& dao)
{
    return awaitTask(dao.getAll());
}

template<class T>
std::vector<T> readAll(BaseAssociationDao<T>& dao)
{
    return awaitTask(dao.getAll());
}

// "column=value" for every column the row writer fills for `entity`.
template<class T>
QStringList columnValues(const TableMapping<T>& mapping, const T& entity)
{
    SqlArgs values;
    mapping.write(entity, values);
    QStringList out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out << mapping.columns[qsizetype(i)] + u'=' + describeSqlValue(values[i]);
    return out;
}

// The same task without its value.
template<class T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// The message of what `task` failed with; empty when it did not fail.
template<class T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Every table name announced while it lives (after drainEvents()).
class AnnouncedTables {
public:
    explicit AnnouncedTables(const std::shared_ptr<ChangeListener>& listener)
        : subscription_(listener->stream().listen([this](const QString& table) { names << table; }))
    {
    }
    QStringList names;

private:
    Subscription subscription_;
};

// Every statement text run on a database while it lives, with its arguments.
class StatementLog {
public:
    explicit StatementLog(SqliteConnection& database) : database_(&database)
    {
        database.setStatementTrace([this](const QString& sql, const SqlArgs& args) {
            texts << sql;
            arguments.push_back(args);
        });
    }
    ~StatementLog() { database_->setStatementTrace({}); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    int count(const QString& sql) const { return int(texts.count(sql)); }
    void clear()
    {
        texts.clear();
        arguments.clear();
    }

    QStringList texts;
    std::vector<SqlArgs> arguments;

private:
    SqliteConnection* database_;
};

// What a live query emitted.
template<class T>
class Emissions {
public:
    explicit Emissions(const Stream<T>& stream)
        : subscription_(stream.listen([this](const T& value) { values.push_back(value); }))
    {
    }
    void cancel() { subscription_.cancel(); }

    std::vector<T> values;

private:
    Subscription subscription_;
};

} // namespace lumrik::test
