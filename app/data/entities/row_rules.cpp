/*
 * Turns single values of a backend row into typed fields and typed fields back into row values. A
 * read starts in find, which settles the key and treats a missing key and null alike; the rule
 * then checks the JSON kind and converts. Failing rules throw RowReadError, while lenient ones
 * hand back the unusable state so that the caller can still choose a default. The key lookup keeps
 * a per-thread memory of its last position; the other functions keep no state between calls.
 */
#include "app/data/entities/row_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "app/data/crypto/entity_json_crypto.h"

namespace {

// The pointer refers into the caller's row and the key views the name the caller passed, so both
// last only as long as those do.
struct Found {
    const Row* value; // null when the key is missing or holds null
    std::string_view key;
};

// The value under `name`, or null. An entity reads its row mostly in the row's own key order, so the
// search starts after the key found last in the same row: reading a row is linear in its keys, not
// quadratic.
const Row* valueOf(const Row& row, std::string_view name)
{
    // Kept per thread, so rows read on different threads do not disturb each other's position. The
    // row is recognised by its address, and another row starts at 0.
    thread_local const Row* lastRow = nullptr;
    thread_local std::size_t next = 0;
    std::size_t position = lastRow == &row ? next : 0;
    const Row* value = findFrom(row, name, position);
    if (value) {
        lastRow = &row;
        next = position;
    }
    return value;
}

// Falls back to the second key when the first is missing or null. The key reported is the one
// whose value is used, or the first when neither has one, so an error names the place to look in
// the row.
Found find(const Row& row, const Key& key)
{
    if (row.is_object()) {
        const Row* value = valueOf(row, key.first);
        if (value && !value->is_null())
            return {value, key.first};
        if (!key.fallback.empty()) {
            const Row* fallback = valueOf(row, key.fallback);
            if (fallback && !fallback->is_null())
                return {fallback, key.fallback};
        }
    }
    return {nullptr, key.first};
}

// Compares with the ASCII range because QChar::isDigit also accepts digits of other scripts. Empty
// text passes, so callers check the length first.
bool isAsciiDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// "YYYY-MM-DD" in ASCII digits.
bool isPlainDate(QStringView text)
{
    return text.size() == 10 && text[4] == u'-' && text[7] == u'-' && isAsciiDigits(text.first(4))
        && isAsciiDigits(text.mid(5, 2)) && isAsciiDigits(text.mid(8, 2));
}

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QString kindOf(const Row& value)
{
    switch (value.type()) {
    case Row::value_t::null:
        return QStringLiteral("null");
    case Row::value_t::boolean:
        return QStringLiteral("a flag");
    case Row::value_t::number_integer:
    case Row::value_t::number_unsigned:
        return QStringLiteral("an integer");
    case Row::value_t::number_float:
        return QStringLiteral("a number");
    case Row::value_t::string:
        return QStringLiteral("a text");
    case Row::value_t::array:
        return QStringLiteral("a list");
    case Row::value_t::object:
        return QStringLiteral("a map");
    default:
        return QStringLiteral("an unsupported value");
    }
}

[[noreturn]] void fail(std::string_view key, const QString& reason)
{
    throw RowReadError(keyText(key), reason);
}

[[noreturn]] void failMissing(std::string_view key)
{
    fail(key, QStringLiteral("missing"));
}

[[noreturn]] void failKind(std::string_view key, const char* expected, const Row& got)
{
    fail(key, QStringLiteral("expected %1, got %2").arg(QLatin1String(expected), kindOf(got)));
}

// A JSON integer within the signed 64-bit range.
std::optional<qint64> integerOf(const Row& value)
{
    // Precondition: the caller has checked for an integer, since get would convert a float
    // silently. The library stores non-negative parsed integers as unsigned, and
    // 9223372036854775808 would turn negative in the cast below without the range test.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(unsignedValue);
    }
    return value.get<qint64>();
}

// Rounds toward zero: 17.9 gives 17 and -17.9 gives -17.
std::optional<qint64> truncated(double value)
{
    // The exclusive upper bound is 2^63 itself; every double below it fits.
    constexpr double limit = 9223372036854775808.0;
    // Converting a double outside the target range is undefined behaviour, so the bounds come
    // first. NaN needs its own test because it compares false with both. The lower bound -2^63 is
    // exact as a double and is allowed.
    if (!std::isfinite(value) || value >= limit || value < -limit)
        return std::nullopt;
    return qint64(std::trunc(value));
}

QString textOf(const Row& value)
{
    // A string is taken without its JSON quotes; another kind goes through the one-argument
    // textForm, so 12 reads as "12".
    return value.is_string() ? rowString(value) : textForm(value);
}

