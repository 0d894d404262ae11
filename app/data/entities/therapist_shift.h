#pragma once

#include <optional>

#include "platform/values/date_time.h"
#include "platform/values/row.h"
#include "platform/values/time_of_day.h"

// A time window of a therapist on one calendar date (backend table "therapist_shifts"), used when the
// practice plans by duty roster. No encrypted columns, no soft delete, no copyWith.
struct TherapistShift {
    std::optional<qint64> id;
    DateTime createdAt; // kept in the zone it was read in
    qint64 therapistId = 0;
    DateTime date; // a date text reads as local midnight of that day
    TimeOfDay startTime;
    TimeOfDay endTime;
    qint64 officeId = 0;

    // Throws RowReadError when created_at, date, a time, therapist_id or office_id is missing or malformed.
    static TherapistShift fromJson(const Row& row);
    // The date as "YYYY-MM-DD" of its own calendar date.
    Row toJson() const;
};
