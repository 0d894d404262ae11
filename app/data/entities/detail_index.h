#pragma once

// Lookups for combining detail aggregates: rows by id and rows grouped by a key column. Both hold pointers
// into the given lists, which must outlive them; no row is copied until it goes into an aggregate.

#include <optional>
#include <unordered_map>
#include <vector>

#include <QtGlobal>

namespace detail_index {

template<class T>
using Grouped = std::unordered_map<qint64, std::vector<const T*>>;

// Rows with an id, by that id.
template<class T>
std::unordered_map<qint64, const T*> byId(const std::vector<T>& rows)
{
    std::unordered_map<qint64, const T*> found;
    for (const T& row : rows) {
        if (row.id)
            found.emplace(*row.id, &row);
    }
    return found;
}

// Rows by `key(row)` (a qint64 or an optional one; rows without a key are left out), in list order.
template<class T, class Key>
Grouped<T> groupBy(const std::vector<T>& rows, Key key)
{
    Grouped<T> grouped;
    for (const T& row : rows) {
        if (const std::optional<qint64> value = key(row))
            grouped[*value].push_back(&row);
    }
    return grouped;
}

// The rows of one key; none when the key has no rows.
template<class T>
const std::vector<const T*>& groupOf(const Grouped<T>& grouped, qint64 key)
{
    static const std::vector<const T*> none;
    const auto found = grouped.find(key);
    return found == grouped.end() ? none : found->second;
}

// Copies of the rows of one key, in list order.
template<class T>
std::vector<T> copiesOf(const Grouped<T>& grouped, qint64 key)
{
    std::vector<T> copies;
    const std::vector<const T*>& rows = groupOf(grouped, key);
    copies.reserve(rows.size());
    for (const T* row : rows)
        copies.push_back(*row);
    return copies;
}

} // namespace detail_index
