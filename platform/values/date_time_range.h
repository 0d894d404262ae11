#pragma once

#include "platform/values/date_time.h"

// A span of time from `start` to `end`.
struct DateTimeRange {
    DateTime start;
    DateTime end;

    // Each starts before the other ends: touching spans do not overlap.
    bool overlaps(const DateTimeRange& other) const { return start.isBefore(other.end) && other.start.isBefore(end); }

    friend bool operator==(const DateTimeRange&, const DateTimeRange&) = default;
};
