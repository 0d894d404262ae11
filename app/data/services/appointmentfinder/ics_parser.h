#pragma once

// A small reader for the calendar files of other calendar programs: only the events with their summary,
// start and end are read. Recurrence rules, time zone definitions and every other component and property
// are ignored; a time zone parameter is not evaluated (such times are local times of this device).
//
// Decided: an own reader instead of a full calendar library, because the import must keep what it can read
// of a damaged file: events read before a missing END:VCALENDAR or an unfinished event stay, an unknown
// escape gives its character, a date value with trailing characters gives its first eight digits, and the
// markers are matched exactly as written (case-sensitive). The reader never fails on content.

#include <optional>

#include <QList>
#include <QString>

#include "platform/values/date_time.h"

struct IcsEvent {
    QString summary;               // unescaped and trimmed; "" when the event has none
    DateTime start;
    std::optional<DateTime> end;   // none when the event has no readable end

    friend bool operator==(const IcsEvent&, const IcsEvent&) = default;
};

class IcsParser {
public:
    // The events in file order.
    static QList<IcsEvent> parse(const QString& text);
};
