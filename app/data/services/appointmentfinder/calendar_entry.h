#pragma once

#include <optional>

#include <QString>

#include "app/data/entities/calendar_entry_type.h"
#include "platform/values/date_time_range.h"

// "CalendarEntryType.therapistBlocked" and so on.
QString calendarEntryTypeText(CalendarEntryType type);

// One entry of the planner's preview calendar, as the finder makes it.
struct CalendarEntry {
    CalendarEntryType type = CalendarEntryType::therapistBlocked;
    DateTimeRange range;
    // The appointment's therapist on `patientOld`, the slot's on `patientNew`; none otherwise.
    std::optional<qint64> therapist;
    // Left empty by the finder; the planner fills in the plan's prescription.
    std::optional<qint64> prescriptionId;

    friend bool operator==(const CalendarEntry&, const CalendarEntry&) = default;

    // "CalendarEntry(type: CalendarEntryType.patientOld, range: 2025-03-03 08:00:00.000 - 2025-03-03
    // 08:30:00.000, therapist: 7)"; "null" without a therapist.
    QString toString() const;
};