// ASCII of a trimmed text, or empty when it holds anything else (no number does).
std::string asciiOf(const QString& text)
{
    const QString trimmed = text.trimmed();
    std::string out;
    out.reserve(std::size_t(trimmed.size()));
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7f)
            return {};
        out += char(c.unicode());
    }
    return out;
}

// Optional sign, then decimal digits only.
std::optional<qint64> parseDecimalInteger(const QString& text)
{
    std::string ascii = asciiOf(text);
    std::string_view digits = ascii;
    // from_chars accepts a minus but no leading plus, so the sign is taken off here and only a
    // minus is put back.
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Parse with the sign so that the smallest value fits.
    std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    qint64 result = 0;
    const auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), result);
    // Digits alone can still overflow: "9223372036854775808" gives none, while the same digits
    // with a minus give the smallest qint64.
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return result;
}

// Optional sign, digits with an optional fraction (or a fraction alone), optional exponent.
std::optional<double> parseDecimalNumber(const QString& text)
{
    std::string ascii = asciiOf(text);
    std::string_view rest = ascii;
    // Rebuilt in the form from_chars takes: no leading plus and a lower-case e, so " +1.5E3"
    // becomes "1.5e3" and yields 1500. Copying only checked characters also keeps out "inf" and
    // "nan", which from_chars would accept.
    std::string number;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        if (rest.front() == '-')
            number += '-';
        rest.remove_prefix(1);
    }
    const auto digitRun = [&rest]() {
        std::size_t n = 0;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
            ++n;
        return n;
    };
    const std::size_t whole = digitRun();
    number += rest.substr(0, whole);
    rest.remove_prefix(whole);
    std::size_t fraction = 0;
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        fraction = digitRun();
        number += '.';
        number += rest.substr(0, fraction);
        rest.remove_prefix(fraction);
    }
    // One side of the point is enough: "5." and ".5" pass, "." and "e3" do not.
    if (whole == 0 && fraction == 0)
        return std::nullopt;
    if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
        number += 'e';
        rest.remove_prefix(1);
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
            number += rest.front();
            rest.remove_prefix(1);
        }
        const std::size_t exponent = digitRun();
        if (exponent == 0)
            return std::nullopt;
        number += rest.substr(0, exponent);
        rest.remove_prefix(exponent);
    }
    if (!rest.empty())
        return std::nullopt;
    double result = 0;
    // from_chars, unlike strtod, ignores the process locale (a German locale would want a decimal comma).
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    // Tested before the range error because from_chars also moves past the whole pattern when the
    // value is out of range; a shorter end means that part of the text did not match.
    if (end != number.data() + number.size())
        return std::nullopt;
    // The result is left unmodified on this error, so the direction has to come from the text:
    // "1e-400" gives 0, "1e400" gives none.
    if (error == std::errc::result_out_of_range) {
        // Too small in magnitude is zero once truncated; too large is no integer.
        const bool underflow = number.find("e-") != std::string::npos;
        return underflow ? std::optional<double>(0.0) : std::nullopt;
    }
    if (error != std::errc())
        return std::nullopt;
    return result;
}

template <class Result, class Convert>
Result lenientTimestampWith(const Row& row, const Key& key, Convert convert)
{
    const Found found = find(row, key);
    if (!found.value)
        return Result::absent(found.key);
    // Strings are parsed from their UTF-8 bytes without a detour through QString. Another kind is
    // tried in its text form, so the number 20240301 is offered to the parser as "20240301".
    const std::optional<DateTime> parsed = found.value->is_string()
        ? DateTime::tryParseUtf8(found.value->get_ref<const std::string&>())
        : DateTime::tryParse(textOf(*found.value));
    if (!parsed)
        return Result::unusable(found.key);
    return Result::of(convert(*parsed), found.key);
}

// Counterpart for the failing rules: the kind is checked first, so get_ref meets a string only,
// and a number is refused even if its digits would form a date.
template <class Convert>
Read<DateTime> strictTimestampWith(const Row& row, const Key& key, Convert convert)
{
    const Found found = find(row, key);
    if (!found.value)
        return Read<DateTime>::absent(found.key);
    if (!found.value->is_string())
        failKind(found.key, "an ISO-8601 text", *found.value);
    const std::optional<DateTime> parsed = DateTime::tryParseUtf8(found.value->get_ref<const std::string&>());
    if (!parsed)
        fail(found.key, QStringLiteral("not an ISO-8601 date or date-time"));
    return Read<DateTime>::of(convert(*parsed), found.key);
}

} // namespace

// The base class is initialised before the members, so the message is put together from key and
// reason before they are moved away. A missing "name" gives: row key "name": missing.
RowReadError::RowReadError(QString key, QString reason)
    : FormatError(QStringLiteral("row key \"%1\": %2").arg(key, reason)), key_(std::move(key)), reason_(std::move(reason))
{
}

