#pragma once

#include "platform/values/time_of_day.h"

// A start and an end time of day.
struct TimeRange {
    TimeOfDay start;
    TimeOfDay end;

    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};
