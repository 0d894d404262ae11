#pragma once

// Parsing the ISO-8601 text of a row value straight from its UTF-8 bytes: the backend's timestamps are
// short ASCII texts, widened on the stack instead of through a QString per value.

#include <optional>
#include <string_view>

#include "platform/values/date_time.h"

// DateTime::tryParse of the text (any text: non-ASCII or long ones take the QString way, same result).
std::optional<DateTime> parseTimestampText(std::string_view utf8);
