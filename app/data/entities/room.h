#pragma once

#include <optional>

#include <QString>

#include "platform/values/row.h"

// A treatment room of the practice (backend table "room"). No encrypted columns.
struct Room {
    std::optional<qint64> id;
    QString name;
    qint64 officeId = 0;
    bool deleted = false;

    struct Changes {
        std::optional<QString> name;
    };

    // Throws RowReadError without "name" or "office_id", or on a value of the wrong kind.
    static Room fromJson(const Row& row);
    Row toJson() const;
    Room copyWith(const Changes& changes) const;
};
