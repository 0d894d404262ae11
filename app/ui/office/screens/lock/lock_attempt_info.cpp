/*
 * Computes each person's next attempt record from the previous one without changing it, and builds
 * the keys under which those records are kept.
 */
#include "app/ui/office/screens/lock/lock_attempt_info.h"

#include <algorithm>

using namespace std::chrono_literals;

// The end is exclusive: at exactly cooldownUntil the person may try again.
bool LockAttemptInfo::isInCooldown(const Clock& clock) const
{
    return cooldownUntil && cooldownUntil->isAfter(DateTime::now(clock));
}

std::chrono::microseconds LockAttemptInfo::remaining(const Clock& clock) const
{
    if (!isInCooldown(clock))
        return 0us;
    return cooldownUntil->difference(DateTime::now(clock));
}

LockAttemptInfo LockAttemptInfo::afterFailure(const DateTime& now) const
{
    const int n = failedAttempts + 1;
    const std::optional<std::chrono::seconds> wait = lockCooldownAfter(n);
    return {.failedAttempts = n, .cooldownUntil = wait ? std::optional<DateTime>(now.add(*wait)) : std::nullopt};
}

std::optional<std::chrono::seconds> lockCooldownAfter(int failedAttempts)
{
    if (failedAttempts < 2)
        return std::nullopt;
    // The shift starts at the second failure: 2 gives 20 s, 3 gives 40 s, 9 gives 20 shifted by 7,
    // or 2560 s. The cap holds later failures there and keeps the shift from overflowing.
    return std::chrono::seconds(20LL << std::min(failedAttempts - 2, 7));
}

QString userProfileEntityKey(qint64 id)
{
    return QStringLiteral("user_profile_") + QString::number(id);
}

QString therapistEntityKey(std::optional<qint64> id)
{
    return QStringLiteral("therapist_") + QString::number(id.value_or(0));
}

QString unlockedRoleForEntityKey(const QString& key)
{
    if (key == kAuthenticatedUserEntityKey)
        return QStringLiteral("admin");
    if (key.startsWith(QStringLiteral("user_profile_")))
        return QStringLiteral("receptionist");
    // Every key not matched above ends here, so a new kind of key needs its own test before this
    // line.
    return QStringLiteral("therapist");
}
