/*
 * Checks the shape of a slot object first, then converts both values through parseValue, which
 * refuses anything but text.
 */
#include "app/data/services/appointmentfinder/date_time_range_parsing.h"

#include <exception>

#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

DateTime parseValue(const Row& value)
{
    if (!value.is_string())
        throw FormatError(u"not a text: "_s + QString::fromStdString(value.dump()));
    return DateTime::parse(QString::fromStdString(value.get<std::string>())).toLocal();
}

} // namespace

DateTimeRange DateTimeRangeParsing::fromMap(const Row& map)
{
    if (!map.is_object() || !map.contains("start") || !map.contains("end"))
        throw FormatError(u"Map must contain 'start' and 'end' keys."_s);
    // Also catches parseValue's own error, so every unreadable value gets the same prefix. Braces
    // evaluate in order: if both values are bad, the message names the start.
    try {
        return DateTimeRange{parseValue(map["start"]), parseValue(map["end"])};
    } catch (...) {
        throw FormatError(u"Error parsing date strings from map: "_s + describeError(std::current_exception()));
    }
}
