#pragma once

#include <optional>

#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One change as the backend's audit log recorded it (table "audit_log"), with its encrypted values
// decrypted for the history views.
struct AuditEntry {
    qint64 id = 0;
    QString tableName;
    std::optional<qint64> recordId;
    QString operation = QStringLiteral("update");
    std::optional<QString> subjectLabel;
    // Column name -> {"old": ..., "new": ...}.
    std::optional<Row> changes;
    std::optional<QString> actorName;
    std::optional<QString> actorRole;
    std::optional<QString> source;
    DateTime createdAt;

    // "id" must be a number (a fraction is cut to an integer); "record_id" a number or absent; "changes" a
    // map or absent; the optional texts texts or absent: anything else throws RowReadError. "table_name"
    // and "operation" are read as their text form ("" and "update" when missing). The label's and the
    // changes' encrypted values are decrypted; an unreadable "created_at" is the clock's current time.
    static AuditEntry fromJson(const Row& row, const Clock& clock = Clock::system());
};

// The change map with every "old" and "new" value of a map entry decrypted where it is an encrypted field
// value; values that are not encrypted, or do not decrypt with this installation's key, stay as they are.
// Entries that are not maps stay too. None for none.
std::optional<Row> decryptAuditChanges(const std::optional<Row>& changes);