namespace rd {

qint64 strictInt(const Row& row, Key key)
{
    return optionalInt(row, key).required();
}

Read<qint64> optionalInt(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        return Read<qint64>::absent(found.key);
    if (!isJsonInteger(*found.value))
        failKind(found.key, "an integer", *found.value);
    const std::optional<qint64> value = integerOf(*found.value);
    // Reached by integers from 2^63 to 2^64 - 1. The JSON parser stores still larger ones as
    // floats, which the kind check above has refused.
    if (!value)
        fail(found.key, QStringLiteral("integer out of range"));
    return Read<qint64>::of(*value, found.key);
}

Read<qint64> numericInt(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        return Read<qint64>::absent(found.key);
    if (!found.value->is_number())
        failKind(found.key, "a number", *found.value);
    // Integers skip the way through double, which is exact only up to 2^53: 9007199254740993 would
    // come out as 9007199254740992.
    const std::optional<qint64> value =
        isJsonInteger(*found.value) ? integerOf(*found.value) : truncated(found.value->get<double>());
    if (!value)
        fail(found.key, QStringLiteral("number out of integer range"));
    return Read<qint64>::of(*value, found.key);
}

qint64 strictNumericInt(const Row& row, Key key)
{
    return numericInt(row, key).required();
}

LenientRead<qint64> lenientInt(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        return LenientRead<qint64>::absent(found.key);
    const Row& value = *found.value;
    std::optional<qint64> result;
    if (isJsonInteger(value))
        result = integerOf(value);
    else if (value.is_string())
        result = parseDecimalInteger(textOf(value));
    // Any other kind has a text form that is no decimal integer ("17.0", "true", "[1]").
    return result ? LenientRead<qint64>::of(*result, found.key) : LenientRead<qint64>::unusable(found.key);
}

LenientRead<qint64> lenientNumber(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        return LenientRead<qint64>::absent(found.key);
    const Row& value = *found.value;
    std::optional<qint64> result;
    if (isJsonInteger(value)) {
        result = integerOf(value);
    } else if (value.is_number_float()) {
        result = truncated(value.get<double>());
    } else if (value.is_string()) {
        // Two steps can refuse: "abc" does not parse, and "1e30" parses but does not fit. "-3.7"
        // gives -3. A flag, list or map reaches no branch and stays unusable.
        if (const std::optional<double> number = parseDecimalNumber(textOf(value)))
            result = truncated(*number);
    }
    return result ? LenientRead<qint64>::of(*result, found.key) : LenientRead<qint64>::unusable(found.key);
}

QString strictText(const Row& row, Key key)
{
    return optionalText(row, key).required();
}

Read<QString> optionalText(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        return Read<QString>::absent(found.key);
    if (!found.value->is_string())
        failKind(found.key, "a text", *found.value);
    return Read<QString>::of(textOf(*found.value), found.key);
}

Read<QString> anyText(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        return Read<QString>::absent(found.key);
    return Read<QString>::of(textOf(*found.value), found.key);
}

QString textForm(const Row& row, Key key)
{
    return anyText(row, key).orDefault(QStringLiteral("null"));
}

bool flagWithDefault(const Row& row, Key key, bool fallback)
{
    return optionalFlag(row, key).orDefault(fallback);
}

Read<bool> optionalFlag(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        return Read<bool>::absent(found.key);
    if (!found.value->is_boolean())
        failKind(found.key, "true or false", *found.value);
    return Read<bool>::of(found.value->get<bool>(), found.key);
}

bool strictFlag(const Row& row, Key key)
{
    return optionalFlag(row, key).required();
}

bool trueTest(const Row& row, Key key)
{
    const Found found = find(row, key);
    return found.value && found.value->is_boolean() && found.value->get<bool>();
}

bool trueOrOneTest(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        return false;
    if (found.value->is_boolean())
        return found.value->get<bool>();
    // The optional compares unequal to 1 when it is empty, so an out-of-range integer is false.
    // 1.0 and "1" are no JSON integers and give false too.
    return isJsonInteger(*found.value) && integerOf(*found.value) == 1;
}

LenientRead<DateTime> lenientTimestamp(const Row& row, Key key)
{
    return lenientTimestampWith<LenientRead<DateTime>>(row, key, [](const DateTime& t) { return t.toLocal(); });
}

LenientRead<DateTime> lenientUtcTimestamp(const Row& row, Key key)
{
    return lenientTimestampWith<LenientRead<DateTime>>(row, key, [](const DateTime& t) { return t.toUtc(); });
}

LenientRead<DateTime> lenientZonedTimestamp(const Row& row, Key key)
{
    return lenientTimestampWith<LenientRead<DateTime>>(row, key, [](const DateTime& t) { return t; });
}

Read<DateTime> strictTimestamp(const Row& row, Key key)
{
    return strictTimestampWith(row, key, [](const DateTime& t) { return t.toLocal(); });
}

Read<DateTime> zonedTimestamp(const Row& row, Key key)
{
    return strictTimestampWith(row, key, [](const DateTime& t) { return t; });
}

LenientRead<DateTime> calendarDate(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        return LenientRead<DateTime>::absent(found.key);
    QString text = textOf(*found.value);
    // Older releases wrote years before 1000 with three digits ("987-03-05"); such rows read as written.
    if (text.size() > 3 && text.at(3) == u'-' && isAsciiDigits(QStringView(text).first(3)))
        text.prepend(u'0');
    // A plain date, the common case, parses to exactly this value: one local-time conversion, not two.
    if (isPlainDate(text)) {
        const QStringView date(text);
        return LenientRead<DateTime>::of(
            DateTime::local(date.first(4).toInt(), date.mid(5, 2).toInt(), date.mid(8, 2).toInt()), found.key);
    }
    // The parsed value is not used: the parse only shows that the text is a date, since converting
    // its zone could move the day.
    if (!DateTime::tryParse(text))
        return LenientRead<DateTime>::unusable(found.key);
    // The date as written, whatever follows it: "1980-05-07T23:30:00Z" and "1980-05-07T00:30:00+02:00"
    // are 7 May in every zone, although the second is an instant on 6 May in UTC.
    const bool dashed = text.at(4) == u'-';
    // In the dashed form "1980-05-07" month and day start at 5 and 8; without dashes, as in
    // "19800507", at 4 and 6. Whatever follows the day is not looked at.
    const int year = QStringView(text).first(4).toInt();
    const int month = QStringView(text).mid(dashed ? 5 : 4, 2).toInt();
    const int day = QStringView(text).mid(dashed ? 8 : 6, 2).toInt();
    return LenientRead<DateTime>::of(DateTime::local(year, month, day), found.key);
}

TimeOfDay timeOfDay(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        failMissing(found.key);
    if (!found.value->is_string())
        failKind(found.key, "a time of day text", *found.value);
    const std::optional<TimeOfDay> time = TimeOfDay::tryParse(textOf(*found.value));
    if (!time)
        fail(found.key, QStringLiteral("not a time of day (HH:mm or HH:mm:ss)"));
    return *time;
}

// Unlike anyText, a string keeps its JSON quotes and escapes, so wr::jsonValue can decode the text
// back to the same structure.
Read<QString> jsonText(const Row& row, Key key)
{
    const Found found = find(row, key);
    if (!found.value)
        return Read<QString>::absent(found.key);
    return Read<QString>::of(compactJson(*found.value), found.key);
}

} // namespace rd

