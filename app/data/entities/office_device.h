#pragma once

#include <optional>

#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One installation of the application signed in for the practice (backend table "office_device"). Read
// only: the device registry writes the table with its own column maps, so there is no toJson.
struct OfficeDevice {
    QString id = QStringLiteral("null"); // text form of the backend id
    qint64 officeId = 0;
    QString userUuid = QStringLiteral("null");
    QString deviceKey = QStringLiteral("null");
    QString deviceName;
    QString platform; // "Linux", "macOS", "Windows"
    QString appVersion;
    DateTime lastSeenAt;
    std::optional<DateTime> signOutRequestedAt;
    std::optional<DateTime> signOutAt;

    // Throws RowReadError when "office_id" is not a number (missing included) or a text column holds
    // another kind. A missing or unreadable "last_seen_at" is the clock's current time.
    static OfficeDevice fromJson(const Row& row, const Clock& clock = Clock::system());

    // The trimmed device name, followed by " · " and the platform unless the name already names it; the
    // platform alone for an unnamed device.
    QString label() const;
    // Not seen for more than 30 days.
    bool isStale(const Clock& clock = Clock::system()) const;
};
