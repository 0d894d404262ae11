/*
 * Checks that a date's place in a rotation is the number of weeks since the Monday of the anchor's
 * week, wrapped to the rotation length. Without an anchor the count starts at a fixed Monday,
 * which the second test pins down together with the Monday calculation.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/rotation_week.h"
#include "tests/support/date_time_printer.h"

// Dates are local values, so every zone's own calendar decides their week.
TEST(RotationWeekTz, WeeksCountFromTheAnchorsMonday)
{
    struct Case {
        const char* name;
        DateTime date;
        std::optional<DateTime> anchor;
        int length;
        int want;
    };
    // Dates before the anchor wrap upwards: 28 February 2025 lies one week before 3 March, and -1
    // in a rotation of 3 gives 2. The UTC anchor of 2 March is a Sunday, so its week starts on 24
    // February and 10 March is two weeks on, index 0.
    const Case cases[] = {
        {"default anchor, its own week", DateTime::local(2024, 1, 3, 18), std::nullopt, 2, 0},
        {"default anchor, next week", DateTime::local(2024, 1, 8), std::nullopt, 2, 1},
        {"default anchor, two weeks on", DateTime::local(2024, 1, 21, 23, 59), std::nullopt, 2, 0},
        {"default anchor, Sunday closes the week", DateTime::local(2024, 1, 14, 23, 59), std::nullopt, 2, 1},
        {"default anchor, week before", DateTime::local(2023, 12, 25), std::nullopt, 2, 1},
        {"default anchor, long before", DateTime::local(2023, 12, 18), std::nullopt, 3, 1},
        {"length 1", DateTime::local(2025, 3, 12), std::nullopt, 1, 0},
        {"length 0", DateTime::local(2025, 3, 12), std::nullopt, 0, 0},
        {"anchor mid-week", DateTime::local(2025, 3, 10), DateTime::local(2025, 3, 6), 3, 1},
        {"anchor, following weeks", DateTime::local(2025, 3, 19), DateTime::local(2025, 3, 3), 3, 2},
        {"anchor, wraps", DateTime::local(2025, 3, 24), DateTime::local(2025, 3, 3), 3, 0},
        {"before the anchor", DateTime::local(2025, 2, 28), DateTime::local(2025, 3, 3), 3, 2},
        {"across the clock change", DateTime::local(2025, 3, 31, 0, 30), DateTime::local(2025, 3, 24), 2, 1},
        {"UTC anchor uses its UTC date", DateTime::local(2025, 3, 10), DateTime::utc(2025, 3, 2, 23, 30), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rotationWeekIndex(c.date, c.anchor, c.length), c.want);
    }
}

TEST(RotationWeekTz, MondayOfWeekIsUtcMidnight)
{
    EXPECT_EQ(rotationEpochMonday(), DateTime::utc(2024, 1, 1));
    // Late on Sunday still belongs to the week begun six days earlier.
    EXPECT_EQ(mondayOfWeek(DateTime::local(2025, 3, 9, 23, 30)), DateTime::utc(2025, 3, 3));
    EXPECT_EQ(mondayOfWeek(DateTime::local(2025, 3, 3)), DateTime::utc(2025, 3, 3));
    // A week may start in the previous year.
    EXPECT_EQ(mondayOfWeek(DateTime::local(2025, 1, 1)), DateTime::utc(2024, 12, 30));
}
