#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <QString>

#include <nlohmann/json.hpp>

// A backend or fixture row: keeps key order (toJson order) and tells the integer 17 from the number 17.0.
using Row = nlohmann::ordered_json;

// The value as text the way the rows' texts were produced: integers in decimal; doubles in the shortest
// form that reads back to the same value, with ".0" on integral values and exponent form from 1e21 and
// below 1e-6 ("12.0", "0.1", "1e+21", "1e-7"), "NaN", "Infinity", "-Infinity"; true/false; "null";
// strings unchanged. Lists and maps give their elements' text forms joined by ", " in "[...]" or
// "{key: value}" ("[1, 2, a]", "{a: 1, b: x}") - strings unquoted, so the result is not JSON.
QString textForm(const Row& value);

// The text of a JSON string. Throws ArgumentError when the value is not a string.
QString rowString(const Row& stringValue);
// A QString as a JSON string value.
Row rowValue(const QString& text);

// Compact JSON ("{"a":1,"b":[1.5,"x"]}"). Doubles are written in their text form ("12.0", "1e+21",
// "100000000000000000000.0") rather than nlohmann's dump() form, which switches to exponents from 1e16 and
// below 1e-4 ("1e+16", "1e-05"); everything else is as dump() writes it. NaN and infinities have no JSON
// form: ArgumentError.
QString compactJson(const Row& value);

// True for a JSON integer (signed or unsigned); a double with an integral value such as 17.0 is not one.
bool isJsonInteger(const Row& value);

// Whether a QString made from these bytes gives the same bytes back: well-formed UTF-8 (no cut-off
// sequences, surrogates or overlong forms) that does not start with a byte order mark, which the QString
// would drop. Such a text can go on as it stands instead of through a QString.
bool readsBackUnchanged(std::string_view utf8);

// The value under `key` in an object (null when there is none or `object` is no object), searched from
// entry `position` on and around; `position` then points after the entry found. A reader that takes the
// keys in the object's own order passes the position on and finds each key at its first comparison.
const Row* findFrom(const Row& object, std::string_view key, std::size_t& position);

// Frees the entries of a row, or of each row in a list of rows, one by one and leaves the row empty.
// nlohmann's destructor first moves every entry of an object or list onto a heap stack of its own, so that
// deep nesting cannot exhaust the call stack; for the flat rows of a page that doubles the cost of freeing
// them. Values nested deeper than the row's own entries are still freed by that destructor.
void releaseRow(Row& row) noexcept;
// releaseRow for each row, then an empty list.
void releaseRows(std::vector<Row>& rows) noexcept;
