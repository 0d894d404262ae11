// The one-time hint memory: one remembered hint per person at the device, and the reset of all of them.
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/data/services/communication/one_time_hint_memory.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// A state with a signed-in user and nothing else; the tests change the access type and ids from
// here.
AppLockState signedIn(qint64 userId)
{
    AppLockState state;
    UserProfile user;
    user.id = userId;
    state.authenticatedUser = user;
    state.activeAccessType = ActiveAccessType::authenticatedUser;
    return state;
}

} // namespace

TEST(OneTimeHintMemory, ScopesFollowThePersonAtTheDevice)
{
    // User 3 is still signed in, but with therapist access the therapist's id decides: the scope
    // is therapist_12, not user_3.
    AppLockState therapist = signedIn(3);
    therapist.activeAccessType = ActiveAccessType::therapist;
    therapist.activeTherapistId = 12;
    // Therapist access alone is not enough for a therapist scope; without an id the signed-in
    // user's is taken.
    AppLockState therapistWithoutId = signedIn(3);
    therapistWithoutId.activeAccessType = ActiveAccessType::therapist;
    AppLockState localUser = signedIn(3);
    localUser.activeAccessType = ActiveAccessType::localUser;
    localUser.activeUserProfileId = 7;

    struct Case {
        const char* name;
        // Asked for the current state when a scope is needed. It may be null, return nothing or
        // throw; all three lead to the scope "device".
        OneTimeHintMemory::LockState lockState;
        QString scope;
    };
    const Case cases[] = {
        {"no app lock", nullptr, u"device"_s},
        {"no state", [] { return std::optional<AppLockState>(); }, u"device"_s},
        {"therapist access", [therapist] { return std::optional(therapist); }, u"therapist_12"_s},
        {"therapist access without an id", [therapistWithoutId] { return std::optional(therapistWithoutId); }, u"user_3"_s},
        {"local user", [localUser] { return std::optional(localUser); }, u"local_user_7"_s},
        {"signed-in user", [] { return std::optional(signedIn(3)); }, u"user_3"_s},
        {"nobody", [] { return std::optional(AppLockState{}); }, u"device"_s},
        {"unreadable state", []() -> std::optional<AppLockState> { throw std::runtime_error("kaputt"); }, u"device"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh preferences for each case, otherwise cases that share a scope, such as the four
        // "device" ones, would find the hint already seen.
        auto preferences = std::make_shared<InMemoryPreferences>();
        OneTimeHintMemory memory(preferences, c.lockState);
        EXPECT_EQ(memory.currentUserScope(), c.scope);
        EXPECT_FALSE(memory.hasSeen(u"day_head_bulk_status"_s));
        memory.markSeen(u"day_head_bulk_status"_s);
        EXPECT_TRUE(memory.hasSeen(u"day_head_bulk_status"_s));
        // Fixes the stored key: prefix, hint, then scope, for example
        // one_time_hint_day_head_bulk_status_therapist_12. With another format, hints already seen
        // on a device would show again.
        EXPECT_EQ(preferences->getBool(u"one_time_hint_day_head_bulk_status_"_s + c.scope), true);
    }
}

TEST(OneTimeHintMemory, APersonSeesOnlyTheirOwnHintsAndTheResetClearsEveryone)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    AppLockState current = signedIn(3);
    // The state is captured by reference, so changing `current` below changes the person for the
    // same memory.
    OneTimeHintMemory memory(preferences, [&current] { return std::optional(current); });
    memory.markSeen(u"ki_help"_s);
    current.activeAccessType = ActiveAccessType::therapist;
    current.activeTherapistId = 12;
    EXPECT_FALSE(memory.hasSeen(u"ki_help"_s)) << "another person at the same device";
    // The two hints now lie under different scopes, user_3 and therapist_12, so the reset has to
    // reach beyond the current person.
    memory.markSeen(u"held_mails_intro"_s);
    preferences->setBool(u"ki_help_hint_seen"_s, true);
    preferences->setString(u"office_device_key"_s, u"k1"_s);

    memory.resetAll();

    EXPECT_FALSE(memory.hasSeen(u"held_mails_intro"_s));
    // The list of remaining keys also proves that user_3's hint is gone, which hasSeen() could not
    // show while the therapist is active.
    EXPECT_EQ(preferences->keys(), QStringList{u"office_device_key"_s}) << "every hint and the older key gone, nothing else";
}
