#pragma once

// Typed euro amounts become integer cents only here, and cents become the text an amount field starts
// with. German input: "," or "." before the cents, the other one (or both, when three or more digits
// follow the last one) read as thousands separators.

#include <optional>

#include <QString>

// The text an amount field starts with: "12,50", "-1,50", "0,05"; empty for 0.
QString formatCentsToEuroInput(qint64 cents);

// "12,5" 1250, "1.234,56" 123456, "1,234.56" 123456, "1.234" 123400, ",5" 50, "5," 500, "- 3 €" -300,
// "12,345" 1234500. None for an empty text, anything besides digits, "." and "," after one leading "-",
// and an amount beyond the qint64 range.
std::optional<qint64> tryParseEuroToCents(const QString& text);
// As tryParseEuroToCents, 0 in place of none.
qint64 parseEuroToCents(const QString& text);
// For form fields: none for a missing or blank value (an empty field is allowed), "Ungültiger Betrag" for
// a text that gives no amount.
std::optional<QString> euroInputValidator(const std::optional<QString>& text);
