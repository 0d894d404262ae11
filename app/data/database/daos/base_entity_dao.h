#pragma once

#include "app/data/database/daos/base_dao.h"

// A table served by the generic entity service.
template<class T>
class BaseEntityDao : public BaseDao<T> {
public:
    virtual QCoro::Task<std::vector<T>> getAll() = 0;
    // Live row, absent when missing or soft-deleted.
    virtual Stream<std::optional<T>> observeById(qint64 id) = 0;
};
