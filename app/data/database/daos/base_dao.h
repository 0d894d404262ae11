#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "platform/reactive/stream.h"

// The operations every table's data-access object offers the generic table services (all but sync state).
template<class T>
class BaseDao {
public:
    virtual ~BaseDao() = default;

    // Inserts the row, replacing one with the same id.
    virtual QCoro::Task<void> insertOrUpdate(T entity) = 0;
    // All rows in one transaction with one change announcement; an empty list does nothing.
    virtual QCoro::Task<void> insertAll(std::vector<T> entities) = 0;
    virtual QCoro::Task<void> deleteById(qint64 id) = 0;
    // One statement for all ids.
    virtual QCoro::Task<void> deleteByIds(std::vector<qint64> ids) = 0;
    // Live list without soft-deleted rows.
    virtual Stream<std::vector<T>> observeAll() = 0;
    virtual Stream<std::vector<T>> observeAllIncludingDeleted() = 0;
    // The ids of observeAllIncludingDeleted's rows in its order (rows without one left out), read once
    // without building the entities: the prune pass of a full load needs nothing else of 50 000 rows.
    virtual QCoro::Task<std::vector<qint64>> idsIncludingDeleted() = 0;
};