namespace wr {

Row asIs(const QStringList& values)
{
    // Starts as an array, so an empty list is written as [] and not as null.
    Row list = Row::array();
    for (const QString& value : values)
        list.push_back(rowValue(value));
    return list;
}

Row utcTimestamp(const std::optional<DateTime>& value)
{
    return value ? rowValue(value->toUtc().toIso8601String()) : Row(nullptr);
}

Row zonedTimestamp(const std::optional<DateTime>& value)
{
    return value ? rowValue(value->toIso8601String()) : Row(nullptr);
}

Row dateText(const std::optional<DateTime>& value)
{
    const std::optional<QString> text = formatDateOnly(value);
    return text ? rowValue(*text) : Row(nullptr);
}

Row localMidnightText(const std::optional<DateTime>& value)
{
    if (!value)
        return Row(nullptr);
    // Year, month and day are taken from the value as it stands, without a zone conversion first,
    // and rebuilt as a local value; that drops the time and any Z.
    return rowValue(DateTime::local(value->year(), value->month(), value->day()).toIso8601String());
}

Row timeText(const TimeOfDay& value)
{
    return rowValue(value.toHHmmss());
}

Row timeText(const std::optional<TimeOfDay>& value)
{
    return value ? timeText(*value) : Row(nullptr);
}

Row jsonValue(const std::optional<QString>& text, EmptyJson empty)
{
    // Handled before parsing because empty text is no valid JSON and would otherwise be written as
    // an empty string.
    if (!text || text->isEmpty())
        return empty == EmptyJson::AsEmptyList ? Row::array() : Row(nullptr);
    // Without exceptions a failed parse returns a discarded value. So "[1,2]" becomes a list, "12"
    // the number 12, and "abc" stays the text "abc".
    Row decoded = Row::parse(text->toStdString(), nullptr, /*allow_exceptions=*/false);
    return decoded.is_discarded() ? rowValue(*text) : decoded;
}

} // namespace wr
