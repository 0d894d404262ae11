#pragma once

#include <QtGlobal>

#include "platform/values/date_time.h"

// The earliest free slot found for a waitlist entry.
struct WaitlistMatch {
    qint64 therapistId = 0;
    DateTime start;          // local: the day's midnight plus the start minute
    int durationMinutes = 30; // the entry's appointment length, 30 when it has none

    friend bool operator==(const WaitlistMatch&, const WaitlistMatch&) = default;
};
