#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "app/data/database/skarn/query_adapter.h"
#include "app/data/database/skarn/sql_value.h"

// How one entity type is stored in its table: the columns in table order, the row writer (one value per
// column, in that order) and the row reader used by every query of the table's data-access object.
template<class T>
struct TableMapping {
    QString table;
    QStringList columns;
    std::function<void(const T& entity, SqlArgs& values)> write;
    RowMapper<T> read;
};

// The statement texts of the common operations; an operation a table does not have stays empty.
struct DaoStatements {
    QString getAll;                     // also observeAll
    QString observeAllIncludingDeleted;
    QString observeById;
    QString deleteById;
    QString deleteByIdsStart;           // followed by the placeholders and ")"
    QString byParentId;                 // getAllByParentId and observeByParentId
    QString deleteByFirstId;
    QString deleteByPair;
};

// The statements of an entity table with a `deleted` column: lists and the live row leave soft-deleted
// rows out, the unfiltered list keeps them.
DaoStatements softDeletedEntityStatements(const QString& table);

// "?1,?2,...,?n" for `count` values.
QString numberedPlaceholders(std::size_t count);
