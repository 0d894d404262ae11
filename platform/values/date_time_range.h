#pragma once

#include "platform/values/date_time.h"

// A span of time from `start` to `end`.
struct DateTimeRange {
    DateTime start;
    DateTime end;

    friend bool operator==(const DateTimeRange&, const DateTimeRange&) = default;
};
