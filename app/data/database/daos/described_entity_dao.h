#pragma once

// The data-access object of an entity table that needs nothing beyond the common operations: its row
// mapping comes from the entity's table description and its statements are the usual ones of a table with
// soft delete. Tables with queries of their own keep their class and take only the mapping from
// tableMapping(). The instantiations are in described_entity_daos.cpp.

#include <memory>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/database/daos/table_rows.h"

template<class T>
class DescribedEntityDao : public EntityDao<T> {
public:
    DescribedEntityDao(const std::shared_ptr<SqliteConnection>& database,
                       const std::shared_ptr<ChangeListener>& changeListener)
        : EntityDao<T>(database, changeListener, mapping(), softDeletedEntityStatements(tableOf<T>().name()))
    {
    }

    // The table's columns, row writer and row reader.
    static const TableMapping<T>& mapping()
    {
        static const TableMapping<T> instance = tableMapping(tableOf<T>());
        return instance;
    }
};
