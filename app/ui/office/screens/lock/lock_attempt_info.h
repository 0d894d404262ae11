#pragma once

// Failed PIN attempts on the lock screen, per person: how many, and until when the person has to wait.
// Kept in memory by the lock overlay for the whole run; nothing is stored.

#include <chrono>
#include <optional>

#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"

struct LockAttemptInfo {
    int failedAttempts = 0;
    std::optional<DateTime> cooldownUntil;

    bool isInCooldown(const Clock& clock) const;
    // Zero without a running cooldown.
    std::chrono::microseconds remaining(const Clock& clock) const;
    // One more failure at `now`: from the second on the person waits 20 s, doubling up to 2560 s.
    LockAttemptInfo afterFailure(const DateTime& now) const;

    bool operator==(const LockAttemptInfo&) const = default;
};

// The waiting time after the n-th failure in a row; none for the first.
std::optional<std::chrono::seconds> lockCooldownAfter(int failedAttempts);

// The keys of the attempt map.
inline const QString kAuthenticatedUserEntityKey = QStringLiteral("authenticated_user");
QString userProfileEntityKey(qint64 id);
QString therapistEntityKey(std::optional<qint64> id);

// The role the "unlocked" usage event names for a key: the signed-in user is "admin", local users
// "receptionist", therapists "therapist".
QString unlockedRoleForEntityKey(const QString& key);
