#pragma once

// Approximate positions of German postal codes from a table built into the program
// (scripts/make_postal_codes.js): the code's town, or the middle of its neighbouring codes. Good for a map of
// where patients come from; no network needed.

#include <optional>
#include <utility>

#include <QString>

namespace postal_codes {

// Latitude and longitude of a five-digit German postal code (surrounding blanks ignored); empty for a code
// the table does not know or anything else.
std::optional<std::pair<double, double>> locate(const QString& code);

// The position as a patient's stored location: "48.782,9.177".
std::optional<QString> locationText(const QString& code);

} // namespace postal_codes
