#pragma once

#include <optional>

#include "platform/values/date_time.h"

// Working hours can rotate over several weeks; these functions tell which week of the rotation a date falls
// in. Weeks are counted between UTC Mondays, so daylight-saving changes never shift the count.

// Monday 1 January 2024 (UTC midnight): the anchor of every therapist without an anchor date of its own.
DateTime rotationEpochMonday();

// UTC midnight of the Monday of the date's week, taking the date's year, month and day in its own zone.
DateTime mondayOfWeek(const DateTime& date);

// The 0-based rotation week of `date`: whole weeks from the anchor's Monday (the epoch Monday without an
// anchor) to the date's Monday, reduced into 0 … length - 1, also for dates before the anchor. 0 for a
// length of 1 or less.
int rotationWeekIndex(const DateTime& date, const std::optional<DateTime>& anchor, int rotationLength);
