#pragma once

#include <optional>

#include <QString>

#include "app/data/entities/clearable.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One user of the practice (backend table "user_profile"): an account or a local user without one, with
// its role (see user_role.h) and its own unlock PIN. No encrypted columns.
struct UserProfile {
    qint64 id = 0;
    QString uuid; // the user's id in the backend's authentication
    qint64 officeId = 0;
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> imageUrl;
    QString role = QStringLiteral("admin");
    std::optional<QString> unlockPinHash;
    std::optional<QString> unlockPinSalt;
    std::optional<DateTime> unlockPinUpdatedAt;
    DateTime createdAt;
    std::optional<bool> confirmActivePrescription;

    // The app lock passes all three when it stores a new PIN: the time is always replaced, also by null.
    struct Changes {
        Clearable<QString> unlockPinHash;
        Clearable<QString> unlockPinSalt;
        std::optional<DateTime> unlockPinUpdatedAt;
    };

    // Throws RowReadError without "id" or "uuid", or on a value of the wrong kind. A missing "created_at"
    // is the clock's current time.
    static UserProfile fromJson(const Row& row, const Clock& clock = Clock::system());
    // Every field in order.
    Row toJson() const;
    UserProfile copyWith(const Changes& changes) const;

    // The trimmed first and last name, else the e-mail address, else "Benutzer".
    QString formattedName() const;
    // The capitalised first letters of the first two words of formattedName ("?" when it has none).
    QString initials() const;
};
