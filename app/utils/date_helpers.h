#pragma once

// The calendar computations several screens share. "Now" comes from a Clock so tests can fix it.

#include "platform/time/clock.h"
#include "platform/values/date_time.h"

class DateTimeCompare {
public:
    // Same year, month and day, each read in its own zone (no conversion).
    static bool isSameDayAs(const DateTime& a, const DateTime& b);
};

class DateTimeHelpers {
public:
    // Same local calendar day as now.
    static bool isToday(const DateTime& value, const Clock& clock = Clock::system());
};

// ISO 8601 week number of the calendar date of `date` (time of day and zone ignored): 3 January 2021 is
// in week 53, 29 December 2025 in week 1.
int getIsoWeekNumber(const DateTime& date);
// Local midnight `months` months before `date`, the day clamped to the target month's length (31 March - 1
// month = 28 February); a negative count goes forward.
DateTime monthsAgoClamped(const DateTime& date, int months);
// Today is a Saturday or a Sunday (local time).
bool isWeekend(const Clock& clock = Clock::system());
// Now, but on a Saturday or Sunday the coming Monday at the current hour and minute with seconds 0.
DateTime nowOrMonday(const Clock& clock = Clock::system());
