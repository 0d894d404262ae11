#pragma once

#include <optional>

#include <QString>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// An e-mail address invited to join the practice (backend table "office_invitation"); created on the
// backend side, open while `acceptedAt` is null. No encrypted columns, no copyWith.
struct OfficeInvitation {
    std::optional<qint64> id;
    qint64 officeId = 0;
    QString email;
    DateTime createdAt;
    std::optional<DateTime> acceptedAt;

    // Throws RowReadError without "office_id", "email" or "created_at", or on a value of the wrong kind.
    static OfficeInvitation fromJson(const Row& row);
    Row toJson() const;
};
