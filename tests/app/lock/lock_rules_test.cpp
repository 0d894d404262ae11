// The lock screen's rules without a window: tile rows and columns, the waiting time after failed PINs, the
// countdown label, the keys of the attempt map and the appointment a therapist lands on after unlocking.

#include <chrono>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/office/screens/lock/app_lock_overlay.h"
#include "app/ui/office/screens/lock/lock_attempt_info.h"
#include "app/ui/office/screens/lock/lock_tile_layout.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST(LockRules, TilesAreSpreadOverRowsAndColumnsFollowTheWidth)
{
    // The number of rows is the tiles divided by the columns, rounded up, and the tiles are then
    // shared out evenly with the fuller rows first: 7 in 3 columns gives 3, 2, 2, and 5 in 4
    // columns gives 3, 2 rather than 4, 1.
    EXPECT_EQ(lockTileRowCounts(7, 3), (QList<int>{3, 2, 2}));
    EXPECT_EQ(lockTileRowCounts(5, 4), (QList<int>{3, 2}));
    EXPECT_EQ(lockTileRowCounts(4, 4), (QList<int>{4}));
    EXPECT_EQ(lockTileRowCounts(1, 2), (QList<int>{1}));
    // No tiles or no columns gives an empty list, not a row of zero.
    EXPECT_TRUE(lockTileRowCounts(0, 3).isEmpty());
    EXPECT_TRUE(lockTileRowCounts(3, 0).isEmpty());

    // Pairs on both sides of each limit: the third column comes at 600 and the fourth at 850.
    const struct {
        int width;
        int columns;
    } widths[] = {{599, 2}, {600, 3}, {849, 3}, {850, 4}};
    for (const auto& c : widths)
        EXPECT_EQ(lockColumnsForWidth(c.width), c.columns) << c.width;

    // The ratio does not simply grow with the width: it rises to 1.0 at 480, is back at 0.8 at
    // 1000 and is 0.9 from 1001.
    EXPECT_DOUBLE_EQ(lockTileAspectRatio(479), 0.8);
    EXPECT_DOUBLE_EQ(lockTileAspectRatio(480), 1.0);
    EXPECT_DOUBLE_EQ(lockTileAspectRatio(1000), 0.8);
    EXPECT_DOUBLE_EQ(lockTileAspectRatio(1001), 0.9);
}

// The first failure is free; from the second on the wait is 20 s times 2 to the power of (failures
// - 2). The ninth gives 20 * 128 = 2560 s, and later failures stay there.
TEST(LockRules, TheWaitDoublesFromTheSecondFailureUpTo2560Seconds)
{
    FakeClock clock;
    const DateTime now = DateTime::now(clock);
    LockAttemptInfo info;
    std::vector<std::optional<qint64>> waits;
    for (int failure = 1; failure <= 11; ++failure) {
        // afterFailure returns the next info, so the result has to be assigned back. Every failure
        // happens at the same `now`, which makes the difference to cooldownUntil the whole wait.
        info = info.afterFailure(now);
        EXPECT_EQ(info.failedAttempts, failure);
        // std::nullopt keeps "no wait at all" apart from a wait of 0 seconds.
        waits.push_back(info.cooldownUntil
                            ? std::optional<qint64>(std::chrono::duration_cast<std::chrono::seconds>(
                                                        info.cooldownUntil->difference(now))
                                                        .count())
                            : std::nullopt);
    }
    const std::vector<std::optional<qint64>> expected{std::nullopt, 20, 40, 80, 160, 320, 640, 1280, 2560, 2560, 2560};
    EXPECT_EQ(waits, expected);

    const LockAttemptInfo second = LockAttemptInfo{}.afterFailure(now).afterFailure(now);
    EXPECT_TRUE(second.isInCooldown(clock));
    EXPECT_EQ(second.remaining(clock), 20s);
    clock.advanceMicros(20'000'000);
    EXPECT_FALSE(second.isInCooldown(clock)) << "the end itself is no longer waiting";
    EXPECT_EQ(second.remaining(clock), 0s);
}

TEST(LockRules, KeysAndTheRoleOfTheUnlockedEvent)
{
    EXPECT_EQ(userProfileEntityKey(7), u"user_profile_7"_s);
    EXPECT_EQ(therapistEntityKey(3), u"therapist_3"_s);
    // A therapist without an id still gets a key, with 0 in place of the id.
    EXPECT_EQ(therapistEntityKey(std::nullopt), u"therapist_0"_s);
    EXPECT_EQ(unlockedRoleForEntityKey(kAuthenticatedUserEntityKey), u"admin"_s);
    EXPECT_EQ(unlockedRoleForEntityKey(u"user_profile_7"_s), u"receptionist"_s);
    EXPECT_EQ(unlockedRoleForEntityKey(u"therapist_3"_s), u"therapist"_s);
    EXPECT_EQ(lockPinSubtitle(false, 6), u"Bitte 6-stelligen PIN eingeben."_s);
    // With true as the first argument the text is fixed and the length does not appear in it.
    EXPECT_EQ(lockPinSubtitle(true, 4), u"Testpraxis — PIN: 0862"_s);
}

TEST(LockRules, ATherapistLandsOnTheirAppointmentOfTheNextHalfHour)
{
    FakeClock clock;
    const DateTime now = DateTime::now(clock);
    int nextId = 1;
    // Ids count up in call order, and a braced list is evaluated from left to right, so the rows
    // below get the ids 1 to 7 from top to bottom.
    auto appointment = [&](qint64 therapist, std::chrono::minutes from, std::chrono::minutes to,
                           const char* status = "planned", bool deleted = false) {
        AppointmentWithDetails row;
        row.appointment.id = nextId++;
        row.appointment.therapistId = therapist;
        row.appointment.start = now.add(from);
        row.appointment.end = now.add(to);
        row.appointment.status = QString::fromLatin1(status);
        row.appointment.deleted = deleted;
        return row;
    };
    // The limits are strict at both ends: a start exactly 30 minutes ahead is too late, and an end
    // exactly at `now` is over. Rows 3 and 7 both qualify; 7 wins by its earlier start, although 3
    // comes first in the list.
    const std::vector<AppointmentWithDetails> rows{
        appointment(3, 30min, 60min),                    // starts too late
        appointment(3, -60min, 0min),                    // already over
        appointment(3, 10min, 40min),                    // fits, but starts later
        appointment(4, -5min, 25min),                    // another therapist
        appointment(3, -10min, 20min, "planned", true),  // deleted
        appointment(3, -8min, 20min, "canceledByPatient"),
        appointment(3, -5min, 25min),                    // the one
    };
    const std::optional<AppointmentWithDetails> found = appointmentAfterTherapistUnlock(rows, 3, now);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->appointment.id.value_or(0), 7);
    // No row belongs to therapist 5, so the result is empty.
    EXPECT_FALSE(appointmentAfterTherapistUnlock(rows, 5, now));
}
