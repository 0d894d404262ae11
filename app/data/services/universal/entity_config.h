#pragma once

// The registration of one synchronised table: which backend table an entity type lives in, how its rows are
// read, which data-access object mirrors it and whether rows are deleted physically.
//
// Decided: a configuration is also the table's type-erased operations (TableOps), so that the loaders work
// on "a table" without knowing its entity type; only parsing and the DAO calls need T. Rows are parsed one
// by one: a row that does not read is logged, reported and skipped, and the rest of its batch is stored,
// so that one broken row cannot keep a whole table (or realtime batch) from the mirror.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/base_association_dao.h"
#include "app/data/database/daos/base_dao.h"
#include "app/data/database/daos/base_one_to_many_dao.h"
#include "platform/async/yield.h"
#include "platform/values/row.h"

// What storing a batch of backend rows did.
struct StoredRows {
    int stored = 0;                 // entities written in the one batch
    std::vector<qint64> entityIds;  // ids of the stored entities (those that have one), in row order
    std::vector<qint64> skippedIds; // "id" of each row that did not read (when it has an integer id)
};

// The operations of one registered table that do not depend on its entity type.
class TableOps {
public:
    TableOps(QString tableName, bool hardDelete) : tableName(std::move(tableName)), hardDelete(hardDelete) {}
    virtual ~TableOps() = default;
    TableOps(const TableOps&) = delete;
    TableOps& operator=(const TableOps&) = delete;

    // Backend table name; also the key of every per-table map of the services.
    const QString tableName;
    // Rows are removed physically on the backend: loaded by id reconciliation, never incrementally.
    const bool hardDelete;

    // The entity type's name ("Room").
    virtual QString typeName() const = 0;
    // Parses the rows in order, skipping (logged and reported) those that do not read, and stores the rest
    // with one insertAll (none for no entity). Storage errors reach the caller.
    virtual QCoro::Task<StoredRows> storeRows(std::vector<Row> rows) const = 0;
    // Removes the local rows with these ids in one statement.
    virtual QCoro::Task<void> deleteLocalByIds(std::vector<qint64> ids) const = 0;
    // Ids of every local row, soft-deleted ones included, in the order of the local list.
    virtual QCoro::Task<std::vector<qint64>> localIds() const = 0;
};

// The id of an entity, whether its field is optional (most) or always present (user profiles).
template<class T>
std::optional<qint64> entityIdOf(const T& entity)
{
    return entity.id;
}

// A readable C++ type name ("Room", "InvoiceItem").
QString entityTypeName(const std::type_info& type);
// The integer "id" of a backend row, if it has one.
std::optional<qint64> rowIdOf(const Row& row);
// One log line and one crash report for a row of `table` that `fromJson` refused.
void reportUnreadableRow(const QString& table, const Row& row, std::exception_ptr error);

template<class T>
class EntityConfig : public TableOps {
public:
    using FromJson = std::function<T(const Row&)>;

    EntityConfig(QString tableName, FromJson fromJson, std::shared_ptr<BaseDao<T>> dao, bool hardDelete = false)
        : TableOps(std::move(tableName), hardDelete), fromJson(std::move(fromJson)), dao(std::move(dao))
    {
    }

    // The entity's fromJson (which also decrypts); throws on a row it cannot read.
    const FromJson fromJson;
    const std::shared_ptr<BaseDao<T>> dao;

    // Parses and stores backend rows as one batch (see storeRows).
    QCoro::Task<void> insertAllFromJson(std::vector<Row> rows) const { co_await storeRows(std::move(rows)); }

    QString typeName() const override { return entityTypeName(typeid(T)); }

    QCoro::Task<StoredRows> storeRows(std::vector<Row> rows) const override
    {
        StoredRows result;
        std::vector<T> entities;
        entities.reserve(rows.size());
        for (Row& row : rows) {
            bool read = true;
            try {
                entities.push_back(fromJson(row));
            } catch (...) {
                reportUnreadableRow(tableName, row, std::current_exception());
                if (const auto id = rowIdOf(row))
                    result.skippedIds.push_back(*id);
                read = false;
            }
            // Each row is freed once read, so that a page is never held twice (as rows and as entities).
            releaseRow(row);
            if (!read)
                continue;
            if (const auto id = entityIdOf(entities.back()))
                result.entityIds.push_back(*id);
        }
        result.stored = int(entities.size());
        if (!entities.empty())
            co_await dao->insertAll(std::move(entities));
        co_return result;
    }

    QCoro::Task<void> deleteLocalByIds(std::vector<qint64> ids) const override
    {
        co_await dao->deleteByIds(std::move(ids));
    }

    QCoro::Task<std::vector<qint64>> localIds() const override
    {
        // Deliveries queued while the pages were stored (change announcements, realtime rows) go out first.
        QCoro::Task<void> pending = yieldToEventLoop();
        co_await pending;
        // Named, not a temporary inside co_await: g++ 12 mishandles those.
        QCoro::Task<std::vector<qint64>> reading = dao->idsIncludingDeleted();
        co_return co_await reading;
    }
};

// A table of child rows that belong to one parent row each.
template<class T>
class OneToManyConfig : public EntityConfig<T> {
public:
    OneToManyConfig(QString tableName, typename EntityConfig<T>::FromJson fromJson,
                    std::shared_ptr<BaseOneToManyDao<T>> dao, QString parentColumn, bool hardDelete = false)
        : EntityConfig<T>(std::move(tableName), std::move(fromJson), dao, hardDelete), oneToManyDao(dao),
          parentColumn(std::move(parentColumn))
    {
    }

    const std::shared_ptr<BaseOneToManyDao<T>> oneToManyDao;
    // Backend column holding the parent row's id.
    const QString parentColumn;
};

// A many-to-many link table between rows of A and rows of B.
template<class T, class A, class B>
class AssociationConfig : public EntityConfig<T> {
public:
    AssociationConfig(QString tableName, typename EntityConfig<T>::FromJson fromJson,
                      std::shared_ptr<BaseAssociationDao<T>> dao, QString firstColumn, QString secondColumn,
                      bool hardDelete = true)
        : EntityConfig<T>(std::move(tableName), std::move(fromJson), dao, hardDelete), associationDao(dao),
          firstColumn(std::move(firstColumn)), secondColumn(std::move(secondColumn))
    {
    }

    const std::shared_ptr<BaseAssociationDao<T>> associationDao;
    const QString firstColumn;
    const QString secondColumn;
};

// T::fromJson with its default arguments, as a configuration's row reader.
template<class T>
typename EntityConfig<T>::FromJson entityFromJson()
{
    return [](const Row& row) { return T::fromJson(row); };
}
