#pragma once

#include <optional>

#include <QString>

#include "platform/values/row.h"

// One fee position of a service block (backend table "heilpraktiker_service_block_item"; not encrypted).
struct HeilpraktikerServiceBlockItem {
    std::optional<qint64> id;
    qint64 blockId = 0;
    qint64 officeId = 0;
    QString type; // the fee schedule as the position catalogue names it: "GebüH" or "GOÄ"
    QString code;
    QString name;
    qint64 priceCents = 0;
    bool isAnalog = false; // shown with the suffix "a" behind the code
    qint64 sortOrder = 0;
    bool deleted = false;

    // Ids, price and order are integers or integer texts ("12.50" is no price: 0). Throws RowReadError
    // without a usable block_id or office_id, or for a flag of the wrong kind.
    static HeilpraktikerServiceBlockItem fromJson(const Row& row);
    // Keys in field order, "id" included.
    Row toJson() const;
};
