#pragma once

#include "platform/values/date_time_range.h"
#include "platform/values/row.h"

struct DateTimeRangeParsing {
    // A range from a slot object {"start": ISO-8601 text, "end": ISO-8601 text}, both as local times.
    // FormatError "Map must contain 'start' and 'end' keys." without both keys, and "Error parsing date
    // strings from map: " + the cause when a value is no readable date-time text.
    static DateTimeRange fromMap(const Row& map);
};
