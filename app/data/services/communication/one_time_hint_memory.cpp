/*
 * Remembers seen hints as boolean preferences whose key carries the person, so people sharing a
 * device each get a hint once. The scope is worked out from the lock state at every read and
 * write, so a change of user takes effect at once. Resetting works on the key prefix and thus
 * reaches all persons.
 */
#include "app/data/services/communication/one_time_hint_memory.h"

#include "platform/prefs/preferences.h"

using namespace Qt::StringLiterals;

namespace {

const QString kKeyPrefix = u"one_time_hint_"_s;
// Written by an earlier version for the help chat's hint.
const QString kOlderHelpHintKey = u"ki_help_hint_seen"_s;

} // namespace

OneTimeHintMemory::OneTimeHintMemory(std::shared_ptr<Preferences> preferences, LockState lockState)
    : preferences_(std::move(preferences)), lockState_(std::move(lockState))
{
}

QString OneTimeHintMemory::currentUserScope() const
{
    // The first match wins: active therapist, active local user, signed-in user, device. An access
    // type without its id falls through to the next.
    std::optional<AppLockState> state;
    try {
        if (lockState_)
            state = lockState_();
    } catch (...) {
        return u"device"_s;
    }
    if (!state)
        return u"device"_s;
    if (state->activeAccessType == ActiveAccessType::therapist && state->activeTherapistId)
        return u"therapist_%1"_s.arg(*state->activeTherapistId);
    if (state->activeAccessType == ActiveAccessType::localUser && state->activeUserProfileId)
        return u"local_user_%1"_s.arg(*state->activeUserProfileId);
    if (state->authenticatedUser)
        return u"user_%1"_s.arg(state->authenticatedUser->id);
    return u"device"_s;
}

QString OneTimeHintMemory::keyFor(const QString& hintId) const
{
    // Hint "help" with therapist 7 active gives "one_time_hint_help_therapist_7". Changing any
    // part of the key makes seen hints show again.
    return kKeyPrefix + hintId + u'_' + currentUserScope();
}

bool OneTimeHintMemory::hasSeen(const QString& hintId) const
{
    return preferences_->getBool(keyFor(hintId)).value_or(false);
}

void OneTimeHintMemory::markSeen(const QString& hintId)
{
    preferences_->setBool(keyFor(hintId), true);
}

void OneTimeHintMemory::resetAll()
{
    for (const QString& key : preferences_->keys()) {
        if (key.startsWith(kKeyPrefix))
            preferences_->remove(key);
    }
    // This key lacks the prefix, so the loop above does not reach it.
    preferences_->remove(kOlderHelpHintKey);
}
