#pragma once

#include <optional>

#include "platform/values/date_time.h"
#include "platform/values/row.h"
#include "platform/values/time_of_day.h"

// A recurring weekly time window of a therapist (backend table "therapist_working_hours"); with a rotation
// of several weeks it belongs to week `weekIndex` of it. No encrypted columns, no soft delete, no copyWith.
struct TherapistWorkingHour {
    std::optional<qint64> id;
    DateTime createdAt; // kept in the zone it was read in
    qint64 therapistId = 0;
    qint64 weekday = 0; // 0 = Monday … 6 = Sunday
    TimeOfDay startTime;
    TimeOfDay endTime;
    qint64 officeId = 0;
    qint64 weekIndex = 0; // 0-based week of the rotation

    // Throws RowReadError when created_at, therapist_id, weekday, a time or office_id is missing or
    // malformed ("8:5" is a time: 08:05).
    static TherapistWorkingHour fromJson(const Row& row);
    Row toJson() const;
};
