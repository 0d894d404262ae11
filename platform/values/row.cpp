/*
 * Turns JSON values into plain text or compact JSON, finds object entries and frees rows. Both
 * text paths walk a value recursively and share one layout for doubles; they part on strings,
 * which one leaves bare and the other quotes and escapes, and on NaN and infinities, which one
 * prints and the other refuses with ArgumentError. Lookup and release work on the vectors beneath
 * nlohmann's objects and arrays; the only state between lookups is the position the caller holds.
 */
#include "platform/values/row.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include <QByteArrayView>
#include <QStringList>

#include "platform/errors/errors.h"
#include "platform/values/utf8_text.h"

namespace {

// Shortest round-trip digits from std::to_chars, laid out like JavaScript's Number.prototype.toString
// (fixed notation for 1e-6 <= |x| < 1e21, exponent form outside), plus ".0" on integral fixed values.
std::string doubleText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Zero is settled here because the sign test further down, value < 0, is false for -0.0 and
    // would lose the minus.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";

    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const auto e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    // From here on digits and exponent are apart: 12.5 arrives as "1.25e+01" and becomes digits
    // "125" with exponent 1, so the point belongs after two digits.
    if (digits.size() > 1)
        digits.erase(1, 1); // the "."
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    const int digitCount = int(digits.size());
    const int pointPosition = exponent + 1; // digits before the decimal point

    std::string text = value < 0 ? "-" : "";
    // Integral values: 1e20 has one digit and point position 21, so 20 zeros are appended; 1e21
    // has position 22 and ends in the exponent branch.
    if (digitCount <= pointPosition && pointPosition <= 21) {
        text += digits + std::string(std::size_t(pointPosition - digitCount), '0') + ".0";
    } else if (0 < pointPosition && pointPosition <= 21) {
        text += digits.substr(0, std::size_t(pointPosition)) + "." + digits.substr(std::size_t(pointPosition));
    } else if (-6 < pointPosition && pointPosition <= 0) {
        // 0.000001 has point position -5 and gets five zeros after "0."; 1e-7 has position -6 and
        // falls through to "1e-7".
        text += "0." + std::string(std::size_t(-pointPosition), '0') + digits;
    } else {
        text += digits.substr(0, 1);
        if (digitCount > 1)
            text += "." + digits.substr(1);
        text += (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
    }
    return text;
}

void appendCompactJson(const Row& value, std::string& out)
{
    switch (value.type()) {
    case Row::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            // Wrapping the key in a Row lets dump() add the quotes and escapes.
            out += Row(key).dump();
            out += ':';
            appendCompactJson(item, out);
        }
        out += '}';
        return;
    }
    case Row::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                out += ',';
            first = false;
            appendCompactJson(item, out);
        }
        out += ']';
        return;
    }
    case Row::value_t::number_float: {
        const double number = value.get<double>();
        // Checked here because dump() would silently write null for such a number.
        if (!std::isfinite(number))
            throw ArgumentError(QStringLiteral("%1 cannot be written as JSON").arg(QString::fromStdString(doubleText(number))));
        out += doubleText(number);
        return;
    }
    default:
        out += value.dump();
        return;
    }
}

} // namespace

QString textForm(const Row& value)
{
    switch (value.type()) {
    case Row::value_t::null:
        return QStringLiteral("null");
    case Row::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Row::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Row::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Row::value_t::number_float:
        return QString::fromStdString(doubleText(value.get<double>()));
    case Row::value_t::string:
        return utf8Text(value.get_ref<const std::string&>());
    case Row::value_t::array: {
        QStringList parts;
        for (const auto& item : value)
            parts << textForm(item);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case Row::value_t::object: {
        QStringList parts;
        for (const auto& [key, item] : value.items())
            parts << QString::fromStdString(key) + QStringLiteral(": ") + textForm(item);
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    default: // binary and discarded values never come from a parsed row
        return QString::fromStdString(value.dump());
    }
}

QString rowString(const Row& stringValue)
{
    if (!stringValue.is_string())
        throw ArgumentError(QStringLiteral("Expected a JSON string, got %1").arg(QString::fromUtf8(stringValue.type_name())));
    // A leading U+FEFF is part of the string.
    return utf8Text(stringValue.get_ref<const std::string&>());
}

Row rowValue(const QString& text)
{
    return Row(text.toStdString());
}

QString compactJson(const Row& value)
{
    std::string out;
    appendCompactJson(value, out);
    return QString::fromStdString(out);
}

bool isJsonInteger(const Row& value)
{
    // nlohmann answers true here for its unsigned type as well, so 17 passes whichever of the two
    // integer types holds it.
    return value.is_number_integer();
}

bool readsBackUnchanged(std::string_view utf8)
{
    return !utf8.starts_with("\xEF\xBB\xBF") && QByteArrayView(utf8.data(), qsizetype(utf8.size())).isValidUtf8();
}

// A miss leaves `position` unchanged. The result points into `object` and holds only as long as
// its entries are not changed or moved.
const Row* findFrom(const Row& object, std::string_view key, std::size_t& position)
{
    if (!object.is_object())
        return nullptr;
    // ordered_map hides the vector's positional access behind its key lookup.
    const auto& entries = static_cast<const Row::object_t::Container&>(object.get_ref<const Row::object_t&>());
    const std::size_t count = entries.size();
    const std::size_t start = position < count ? position : 0;
    for (std::size_t step = 0; step < count; ++step) {
        // Wraps without a division: with three entries and position 2 the order is 2, 0, 1. A
        // position at or past the end starts at 0.
        const std::size_t i = start + step < count ? start + step : start + step - count;
        if (entries[i].first == key) {
            position = i + 1;
            return &entries[i].second;
        }
    }
    return nullptr;
}

namespace {

// Clearing the vector destroys the entries in place, so the row's own destructor later finds an
// empty object and has nothing to move to its heap stack.
void releaseEntries(Row& value) noexcept
{
    if (value.is_object())
        value.get_ref<Row::object_t&>().clear();
}

} // namespace

void releaseRows(std::vector<Row>& rows) noexcept
{
    // The entries must go before rows.clear(), which then only destroys emptied objects; rows of
    // other types are left to it as they are.
    for (Row& row : rows)
        releaseEntries(row);
    rows.clear();
}

void releaseRow(Row& row) noexcept
{
    // The type is tested before get_ref, which throws on a mismatch and would end the program in a
    // noexcept function. A row that is neither array nor object keeps its value.
    if (row.is_array())
        releaseRows(row.get_ref<Row::array_t&>()); // a list of rows is a std::vector<Row>
    else
        releaseEntries(row);
}
