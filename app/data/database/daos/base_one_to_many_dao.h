#pragma once

#include "app/data/database/daos/base_dao.h"

// A table of child rows, served per parent row by the one-to-many service.
template<class T>
class BaseOneToManyDao : public BaseDao<T> {
public:
    virtual QCoro::Task<std::vector<T>> getAllByParentId(qint64 parentId) = 0;
    virtual Stream<std::vector<T>> observeByParentId(qint64 parentId) = 0;
};
