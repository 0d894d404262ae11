#pragma once

#include "app/data/database/daos/base_dao.h"

// A many-to-many link table, served by the association service.
template<class T>
class BaseAssociationDao : public BaseDao<T> {
public:
    virtual QCoro::Task<std::vector<T>> getAll() = 0;
    virtual QCoro::Task<void> deleteByFirstId(qint64 firstId) = 0;
    virtual QCoro::Task<void> deleteByPair(qint64 firstId, qint64 secondId) = 0;
};
