#pragma once

// The common operations of the data-access objects, one template per kind of table. Each concrete DAO
// passes its table mapping and the literal texts of its statements; table-specific queries live in the
// concrete classes. Each concrete DAO declares its destructor out of line: that makes its own file the one
// that generates these (coroutine) operations, instead of every file that creates or destroys the DAO.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/database/daos/base_association_dao.h"
#include "app/data/database/daos/base_entity_dao.h"
#include "app/data/database/daos/base_one_to_many_dao.h"
#include "app/data/database/daos/column_values.h"
#include "app/data/database/daos/table_mapping.h"
#include "app/data/database/skarn/change_listener.h"
#include "app/data/database/skarn/insertion_adapter.h"
#include "app/data/database/skarn/query_adapter.h"
#include "app/data/database/skarn/sqlite_connection.h"

template<class T, class Interface>
class DaoImpl : public Interface {
public:
    QCoro::Task<void> insertOrUpdate(T entity) override
    {
        insertionAdapter_.insertSync(entity);
        co_return;
    }
    QCoro::Task<void> insertAll(std::vector<T> entities) override
    {
        insertionAdapter_.insertListSync(entities);
        co_return;
    }
    QCoro::Task<void> deleteById(qint64 id) override
    {
        queryAdapter_.queryNoReturnSync(statements_.deleteById, {id});
        co_return;
    }
    QCoro::Task<void> deleteByIds(std::vector<qint64> ids) override
    {
        queryAdapter_.queryNoReturnSync(statements_.deleteByIdsStart + numberedPlaceholders(ids.size()) + u')',
                                        idArgs(ids));
        co_return;
    }
    Stream<std::vector<T>> observeAll() override
    {
        return queryAdapter_.queryListStream(statements_.getAll, mapping_.read, mapping_.table);
    }
    Stream<std::vector<T>> observeAllIncludingDeleted() override
    {
        return queryAdapter_.queryListStream(statements_.observeAllIncludingDeleted, mapping_.read, mapping_.table);
    }
    QCoro::Task<std::vector<qint64>> idsIncludingDeleted() override
    {
        std::vector<qint64> ids;
        const RowMapper<std::optional<qint64>> readId = [](const SqlRow& row) {
            return column::optionalInteger(row, QStringLiteral("id"));
        };
        // The list's own statement, so the ids come in its order; only the id column is read.
        for (const std::optional<qint64>& id :
             queryAdapter_.queryColumnListSync(statements_.observeAllIncludingDeleted, QStringLiteral("id"), readId)) {
            if (id)
                ids.push_back(*id);
        }
        co_return ids;
    }

protected:
    DaoImpl(const std::shared_ptr<SqliteConnection>& database, const std::shared_ptr<ChangeListener>& changeListener,
            TableMapping<T> mapping, DaoStatements statements)
        : queryAdapter_(database, changeListener),
          insertionAdapter_(database, mapping.table, mapping.columns, mapping.write, changeListener),
          mapping_(std::move(mapping)), statements_(std::move(statements))
    {
    }

    static SqlArgs idArgs(const std::vector<qint64>& ids)
    {
        SqlArgs args;
        args.reserve(ids.size());
        for (const qint64 id : ids)
            args.emplace_back(id);
        return args;
    }

    QueryAdapter queryAdapter_;
    InsertionAdapter<T> insertionAdapter_;
    TableMapping<T> mapping_;
    DaoStatements statements_;
};

template<class T>
class EntityDao : public DaoImpl<T, BaseEntityDao<T>> {
public:
    QCoro::Task<std::vector<T>> getAll() override
    {
        co_return this->queryAdapter_.queryListSync(this->statements_.getAll, this->mapping_.read);
    }
    Stream<std::optional<T>> observeById(qint64 id) override
    {
        return this->queryAdapter_.queryStream(this->statements_.observeById, this->mapping_.read, this->mapping_.table,
                                               {id});
    }

protected:
    using DaoImpl<T, BaseEntityDao<T>>::DaoImpl;
};

template<class T>
class OneToManyDao : public DaoImpl<T, BaseOneToManyDao<T>> {
public:
    QCoro::Task<std::vector<T>> getAllByParentId(qint64 parentId) override
    {
        co_return this->queryAdapter_.queryListSync(this->statements_.byParentId, this->mapping_.read, {parentId});
    }
    Stream<std::vector<T>> observeByParentId(qint64 parentId) override
    {
        return this->queryAdapter_.queryListStream(this->statements_.byParentId, this->mapping_.read,
                                                   this->mapping_.table, {parentId});
    }

protected:
    using DaoImpl<T, BaseOneToManyDao<T>>::DaoImpl;
};

template<class T>
class AssociationDao : public DaoImpl<T, BaseAssociationDao<T>> {
public:
    QCoro::Task<std::vector<T>> getAll() override
    {
        co_return this->queryAdapter_.queryListSync(this->statements_.getAll, this->mapping_.read);
    }
    QCoro::Task<void> deleteByFirstId(qint64 firstId) override
    {
        this->queryAdapter_.queryNoReturnSync(this->statements_.deleteByFirstId, {firstId});
        co_return;
    }
    QCoro::Task<void> deleteByPair(qint64 firstId, qint64 secondId) override
    {
        this->queryAdapter_.queryNoReturnSync(this->statements_.deleteByPair, {firstId, secondId});
        co_return;
    }

protected:
    using DaoImpl<T, BaseAssociationDao<T>>::DaoImpl;
};
