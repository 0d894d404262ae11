#pragma once

#include <optional>

#include <QString>

#include "platform/values/date_time.h"
#include "platform/values/row.h"
#include "platform/values/time_of_day.h"

// A recurring weekly meeting that blocks a therapist's calendar (backend table "therapist_meetings"). No
// encrypted columns, no copyWith.
struct TherapistMeeting {
    std::optional<qint64> id;
    DateTime createdAt;
    std::optional<qint64> therapistId;
    qint64 officeId = 0;
    QString title;
    qint64 weekday = 0; // 0 = Monday … 6 = Sunday
    TimeOfDay startTime;
    TimeOfDay endTime;
    bool deleted = false;

    // Throws RowReadError when created_at, office_id, weekday or a time is missing or malformed.
    static TherapistMeeting fromJson(const Row& row);
    Row toJson() const;
};
