#pragma once

#include <optional>

#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One practice document (backend table "office_document"; not encrypted): a titled text or an uploaded
// file, with a kind and a version label.
struct OfficeDocument {
    std::optional<qint64> id;
    qint64 officeId = 0;
    QString type;
    QString title;
    std::optional<QString> fileUrl;
    std::optional<QString> content;
    QString version = QStringLiteral("1.0");
    DateTime createdAt;
    DateTime updatedAt;
    bool deleted = false;

    // Keep-on-null; the document editor passes all four.
    struct Changes {
        std::optional<QString> content;
        std::optional<QString> title;
        std::optional<DateTime> updatedAt;
        std::optional<QString> version;
    };

    // office_id is an integer or integer text; anything else, a missing one included, throws
    // RowReadError. Missing or unparsable timestamps are the clock's current time.
    static OfficeDocument fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included.
    Row toJson() const;
    OfficeDocument copyWith(const Changes& changes) const;
};
