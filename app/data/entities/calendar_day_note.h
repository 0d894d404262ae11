#pragma once

#include <optional>

#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// A note attached to one calendar day of the practice (backend table "calendar_day_note"). No copyWith.
struct CalendarDayNote {
    std::optional<qint64> id;
    qint64 officeId = 0;
    DateTime date; // local midnight of the day when read from a row
    QString note;
    DateTime createdAt;
    DateTime updatedAt;
    bool deleted = false;

    // Decrypts the note first. The date is the day as written in the text, at local midnight, whatever
    // zone the text names; a missing or unreadable date or timestamp is the clock's current time. Throws
    // RowReadError only when office_id is missing or no integer, or deleted is no boolean.
    static CalendarDayNote fromJson(const Row& row, const Clock& clock = Clock::system());
    // The date as "YYYY-MM-DD" of its own calendar date. Encrypted.
    Row toJson() const;
};
