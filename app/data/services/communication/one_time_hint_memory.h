#pragma once

// Which one-time hints the person at this device has seen, one boolean preference per hint and person
// ("one_time_hint_" + hint id + "_" + scope).

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "app/data/services/access/app_lock_state.h"

class Preferences;

class OneTimeHintMemory {
public:
    // The lock state names the person; none (no app lock) or a throwing read counts as the device.
    using LockState = std::function<std::optional<AppLockState>()>;

    OneTimeHintMemory(std::shared_ptr<Preferences> preferences, LockState lockState);

    QString currentUserScope() const;
    bool hasSeen(const QString& hintId) const;
    void markSeen(const QString& hintId);
    // Every hint of every person shows again.
    void resetAll();

private:
    QString keyFor(const QString& hintId) const;

    std::shared_ptr<Preferences> preferences_;
    LockState lockState_;
};
