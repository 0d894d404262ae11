/*
 * Runs the shared DAO operations by combining a table's mapping with its SQL texts. Writes of rows
 * go through the insertion adapter; reads, live queries and deletes go through the query adapter,
 * which gets a statement, its arguments and, for rows, the mapping's reader. DaoImpl holds the
 * state and the operations common to all kinds, and the three derived templates add those of their
 * kind. A statement text must therefore fit the arguments its operation binds, in number and
 * order.
 */
#pragma once

// The common operations of the data-access objects, one template per kind of table. Each concrete DAO
// passes its table mapping and the literal texts of its statements; table-specific queries live in the
// concrete classes. The operations are defined outside the class bodies (so they are not inline) and each
// concrete DAO's header declares its instantiation extern (LUMRIK_DAO_EXTERN), its own file defines it
// (LUMRIK_DAO_INSTANTIATE): the coroutine operations are then compiled once per table, not again in every
// file that calls them.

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

// Interface is the abstract DAO of the table's kind. Deriving from it lets one implementation
// override the BaseDao operations for each kind while the kind's own ones are left to the derived
// template.
template<class T, class Interface>
class DaoImpl : public Interface {
public:
    QCoro::Task<void> insertOrUpdate(T entity) override;
    QCoro::Task<void> insertAll(std::vector<T> entities) override;
    QCoro::Task<void> deleteById(qint64 id) override;
    QCoro::Task<void> deleteByIds(std::vector<qint64> ids) override;
    Stream<std::vector<T>> observeAll() override;
    Stream<std::vector<T>> observeAllIncludingDeleted() override;
    QCoro::Task<std::vector<qint64>> idsIncludingDeleted() override;

protected:
    DaoImpl(const std::shared_ptr<SqliteConnection>& database, const std::shared_ptr<ChangeListener>& changeListener,
            TableMapping<T> mapping, DaoStatements statements);

    static SqlArgs idArgs(const std::vector<qint64>& ids);

    QueryAdapter queryAdapter_;
    // Must stay declared before mapping_: members are initialised in declaration order, and the
    // constructor reads the mapping for this adapter before moving it into mapping_.
    InsertionAdapter<T> insertionAdapter_;
    TableMapping<T> mapping_;
    DaoStatements statements_;
};

template<class T>
class EntityDao : public DaoImpl<T, BaseEntityDao<T>> {
public:
    QCoro::Task<std::vector<T>> getAll() override;
    Stream<std::optional<T>> observeById(qint64 id) override;

protected:
    using DaoImpl<T, BaseEntityDao<T>>::DaoImpl;
};

// Has no getAll, yet the table still needs that statement for observeAll.
template<class T>
class OneToManyDao : public DaoImpl<T, BaseOneToManyDao<T>> {
public:
    QCoro::Task<std::vector<T>> getAllByParentId(qint64 parentId) override;
    Stream<std::vector<T>> observeByParentId(qint64 parentId) override;

protected:
    using DaoImpl<T, BaseOneToManyDao<T>>::DaoImpl;
};

// Rows are addressed by their pair of ids as well as by their own id, so besides the common
// deletes there are ones by the first id and by both.
template<class T>
class AssociationDao : public DaoImpl<T, BaseAssociationDao<T>> {
public:
    QCoro::Task<std::vector<T>> getAll() override;
    QCoro::Task<void> deleteByFirstId(qint64 firstId) override;
    QCoro::Task<void> deleteByPair(qint64 firstId, qint64 secondId) override;

protected:
    using DaoImpl<T, BaseAssociationDao<T>>::DaoImpl;
};

// Kind is Entity, OneToMany or Association; T the row type. The header of the table's DAO says EXTERN before
// its class, the DAO's own file INSTANTIATE once.
#define LUMRIK_DAO_EXTERN(Kind, T)                                                                             \
    extern template class DaoImpl<T, Base##Kind##Dao<T>>;                                                      \
    extern template class Kind##Dao<T>
// Both templates are named because instantiating a derived class does not instantiate the members
// of its base. For Entity and BankTransaction this yields DaoImpl with BaseEntityDao, and
// EntityDao.
#define LUMRIK_DAO_INSTANTIATE(Kind, T)                                                                        \
    template class DaoImpl<T, Base##Kind##Dao<T>>;                                                             \
    template class Kind##Dao<T>

// The mapping is a by-value copy, so moving from it leaves the caller's shared instance intact.
// The move must come after the insertion adapter has taken its table, columns and writer.
template<class T, class Interface>
DaoImpl<T, Interface>::DaoImpl(const std::shared_ptr<SqliteConnection>& database,
                               const std::shared_ptr<ChangeListener>& changeListener, TableMapping<T> mapping,
                               DaoStatements statements)
    : queryAdapter_(database, changeListener),
      insertionAdapter_(database, mapping.table, mapping.columns, mapping.write, changeListener),
      mapping_(std::move(mapping)), statements_(std::move(statements))
{
}

