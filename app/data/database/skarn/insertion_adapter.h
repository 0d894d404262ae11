#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "app/data/database/skarn/change_listener.h"
#include "app/data/database/skarn/sql_value.h"
#include "app/data/database/skarn/sqlite_connection.h"

// The statement that inserts or replaces one row of `table` with values for `columns`, in that order.
QString insertOrReplaceStatement(const QString& table, const QStringList& columns);

// Inserts rows of one table with "OR REPLACE": a row with the same primary key is replaced whole. The row
// writer appends one value per column, in the order of the columns given.
template<class T>
class InsertionAdapter {
public:
    using RowWriter = std::function<void(const T& entity, SqlArgs& values)>;

    InsertionAdapter(std::shared_ptr<SqliteConnection> database, QString table, const QStringList& columns,
                     RowWriter writer, std::shared_ptr<ChangeListener> changeListener)
        : database_(std::move(database)), table_(std::move(table)), sql_(insertOrReplaceStatement(table_, columns)),
          writer_(std::move(writer)), changeListener_(std::move(changeListener))
    {
    }

    // Announces the table when SQLite reports a row id other than 0.
    QCoro::Task<void> insert(T entity)
    {
        insertSync(entity);
        co_return;
    }
    // All rows in one transaction, then one announcement; an empty list does nothing. When one row
    // fails, none is stored and nothing is announced.
    QCoro::Task<void> insertList(std::vector<T> entities)
    {
        insertListSync(entities);
        co_return;
    }

    void insertSync(const T& entity)
    {
        SqlArgs values;
        writer_(entity, values);
        if (database_->insert(sql_, values) != 0)
            changeListener_->add(table_);
    }

    void insertListSync(const std::vector<T>& entities)
    {
        if (entities.empty())
            return;
        database_->transaction([&] {
            database_->executeEach(sql_, entities.size(),
                                   [&](std::size_t i, SqlArgs& values) { writer_(entities[i], values); });
        });
        changeListener_->add(table_);
    }

    const QString& table() const { return table_; }

private:
    std::shared_ptr<SqliteConnection> database_;
    QString table_;
    QString sql_;
    RowWriter writer_;
    std::shared_ptr<ChangeListener> changeListener_;
};
