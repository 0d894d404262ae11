#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>

#include "platform/values/row.h"

// Remembers the rows this service wrote, so that the realtime event of the same change can be recognised
// and dropped: an echo has the same table, id and `updated_at` instant as the row the backend returned.
// Each remembered write suppresses at most one event; per table only the newest `maxPerTable` stay.
class OwnWriteEchoFilter {
public:
    explicit OwnWriteEchoFilter(int maxPerTable = 200) : maxPerTable(maxPerTable) {}

    const int maxPerTable;

    // Nothing is remembered for a row without an integer "id" or a parsable "updated_at" text.
    void remember(const QString& table, const Row& row);
    // True (and forgotten) when the row is a remembered write with the same instant.
    bool isEcho(const QString& table, const Row& row);

private:
    // Insertion-ordered: (row id, `updated_at` in UTC microseconds).
    using Writes = std::vector<std::pair<qint64, qint64>>;
    QHash<QString, Writes> rowsByTable_;
};
