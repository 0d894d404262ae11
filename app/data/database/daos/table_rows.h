#pragma once

// The row mapping of a data-access object made from its table's description: the local columns in table
// order, each field stored and read by its kind (column_values.h).

#include <cstddef>

#include "app/data/database/daos/table_mapping.h"
#include "app/data/database/skarn/sql_value.h"
#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

SqlValue localValue(const ColumnInfo& column, const void* field);
// Throws FormatError naming the column for NULL or a wrong value in a field that requires a value.
void readLocal(const ColumnInfo& column, const SqlRow& row, void* field);

template<class T>
TableMapping<T> tableMapping(const TableSpec<T>& table)
{
    // The description is a function-local static that outlives every mapping made from it.
    return {
        table.name(),
        table.localColumns(),
        [&table](const T& entity, SqlArgs& values) {
            values.reserve(values.size() + table.localIndices().size());
            for (const std::size_t i : table.localIndices())
                values.push_back(localValue(table.columns()[i], table.field(entity, i)));
        },
        [&table](const SqlRow& row) {
            T entity{};
            for (const std::size_t i : table.localIndices())
                readLocal(table.columns()[i], row, table.field(entity, i));
            return entity;
        },
    };
}