// Nothing is awaited: the row is written within the coroutine's body, and co_return is there to
// make the function a coroutine. An exception from the write is kept in the task and reaches the
// caller that awaits it.
template<class T, class Interface>
QCoro::Task<void> DaoImpl<T, Interface>::insertOrUpdate(T entity)
{
    insertionAdapter_.insertSync(entity);
    co_return;
}

template<class T, class Interface>
QCoro::Task<void> DaoImpl<T, Interface>::insertAll(std::vector<T> entities)
{
    insertionAdapter_.insertListSync(entities);
    co_return;
}

template<class T, class Interface>
QCoro::Task<void> DaoImpl<T, Interface>::deleteById(qint64 id)
{
    queryAdapter_.queryNoReturnSync(statements_.deleteById, {id});
    co_return;
}

// Completes the statement's open parenthesis. For the ids 7, 9 and 12 it appends three numbered
// placeholders and the closing parenthesis, and binds the ids in that order, so placeholders and
// arguments must stay equal in number.
template<class T, class Interface>
QCoro::Task<void> DaoImpl<T, Interface>::deleteByIds(std::vector<qint64> ids)
{
    queryAdapter_.queryNoReturnSync(statements_.deleteByIdsStart + numberedPlaceholders(ids.size()) + u')', idArgs(ids));
    co_return;
}

// Runs the getAll text, so that statement decides both the soft-delete filter and the order of the
// live list. A table whose getAll has no filter shows all its rows here.
template<class T, class Interface>
Stream<std::vector<T>> DaoImpl<T, Interface>::observeAll()
{
    return queryAdapter_.queryListStream(statements_.getAll, mapping_.read, mapping_.table);
}

template<class T, class Interface>
Stream<std::vector<T>> DaoImpl<T, Interface>::observeAllIncludingDeleted()
{
    return queryAdapter_.queryListStream(statements_.observeAllIncludingDeleted, mapping_.read, mapping_.table);
}

template<class T, class Interface>
QCoro::Task<std::vector<qint64>> DaoImpl<T, Interface>::idsIncludingDeleted()
{
    std::vector<qint64> ids;
    // Reads the id as optional because a NULL would make the strict reader throw and end the whole
    // pass; the loop below skips it instead.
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

// Keeps the order and any duplicates of the ids, giving one argument per element.
template<class T, class Interface>
SqlArgs DaoImpl<T, Interface>::idArgs(const std::vector<qint64>& ids)
{
    SqlArgs args;
    args.reserve(ids.size());
    for (const qint64 id : ids)
        args.emplace_back(id);
    return args;
}

// Members of the base need this-> here and below, because the base class depends on T and the
// compiler does not look up plain names in it.
template<class T>
QCoro::Task<std::vector<T>> EntityDao<T>::getAll()
{
    co_return this->queryAdapter_.queryListSync(this->statements_.getAll, this->mapping_.read);
}

// Whether a soft-deleted row counts as absent is decided by the table's observeById text, not
// here.
template<class T>
Stream<std::optional<T>> EntityDao<T>::observeById(qint64 id)
{
    return this->queryAdapter_.queryStream(this->statements_.observeById, this->mapping_.read, this->mapping_.table,
                                           {id});
}

template<class T>
QCoro::Task<std::vector<T>> OneToManyDao<T>::getAllByParentId(qint64 parentId)
{
    co_return this->queryAdapter_.queryListSync(this->statements_.byParentId, this->mapping_.read, {parentId});
}

// Shares its statement with getAllByParentId, so both return the same rows in the same order for a
// parent.
template<class T>
Stream<std::vector<T>> OneToManyDao<T>::observeByParentId(qint64 parentId)
{
    return this->queryAdapter_.queryListStream(this->statements_.byParentId, this->mapping_.read, this->mapping_.table,
                                               {parentId});
}

template<class T>
QCoro::Task<std::vector<T>> AssociationDao<T>::getAll()
{
    co_return this->queryAdapter_.queryListSync(this->statements_.getAll, this->mapping_.read);
}

template<class T>
QCoro::Task<void> AssociationDao<T>::deleteByFirstId(qint64 firstId)
{
    this->queryAdapter_.queryNoReturnSync(this->statements_.deleteByFirstId, {firstId});
    co_return;
}

// The arguments bind by position: firstId to ?1 and secondId to ?2. The table's deleteByPair text
// must number its columns the same way, or the wrong link would be deleted.
template<class T>
QCoro::Task<void> AssociationDao<T>::deleteByPair(qint64 firstId, qint64 secondId)
{
    this->queryAdapter_.queryNoReturnSync(this->statements_.deleteByPair, {firstId, secondId});
    co_return;
}
