/*
 * Reduces a JSON row to its id and an instant, and keeps these pairs in a short list per table. A
 * write enters through remember; isEcho compares a later event with the list and takes out the
 * pair it matches. Both build the key with the same function, so they compare instants and not the
 * texts.
 */
#include "app/data/services/universal/own_write_echo_filter.h"

#include <algorithm>
#include <optional>

#include "platform/values/date_time.h"

namespace {

struct WriteKey {
    qint64 id;
    qint64 updatedAtMicros;
};

std::optional<WriteKey> keyOf(const Row& row)
{
    if (!row.is_object())
        return std::nullopt;
    const auto id = row.find("id");
    const auto updatedAt = row.find("updated_at");
    // The end checks come before each dereference, so a missing column yields no key.
    if (id == row.end() || !isJsonInteger(*id) || updatedAt == row.end() || !updatedAt->is_string())
        return std::nullopt;
    const std::optional<DateTime> time = DateTime::tryParse(rowString(*updatedAt));
    if (!time)
        return std::nullopt;
    return WriteKey{id->get<qint64>(), time->microsecondsSinceEpoch()};
}

} // namespace

void OwnWriteEchoFilter::remember(const QString& table, const Row& row)
{
    const std::optional<WriteKey> key = keyOf(row);
    if (!key)
        return;
    Writes& writes = rowsByTable_[table];
    const auto found = std::find_if(writes.begin(), writes.end(), [&](const auto& w) { return w.first == key->id; });
    // A second write of an id replaces its instant, so an event of the earlier write no longer
    // matches.
    if (found != writes.end()) {
        found->second = key->updatedAtMicros; // keeps its place
        return;
    }
    writes.emplace_back(key->id, key->updatedAtMicros);
    // With a limit of 200, the 201st id pushes out the front entry.
    if (int(writes.size()) > maxPerTable)
        writes.erase(writes.begin());
}

bool OwnWriteEchoFilter::isEcho(const QString& table, const Row& row)
{
    const auto writesOfTable = rowsByTable_.find(table);
    if (writesOfTable == rowsByTable_.end())
        return false;
    const std::optional<WriteKey> key = keyOf(row);
    if (!key)
        return false;
    Writes& writes = *writesOfTable;
    const auto found = std::find_if(writes.begin(), writes.end(), [&](const auto& w) { return w.first == key->id; });
    if (found == writes.end() || found->second != key->updatedAtMicros)
        return false;
    writes.erase(found);
    return true;
}
