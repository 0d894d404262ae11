/*
 * Runs table requests against SQLite with the row policies, error codes and value forms of a
 * PostgreSQL backend. execute() resolves the table and the selected columns, then a read becomes
 * one SELECT, while writes end in insertOne, updateOne or deleteOne, one row at a time. Those
 * check the row, write it, append a RowChange for listeners and add an audit entry. Values cross
 * between JSON and SQL through toSql on the way in and fromSql or jsonOf on the way out, which
 * must stay mirror images. Verified references, the audit actor and the listener flag hold for one
 * request and are renewed at its start. Checks may throw after rows were written, so the caller
 * has to wrap a request in a transaction.
 */
#include "backend/table_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include <QByteArray>
#include <QStringDecoder>

#include "backend/appointment_overlap.h"
#include "backend/audit_subject.h"
#include "backend/bank_booking_status.h"
#include "backend/test_practice_pins.h"
#include "platform/backend/role_rights.h"
#include "platform/errors/errors.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// Deep enough for every chain of child rows the catalogue has; guards against a cycle in a custom one.
constexpr int maxCascadeDepth = 8;
const QString idColumn = u"id"_s;
const QString createdAtColumn = u"created_at"_s;
const QString updatedAtColumn = u"updated_at"_s;
const QString deletedColumn = u"deleted"_s;
const QString appointmentTable = u"appointment"_s;
const QString bankTransactionTable = u"bank_transaction"_s;

// Doubles embedded quotes, so that a"b becomes "a""b" and the name cannot end its own quoting.
QString quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(u'"', u"\"\""_s);
    return u'"' + escaped + u'"';
}

// Three gives "?, ?, ?" and zero gives an empty text; the callers that build an IN list write the
// condition 0 for an empty list instead of calling this.
QString placeholders(std::size_t count)
{
    QString text;
    for (std::size_t i = 0; i < count; ++i)
        text += (i == 0) ? u"?"_s : u", ?"_s;
    return text;
}

// Booleans are kept as 0 or 1 and instants as microseconds since 1970, so both compare and sort as
// integers. JSON and dates are kept as text.
QString sqlTypeOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer:
    case ColumnType::Bool:
    case ColumnType::Instant:
        return u"INTEGER"_s;
    case ColumnType::Number:
        return u"REAL"_s;
    case ColumnType::Text:
    case ColumnType::Json:
    case ColumnType::DateText:
        return u"TEXT"_s;
    }
    return u"TEXT"_s;
}

// PostgreSQL's names for the types, for error messages and columnTypeName; the storage types
// SQLite sees come from sqlTypeOf.
QString typeNameOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer:
        return u"bigint"_s;
    case ColumnType::Number:
        return u"double precision"_s;
    case ColumnType::Bool:
        return u"boolean"_s;
    case ColumnType::Text:
        return u"text"_s;
    case ColumnType::Json:
        return u"jsonb"_s;
    case ColumnType::Instant:
        return u"timestamp with time zone"_s;
    case ColumnType::DateText:
        return u"date"_s;
    }
    return u"text"_s;
}

QString shortText(const Row& value)
{
    // A string is shown bare and anything else as JSON, cut at 80 characters so that a large body
    // does not come back whole inside the error message.
    QString text = value.is_string() ? rowString(value) : compactJson(value);
    if (text.size() > 80)
        text = text.left(80) + u"…"_s;
    return text;
}

[[noreturn]] void invalidValue(const ColumnDef& column, const Row& value)
{
    // 22007 is the SQL code for a malformed date or time, 22P02 the one for other text that does
    // not fit its type.
    const QString code = (column.type == ColumnType::Instant || column.type == ColumnType::DateText) ? u"22007"_s
                                                                                                        : u"22P02"_s;
    throw BackendError(u"invalid input syntax for type %1: \"%2\""_s.arg(typeNameOf(column.type), shortText(value)),
                       code, u"column \"%1\""_s.arg(column.name));
}

[[noreturn]] void rowPolicyViolation(const TableDef& table)
{
    throw BackendError(u"new row violates row-level security policy for table \"%1\""_s.arg(table.name), u"42501"_s);
}

// Nothing comes back for null as well as for other types, so callers treat a null reference or
// practice as an absent one.
std::optional<std::int64_t> integerOf(const SqlValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return *integer;
    return std::nullopt;
}

// Only for the detail text of a duplicate-key error. Null and binary values both print as "null".
QString sqlValueText(const SqlValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return QString::number(*integer);
    if (const auto* real = std::get_if<double>(&value))
        return QString::number(*real);
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    return u"null"_s;
}

// A JSON value as the column stores it; BackendError "22P02"/"22007" when it does not fit the type.
SqlValue toSql(const ColumnDef& column, const Row& value)
{
    // Null fits each column type here; whether a null is acceptable is left to the later checks.
    // For a JSON column this means that a JSON null is stored as SQL NULL.
    if (value.is_null())
        return std::monostate{};
    switch (column.type) {
    case ColumnType::Integer:
        if (value.is_number_integer()) {
            // The library counts unsigned numbers as integers too. One above the signed maximum,
            // such as 9223372036854775808, would turn negative in the conversion, so it is refused
            // first.
            if (value.is_number_unsigned()
                && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                invalidValue(column, value);
            return value.get<std::int64_t>();
        }
        if (value.is_number_float()) {
            // A whole float such as 3.0 is taken as 3, while 3.5 is refused. The bound lies just
            // below 2^63 (about 9.223e18), beyond which the cast to a 64-bit integer would be
            // undefined.
            const double number = value.get<double>();
            if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.2e18)
                return std::int64_t(number);
            invalidValue(column, value);
        }
        if (value.is_string()) {
            bool ok = false;
            // Surrounding blanks are allowed, so " 42 " becomes 42. An empty, partly numeric or
            // overflowing text leaves ok false and ends in the error below.
            const qlonglong number = rowString(value).trimmed().toLongLong(&ok);
            if (ok)
                return std::int64_t(number);
        }
        // invalidValue does not return, so control cannot fall through into the next case. The
        // same holds at the end of the other cases.
        invalidValue(column, value);
    case ColumnType::Number:
        if (value.is_number())
            return value.get<double>();
        if (value.is_string()) {
            bool ok = false;
            const double number = rowString(value).trimmed().toDouble(&ok);
            // The text form can spell an infinity or NaN, which has no JSON form to be read back
            // as, so only finite numbers pass.
            if (ok && std::isfinite(number))
                return number;
        }
        invalidValue(column, value);
    case ColumnType::Bool:
        if (value.is_boolean())
            return std::int64_t(value.get<bool>() ? 1 : 0);
        if (value.is_string()) {
            // Only the words true and false count, in upper or lower case; "1" and "yes" are
            // refused.
            const QString text = rowString(value).trimmed().toLower();
            if (text == u"true")
                return std::int64_t(1);
            if (text == u"false")
                return std::int64_t(0);
        }
        invalidValue(column, value);
    case ColumnType::Text:
        if (value.is_string())
            return rowString(value);
        // Numbers and booleans are stored in their text form, so 5 reads back as the string "5".
        // Objects and arrays are refused.
        if (value.is_number() || value.is_boolean())
            return textForm(value);
        invalidValue(column, value);
    case ColumnType::Json:
        // The value is stored as its compact JSON text, a string with its quotes, so that fromSql
        // can parse each stored text back.
        try {
            return compactJson(value);
        } catch (const ArgumentError&) {
            invalidValue(column, value); // NaN or an infinity has no JSON form
        }
    case ColumnType::Instant: {
        if (!value.is_string())
            invalidValue(column, value);
        // Stored as microseconds since 1970 in UTC, so the zone the client wrote is used for the
        // conversion and then lost: "1970-01-01T01:00:00+01:00" is stored as 0.
        const std::optional<qint64> micros = backendInstantOf(value.get_ref<const std::string&>());
        if (!micros)
            invalidValue(column, value);
        return *micros;
    }
    case ColumnType::DateText:
        // The text has to parse as a date, but is stored as it was written. Filters and sorting on
        // such a column therefore compare characters, not points in time.
        if (value.is_string() && DateTime::tryParseUtf8(value.get_ref<const std::string&>()))
            return rowString(value);
        invalidValue(column, value);
    }
    invalidValue(column, value);
}

// Two decimal digits of `value` (0..99) at `out`.
char* twoDigits(char* out, int value)
{
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
    return out + 2;
}

} // namespace

// Formats by integer arithmetic alone, with no date object in the usual range. The result has
// three decimals, or six when the microseconds are not a multiple of a thousand: 0 gives
// 1970-01-01T00:00:00.000Z and 1 gives 1970-01-01T00:00:00.000001Z.
std::string instantUtf8(qint64 micros)
{
    constexpr qint64 microsPerDay = 86'400'000'000;
    constexpr qint64 firstOfYear1 = -62'135'596'800'000'000; // 0001-01-01T00:00:00Z
    constexpr qint64 endOfYear9999 = 253'402'300'800'000'000; // 10000-01-01T00:00:00Z
    // The writer below has room for exactly four year digits; instants outside the years 1 to 9999
    // take the general route.
    if (micros < firstOfYear1 || micros >= endOfYear9999)
        return DateTime::fromMicrosecondsSinceEpoch(micros, true).toIso8601String().toStdString(); // signed, six-digit years
    // Rounds down, where plain division would round towards zero. For -1 this gives day -1 and
    // leaves 86,399,999,999 microseconds, which is 23:59:59.999999 on 1969-12-31; ofDay is thus
    // never negative.
    const qint64 days = micros >= 0 ? micros / microsPerDay : -((-micros + microsPerDay - 1) / microsPerDay);
    const qint64 ofDay = micros - days * microsPerDay;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const qint64 shifted = days + 719468;
    // Days are counted from 0000-03-01 in blocks of 400 years, or 146097 days. Starting the year
    // in March puts the leap day at its end, so month lengths do not depend on it. Negative day
    // numbers are shifted first to round down.
    const qint64 era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const qint64 dayOfEra = shifted - era * 146097;
    // Takes the leap days out before dividing by 365. For 1970-01-01 the shifted day is 719468,
    // the era 4 and the day of the era 135080, so this gives (135080 - 92 + 3 - 0) / 365 = 369.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, each five months have 153 days. In the 1970-01-01 example the day of the year
    // is 306, so the shifted month is 1532 / 153 = 10 and the day 306 - 306 + 1 = 1.
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    // Shifted months 0 to 9 are March to December, 10 and 11 are January and February. Those two
    // belong to the next calendar year, hence the added one: 369 + 1600 + 1 = 1970.
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const int hour = int(ofDay / 3'600'000'000);
    const int minute = int(ofDay / 60'000'000 % 60);
    const int second = int(ofDay / 1'000'000 % 60);
    const int millisecond = int(ofDay / 1000 % 1000);
    const int microsecond = int(ofDay % 1000);

    // The longest form, 2024-01-02T03:04:05.123456Z, takes 27 characters. No terminator is
    // written, as the string is built from the two pointers.
    char text[32];
    char* out = twoDigits(text, year / 100);
    out = twoDigits(out, year % 100);
    *out++ = '-';
    out = twoDigits(out, month);
    *out++ = '-';
    out = twoDigits(out, day);
    *out++ = 'T';
    out = twoDigits(out, hour);
    *out++ = ':';
    out = twoDigits(out, minute);
    *out++ = ':';
    out = twoDigits(out, second);
    *out++ = '.';
    *out++ = char('0' + millisecond / 100);
    out = twoDigits(out, millisecond % 100);
    // The last three digits appear only when they are not all zero, so 120,000 microseconds end in
    // ".120Z" and 120,045 in ".120045Z".
    if (microsecond != 0) {
        *out++ = char('0' + microsecond / 100);
        out = twoDigits(out, microsecond % 100);
    }
    *out++ = 'Z';
    return std::string(text, out);
}

namespace {

// Reads the column at its place in the SELECT list, undoing toSql. A new column type needs a
// branch here, in jsonOf and in toSql, or a written row and the same row read later would differ.
Row fromSql(const ColumnDef& column, const SqliteQuery& query, int index)
{
    if (query.isNull(index))
        return nullptr;
    switch (column.type) {
    case ColumnType::Integer:
        return query.integer(index);
    case ColumnType::Number:
        return query.real(index);
    case ColumnType::Bool:
        return query.integer(index) != 0;
    case ColumnType::Text:
    case ColumnType::DateText:
        return std::string(query.utf8(index)); // written from a QString: valid UTF-8
    case ColumnType::Json: {
        const std::string_view text = query.utf8(index);
        // Parsing throws on text that is not JSON. toSql writes compact JSON into these columns,
        // so text put there by another route has to be JSON too.
        return Row::parse(text.begin(), text.end());
    }
    case ColumnType::Instant:
        return instantUtf8(query.integer(index));
    }
    return nullptr;
}

// Does for a value still in memory what fromSql does for a stored one. It expects the alternative
// that toSql yields for the column type; std::get throws when it finds another one, so a value set
// by hand must use the same form.
Row jsonOf(const ColumnDef& column, const SqlValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return nullptr;
    switch (column.type) {
    case ColumnType::Integer:
        return std::get<std::int64_t>(value);
    case ColumnType::Number:
        return std::get<double>(value);
    case ColumnType::Bool:
        return std::get<std::int64_t>(value) != 0;
    case ColumnType::Text:
    case ColumnType::DateText:
        return rowValue(std::get<QString>(value));
    case ColumnType::Json:
        return Row::parse(std::get<QString>(value).toStdString());
    case ColumnType::Instant:
        return instantUtf8(std::get<std::int64_t>(value));
    }
    return nullptr;
}

QString columnList(const std::vector<const ColumnDef*>& columns)
{
    QString text;
    for (const ColumnDef* column : columns) {
        if (!text.isEmpty())
            text += u", "_s;
        text += quoted(column->name);
    }
    return text;
}

// The pointers lead into table.columns and hold only as long as the table definition stays where
// it is.
std::vector<const ColumnDef*> allColumns(const TableDef& table)
{
    std::vector<const ColumnDef*> columns;
    for (const ColumnDef& column : table.columns)
        columns.push_back(&column);
    return columns;
}

// Appends a key known to be new: an ordered object's operator[] searches its keys first, which costs
// quadratic time over the 40 to 77 columns of a row.
void appendNew(Row& object, const std::string& key, Row value)
{
    // Reaches the vector under the ordered object to append without a search. Nothing looks for
    // duplicates here, so a key added twice would stand twice in the row.
    auto& entries = static_cast<std::vector<std::pair<const std::string, Row>>&>(object.get_ref<Row::object_t&>());
    entries.emplace_back(key, std::move(value));
}

// The columns must be the ones the SELECT listed, in the same order, because each is read by its
// position. The row keeps that order, which fieldOf uses as its starting point for lookups.
Row readRow(const std::vector<const ColumnDef*>& columns, const SqliteQuery& query)
{
    Row row = Row::object();
    row.get_ref<Row::object_t&>().reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        appendNew(row, columns[i]->key, fromSql(*columns[i], query, int(i)));
    return row;
}

// Accepts one object or a list of objects and returns pointers into request.body, so the request
// must outlive them. An empty list is valid and yields no rows, which makes the write do nothing.
std::vector<const Row*> bodyRows(const TableRequest& request)
{
    std::vector<const Row*> rows;
    if (request.body.is_object()) {
        rows.push_back(&request.body);
    } else if (request.body.is_array()) {
        for (const Row& row : request.body) {
            if (!row.is_object())
                throw BackendError(u"Invalid body: every element must be an object"_s, u"PGRST102"_s);
            rows.push_back(&row);
        }
    } else {
        throw BackendError(u"Invalid body: expected an object or a list of objects"_s, u"PGRST102"_s);
    }
    return rows;
}

void applyReturning(std::vector<Row>& rows, Returning returning)
{
    const auto count = rows.size();
    // Single needs exactly one row and MaybeSingle at most one: with no rows the first throws and
    // the second passes. None is not counted at all; its rows are dropped afterwards.
    if ((returning == Returning::Single && count != 1) || (returning == Returning::MaybeSingle && count > 1))
        throw BackendError(u"JSON object requested, multiple (or no) rows returned"_s, u"PGRST116"_s,
                           u"The result contains %1 rows"_s.arg(count));
    if (returning == Returning::None)
        rows.clear();
}

using JsonWriter = nlohmann::detail::serializer<Row>;

// A JSON string as nlohmann's writer gives it: a text that needs no escape and is well-formed goes in as it
// is, anything else through `writer`, which appends to `out`.
void appendJsonString(JsonWriter& writer, std::string& out, const std::string& text)
{
    // Scans for the characters that JSON has to escape. Stopping early leaves ascii incomplete,
    // which does not matter because plain is tested first.
    bool plain = true;
    bool ascii = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
        ascii = ascii && byte < 0x80;
    }
    // Pure ASCII without escapes can be copied as it is. Text with bytes of 0x80 and above must
    // first prove to be well-formed UTF-8; otherwise the library's writer deals with it.
    if (!plain || (!ascii && !readsBackUnchanged(text))) {
        writer.dump(Row(text), false, false, 0);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

// A value as compactJson writes it: doubles in their text form, the rest as nlohmann's writer writes it.
void appendCompactValue(JsonWriter& writer, std::string& out, const Row& value)
{
    // Enough for the longest integers, -9223372036854775808 and 18446744073709551615, with 20
    // characters each. to_chars writes no terminator, so its end pointer gives the length.
    char digits[24];
    switch (value.type()) {
    case Row::value_t::string:
        appendJsonString(writer, out, value.get_ref<const std::string&>());
        return;
    case Row::value_t::number_integer: {
        const auto end = std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr;
        out.append(digits, end);
        return;
    }
    case Row::value_t::number_unsigned: {
        const auto end = std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr;
        out.append(digits, end);
        return;
    }
    case Row::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Row::value_t::null:
        out += "null";
        return;
    case Row::value_t::number_float:
    case Row::value_t::object:
    case Row::value_t::array:
        // Objects and arrays go this way too, because a double nested in them needs the same text
        // form as one at the top.
        out += compactJson(value).toStdString();
        return;
    default:
        writer.dump(value, false, false, 0);
        return;
    }
}

// The value of `key` in `row`, looked for first at `position`, where a row in column order has it.
const Row& fieldOf(const Row* row, std::size_t position, const std::string& key)
{
    // One shared null answers for a missing row and a missing key, so that a reference can be
    // returned without a dangling temporary. In the audit both therefore count as null.
    static const Row null;
    const Row* value = row ? findFrom(*row, key, position) : nullptr;
    return value ? *value : null;
}

std::optional<QString> decodedActorName(const QString& base64)
{
    if (base64.isEmpty())
        return std::nullopt;
    // Decoding stops at the first invalid character instead of skipping it. A damaged header thus
    // gives no name rather than a wrong one.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Stateless makes a multi-byte character cut off at the end count as an error at once, where a
    // stateful decoder would wait for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    return name;
}

// Header values go into the audit log as given; a cap keeps one request from bloating it.
QString cappedHeader(const QString& value)
{
    // Counts UTF-16 units, not bytes, so the UTF-8 text that is stored can be longer than 200
    // bytes.
    return value.left(200);
}

} // namespace

// Opens the file's own conversion to other callers, so that a value they store or compare takes
// the same form as one written by a request.
SqlValue storedValue(const ColumnDef& column, const Row& value)
{
    return toSql(column, value);
}

std::vector<const Row*> requestBodyRows(const TableRequest& request)
{
    return bodyRows(request);
}

// Turns the inclusive range and the limit into an offset and a count. The range 10 to 19 gives
// offset 10 and count 10; a limit of 5 with it gives offset 10 and count 5. Without either, the
// window has no limit.
RowWindow rowWindowOf(const TableRequest& request)
{
    RowWindow window;
    if (request.range) {
        const auto [from, to] = *request.range;
        // Range ends are inclusive, so equal ends are valid and mean one row. An empty range
        // cannot be expressed.
        if (from < 0 || to < from)
            throw BackendError(u"Requested range not satisfiable"_s, u"PGRST103"_s,
                               u"An offset of %1 and a last row of %2 were requested"_s.arg(from).arg(to));
        // The range from 0 to the largest 64-bit integer is the case that overflows: its row count
        // would be one more than the type holds.
        std::int64_t count = 0;
        // to - from cannot overflow here (both are at least 0); one more row can.
        if (__builtin_add_overflow(to - from, std::int64_t(1), &count))
            throw BackendError(u"Requested range not satisfiable"_s, u"PGRST103"_s,
                               u"The rows %1 to %2 are more than a count can hold"_s.arg(from).arg(to));
        window.offset = from;
        window.limit = count;
    }
    if (request.limit) {
        if (*request.limit < 0)
            throw BackendError(u"Requested range not satisfiable"_s, u"PGRST103"_s);
        // With both given the smaller count wins, so a limit can narrow a range but not widen it.
        // A limit of 0 is valid and yields no rows.
        window.limit = window.limit ? std::min(*window.limit, *request.limit) : *request.limit;
    }
    return window;
}

void applyReturningRule(std::vector<Row>& rows, Returning returning)
{
    applyReturning(rows, returning);
}

QString columnTypeName(ColumnType type)
{
    return typeNameOf(type);
}

// Gives microseconds since 1970, or nothing for a text that does not parse. "1970-01-01T00:00:01"
// has no zone, is read a second time with Z appended, and gives 1,000,000.
std::optional<qint64> backendInstantOf(const QString& text)
{
    std::optional<DateTime> parsed = DateTime::tryParse(text);
    // A text without zone counts as UTC, as in a database session whose zone is UTC. Read again with "Z"
    // rather than converted: a local wall time inside a daylight-saving gap would shift.
    if (parsed && !parsed->isUtc())
        parsed = DateTime::tryParse(QString(text.trimmed() + u'Z'));
    if (!parsed)
        return std::nullopt;
    return parsed->microsecondsSinceEpoch();
}

std::optional<qint64> backendInstantOf(std::string_view utf8)
{
    // A text with its zone, as clients write them, reads without a QString; any other the long way.
    if (const std::optional<DateTime> parsed = DateTime::tryParseUtf8(utf8); parsed && parsed->isUtc())
        return parsed->microsecondsSinceEpoch();
    return backendInstantOf(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

QString instantText(qint64 micros)
{
    return QString::fromLatin1(instantUtf8(micros));
}

// An empty list or "*" means all columns in table order. Otherwise names are split at commas,
// trimmed and kept in the order asked for, so "name, id" puts name first. An unknown name throws
// before anything is read or written.
std::vector<const ColumnDef*> selectedColumns(const TableDef& table, const QString& columns)
{
    const QString trimmed = columns.trimmed();
    if (trimmed.isEmpty() || trimmed == u"*")
        return allColumns(table);
    std::vector<const ColumnDef*> selected;
    for (const QString& part : trimmed.split(u',')) {
        const QString name = part.trimmed();
        const ColumnDef* column = table.column(name);
        if (!column)
            throw BackendError(u"column %1.%2 does not exist"_s.arg(table.name, name), u"42703"_s);
        selected.push_back(column);
    }
    return selected;
}

// Copies the asked columns in their order. A column missing from the full row is added as null, so
// the answer has a key for each selected column.
Row projectRow(const Row& fullRow, const std::vector<const ColumnDef*>& columns)
{
    Row row = Row::object();
    row.get_ref<Row::object_t&>().reserve(columns.size());
    for (const ColumnDef* column : columns) {
        const auto found = fullRow.find(column->key);
        appendNew(row, column->key, found != fullRow.end() ? *found : Row());
    }
    return row;
}

// The values of one row being written, converted for its columns.
struct TableStore::Record {
    // The order here decides the column order of the SQL and the order of binding; both walk this
    // list, so it must not change between building a statement and binding it.
    std::vector<std::pair<const ColumnDef*, SqlValue>> values;
    // Per column position, the request's own text of a text value when it is plain UTF-8: bound and answered
    // as it stands rather than through its QString.
    const ColumnDef* firstColumn = nullptr;
    // The pointers lead into the JSON of the request body, so a record must not outlive it. A null
    // entry means that the converted value is to be used.
    std::vector<const std::string*> sameText;

    // The position is the distance from the table's first column, so the column must come from the
    // same table as the record. Records with no such texts have an empty list and answer null.
    const std::string* textOf(const ColumnDef* column) const
    {
        const auto position = std::size_t(column - firstColumn);
        return position < sameText.size() ? sameText[position] : nullptr;
    }

    // A null pointer means that the column is not written at all; a found value holding monostate
    // means that it is written as null. Defaults, updates and key checks depend on this
    // difference.
    const SqlValue* find(const ColumnDef* column) const
    {
        for (const auto& [def, value] : values) {
            if (def == column)
                return &value;
        }
        return nullptr;
    }
    const SqlValue* find(const QString& column) const
    {
        for (const auto& [def, value] : values) {
            if (def->name == column)
                return &value;
        }
        return nullptr;
    }
    // Replaces the value of a column already present and appends a new one otherwise, so a column
    // stands in the list once and cannot appear twice in an INSERT or UPDATE.
    void set(const ColumnDef* column, SqlValue value)
    {
        // Drops the request's own text first. If it stayed, textOf would keep offering the old
        // text and the new value would be neither bound nor answered.
        if (const auto position = std::size_t(column - firstColumn); column && position < sameText.size())
            sameText[position] = nullptr;
        for (auto& [def, existing] : values) {
            if (def == column) {
                existing = std::move(value);
                return;
            }
        }
        values.emplace_back(column, std::move(value));
    }
};

// Builds the answer to an insert without reading the row back. That works only while jsonOf gives
// the same form for a bound value as fromSql gives for the stored one.
Row TableStore::rowOf(const TableDef& table, const Record& record) const
{
    // What the row reads back as: the bound values are stored as they are, the rest is null.
    std::vector<const SqlValue*> byPosition(table.columns.size(), nullptr);
    // Sorts the values by column position in one pass, which avoids searching the whole list again
    // for each column of the table.
    for (const auto& [column, value] : record.values) {
        if (const auto position = std::size_t(column - table.columns.data()); position < byPosition.size())
            byPosition[position] = &value;
    }
    Row row = Row::object();
    row.get_ref<Row::object_t&>().reserve(table.columns.size());
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& column = table.columns[i];
        const SqlValue* value = byPosition[i];
        const std::string* text = value ? record.textOf(&column) : nullptr;
        // Prefers the request's own text, then the converted value. A column that was not written
        // becomes null.
        appendNew(row, column.key, text ? Row(*text) : value ? jsonOf(column, *value) : Row());
    }
    return row;
}

TableStore::TableStore(SqliteDatabase& database, std::shared_ptr<const BackendCatalogue> catalogue,
                       AccountCheck isAccount, ListenerCheck anyListener)
    : db_(database), catalogue_(std::move(catalogue)), isAccount_(std::move(isAccount)),
      anyListener_(std::move(anyListener))
{
}

// Looks up a table's special columns once and keeps them. The key is the address of the
// definition, which stays the same because the catalogue is const and shared by this store.
const TableStore::Plan& TableStore::planOf(const TableDef& table)
{
    auto found = plans_.find(&table);
    if (found == plans_.end()) {
        Plan plan;
        plan.id = table.column(idColumn);
        plan.createdAt = table.column(createdAtColumn);
        plan.updatedAt = table.column(updatedAtColumn);
        plan.deleted = table.column(deletedColumn);
        for (const ColumnDef& column : table.columns) {
            if (!column.textDefault.isEmpty())
                plan.defaulted.push_back(&column);
        }
        // Set only when the table has its practice column. writeAuditRow tests the position
        // against the number of columns before using it.
        if (const ColumnDef* practice = table.column(table.practiceColumn()))
            plan.practicePosition = std::size_t(practice - table.columns.data());
        plan.name = table.name.toStdString();
        found = plans_.emplace(&table, std::move(plan)).first;
    }
    return found->second;
}

// Works out who acts from the user id and the request headers, once for all audit entries of a
// request. It ignores the caller on later calls, so execute and recordReveal must clear it first,
// or entries would carry the previous caller. Missing or unreadable values stay empty and are
// logged as null.
const TableStore::AuditActor& TableStore::auditActorOf(const Caller& caller)
{
    if (!auditActor_) {
        auto utf8 = [](const QString& text) { return cappedHeader(text).toStdString(); };
        AuditActor actor;
        if (caller.userId)
            actor.id = caller.userId->toStdString();
        if (const std::optional<QString> name = decodedActorName(caller.header(u"x-actor-name-b64"_s)))
            actor.name = utf8(*name);
        if (const QString role = caller.header(u"x-actor-role"_s); !role.isEmpty())
            actor.role = utf8(role);
        if (const QString source = caller.header(u"x-actor-source"_s); !source.isEmpty())
            actor.source = utf8(source);
        auditActor_ = std::move(actor);
    }
    return *auditActor_;
}

// Without a listener the copies of whole rows are saved: the RowChange still carries table, type
// and time, but an empty object as its row.
Row TableStore::changeRow(const Row& row) const
{
    return keepChangeRows_ ? row : Row::object();
}

// Can be run on a new or an existing file, as each step leaves alone what is there. The order
// matters: the table first, then its added columns, then the indices, since an index on an added
// column fails until that column exists.
void TableStore::createSchema()
{
    for (const TableDef& table : catalogue_->tables()) {
        QString definition;
        for (const ColumnDef& column : table.columns) {
            if (!definition.isEmpty())
                definition += u", "_s;
            // AUTOINCREMENT keeps the id of a deleted row from being given out again, so an old
            // audit entry cannot come to point at a new row. The id column ignores its catalogue
            // type.
            definition += quoted(column.name) + u' '
                          + (column.name == idColumn ? u"INTEGER PRIMARY KEY AUTOINCREMENT"_s : sqlTypeOf(column.type));
        }
        db_.exec(u"CREATE TABLE IF NOT EXISTS %1 (%2)"_s.arg(quoted(table.name), definition));

        // A file written by an older catalogue gets the columns added since.
        QSet<QString> existing;
        {
            // Column 1 of table_info is the column name. The block ends the query before ALTER
            // TABLE changes the table it was reading.
            SqliteQuery info = db_.query(u"PRAGMA table_info(%1)"_s.arg(quoted(table.name)));
            while (info.next())
                existing.insert(info.text(1));
        }
        for (const ColumnDef& column : table.columns) {
            // Rows already in the file hold null in an added column; textDefault is applied by
            // insertOne and does not reach them.
            if (!existing.contains(column.name))
                db_.exec(u"ALTER TABLE %1 ADD COLUMN %2 %3"_s.arg(quoted(table.name), quoted(column.name),
                                                                 sqlTypeOf(column.type)));
        }

        QStringList indexed;
        // Foreign key columns are indexed because deleteOne searches them for the children of each
        // row it deletes.
        for (const ForeignKey& key : table.foreignKeys)
            indexed << key.column;
        for (const QString& column : {u"updated_at"_s, u"uuid"_s}) {
            if (table.hasColumn(column))
                indexed << column;
        }
        indexed.removeDuplicates();
        for (const QString& column : indexed)
            db_.exec(u"CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)"_s.arg(quoted(table.name + u'_' + column + u"_idx"_s),
                                                                      quoted(table.name), quoted(column)));
        for (const QStringList& key : table.uniqueKeys) {
            QStringList columns;
            for (const QString& column : key)
                columns << quoted(column);
            // The name matches the constraint name that checkUniqueKeys puts into its error: key
            // (a, b) of table t gives t_a_b_key. SQLite lets rows with a null in the key stand
            // side by side, as that check does.
            db_.exec(u"CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)"_s.arg(
                quoted(table.name + u'_' + key.join(u'_') + u"_key"_s), quoted(table.name), columns.join(u", "_s)));
        }
        if (table.name == appointmentTable)
            createAppointmentOverlapIndices(db_);
    }
}

const TableDef& TableStore::tableNamed(const QString& name) const
{
    const TableDef* table = catalogue_->table(name);
    if (!table)
        throw BackendError(u"relation \"public.%1\" does not exist"_s.arg(name), u"42P01"_s);
    return *table;
}

// Entry point for a request. The request state is renewed first and the column selection checked
// next, then the method runs, and at last count, projection and the returning rule are applied to
// the rows it gave back. All rows of a request share one nowMicros.
TableResult TableStore::execute(const Caller& caller, const TableRequest& request, qint64 nowMicros, RowChanges& changes)
{
    const TableDef& table = tableNamed(request.table);
    // A verified reference was checked against one caller's practices; carried over, it would let
    // the next caller refer to rows of a practice that is not theirs.
    verifiedReferences_.clear();
    auditActor_.reset();
    // Without a listener check the rows are always kept, so changes then carry their full rows.
    keepChangeRows_ = !anyListener_ || anyListener_();
    // The selection is checked before anything is written.
    const std::vector<const ColumnDef*> selected = selectedColumns(table, request.columns);
    if (request.method == TableMethod::Select)
        return select(caller, table, request);

    std::vector<Row> written;
    switch (request.method) {
    case TableMethod::Insert:
        written = insert(caller, table, bodyRows(request), nowMicros, changes);
        break;
    case TableMethod::Update:
        written = update(caller, table, request, nowMicros, changes);
        break;
    case TableMethod::Upsert:
        written = upsert(caller, table, request, nowMicros, changes);
        break;
    case TableMethod::Delete:
        written = remove(caller, table, request, nowMicros, changes);
        break;
    // Reads have returned above; the case only completes the switch.
    case TableMethod::Select:
        break;
    }
    TableResult result;
    // For a write this is the number of rows written, taken before projection and before
    // Returning::None clears them.
    if (request.countExact)
        result.count = std::int64_t(written.size());
    // Compares addresses, so it holds only for the full column list in table order. The rows can
    // then be moved into the answer instead of being copied column by column.
    const bool everyColumnInOrder = selected.size() == table.columns.size()
                                    && std::equal(selected.begin(), selected.end(), table.columns.begin(),
                                                  [](const ColumnDef* a, const ColumnDef& b) { return a == &b; });
    if (everyColumnInOrder) {
        result.rows = std::move(written); // the rows as they are
    } else {
        for (const Row& row : written)
            result.rows.push_back(projectRow(row, selected));
    }
    // A Single write that does not hit exactly one row fails, and the caller's transaction rolls it back.
    applyReturning(result.rows, request.returning);
    return result;
}

// The practices in which the account has a profile that is not deleted. A null deleted flag counts
// as not deleted, and several profiles in one practice give one entry.
QSet<qint64> TableStore::officesOf(const QString& userId)
{
    QSet<qint64> offices;
    SqliteQuery query = db_.query(
        u"SELECT \"office_id\" FROM \"user_profile\" WHERE \"uuid\" = ? AND \"office_id\" IS NOT NULL "
        "AND (\"deleted\" IS NULL OR \"deleted\" = 0)"_s);
    query.bind(1, userId);
    while (query.next())
        offices.insert(query.integer(0));
    return offices;
}

QSet<qint64> TableStore::adminOfficesOf(const QString& userId) const
{
    QSet<qint64> offices;
    // A profile without a role counts as an administrator, as the application reads it.
    SqliteQuery query = db_.query(
        u"SELECT \"office_id\" FROM \"user_profile\" WHERE \"uuid\" = ? AND \"office_id\" IS NOT NULL "
        "AND (\"deleted\" IS NULL OR \"deleted\" = 0) AND (\"role\" IS NULL OR lower(trim(\"role\")) = 'admin')"_s);
    query.bind(1, userId);
    while (query.next())
        offices.insert(query.integer(0));
    return offices;
}

// The live profile with the lowest id decides, so the answer stays the same between calls as long
// as that profile does.
std::optional<qint64> TableStore::firstOfficeOf(const QString& userId)
{
    SqliteQuery query = db_.query(
        u"SELECT \"office_id\" FROM \"user_profile\" WHERE \"uuid\" = ? AND \"office_id\" IS NOT NULL "
        "AND (\"deleted\" IS NULL OR \"deleted\" = 0) ORDER BY \"id\" LIMIT 1"_s);
    query.bind(1, userId);
    if (!query.next())
        return std::nullopt;
    return query.integer(0);
}

// Builds the row policy as a WHERE condition with its values in placeholder order. The text is
// never empty: "1" lets all rows through and "0" none, so callers can append further conditions
// with AND. For reads canRead repeats the same rules on a row in memory, so change both together.
TableStore::Where TableStore::visibility(const Caller& caller, const TableDef& table, Access access) const
{
    Where where;
    if (caller.service) {
        where.sql = u"1"_s;
        return where;
    }
    auto practiceRows = [&](const QString& column) {
        // No practices means no rows, written as 0 in place of an empty IN list.
        if (caller.officeIds.isEmpty() || column.isEmpty()) {
            where.sql = u"0"_s;
            return;
        }
        where.sql = quoted(column) + u" IN ("_s + placeholders(std::size_t(caller.officeIds.size())) + u')';
        QList<qint64> ids(caller.officeIds.begin(), caller.officeIds.end());
        // A set has no fixed order, so the ids are sorted to bind them the same way each time. For
        // practices 7 and 3 the condition has two placeholders, bound to 3 and 7.
        std::sort(ids.begin(), ids.end());
        for (qint64 id : ids)
            where.values.emplace_back(std::int64_t(id));
    };
    switch (table.policy) {
    case RowPolicy::Practice:
    case RowPolicy::OfficeRow:
        practiceRows(table.practiceColumn());
        break;
    case RowPolicy::ReadOnlyPractice:
        if (access == Access::Read)
            practiceRows(table.practiceColumn());
        else
            where.sql = u"0"_s;
        break;
    // Members may read, but writing takes an administrator. Only practices that are both among the
    // caller's offices and administered by the account are kept.
    case RowPolicy::PracticeAdminWrite: {
        if (access == Access::Read) {
            practiceRows(table.practiceColumn());
            break;
        }
        QList<qint64> admin;
        if (caller.userId) {
            for (qint64 office : adminOfficesOf(*caller.userId)) {
                if (caller.officeIds.contains(office))
                    admin << office;
            }
        }
        std::sort(admin.begin(), admin.end());
        if (admin.isEmpty()) {
            where.sql = u"0"_s;
            break;
        }
        where.sql = quoted(table.practiceColumn()) + u" IN ("_s + placeholders(std::size_t(admin.size())) + u')';
        for (qint64 id : admin)
            where.values.emplace_back(std::int64_t(id));
        break;
    }
    // The account's own profiles are visible besides those of its practices. The parentheses keep
    // the OR together when filters are appended with AND; without them a filter would bind to the
    // second half only.
    case RowPolicy::UserProfile:
        practiceRows(table.practiceColumn());
        if (caller.userId) {
            where.sql = u"(%1 OR \"uuid\" = ?)"_s.arg(where.sql);
            where.values.emplace_back(*caller.userId);
        }
        break;
    case RowPolicy::PublicRead:
        where.sql = access == Access::Read ? u"1"_s : u"0"_s;
        break;
    // Existing rows of these tables can be neither read nor changed. Inserting does not pass
    // through here; checkNewRow decides that.
    case RowPolicy::InsertOnly:
    case RowPolicy::BackendOnly:
        where.sql = u"0"_s;
        break;
    }
    return where;
}

// Applies the read policy to a row already in memory instead of in SQL. The row must carry its
// practice column as an integer; with that key missing, as in an empty change row, a practice
// table answers false.
bool TableStore::canRead(const Caller& caller, const TableDef& table, const Row& row) const
{
    if (caller.service)
        return true;
    auto inPractice = [&](const QString& column) {
        const std::string key = column.toStdString();
        return !column.isEmpty() && row.contains(key) && row.at(key).is_number_integer()
               && caller.officeIds.contains(row.at(key).get<qint64>());
    };
    switch (table.policy) {
    case RowPolicy::Practice:
    case RowPolicy::OfficeRow:
    case RowPolicy::ReadOnlyPractice:
    case RowPolicy::PracticeAdminWrite:
        return inPractice(table.practiceColumn());
    case RowPolicy::UserProfile:
        return inPractice(table.practiceColumn())
               || (caller.userId && row.contains("uuid") && row.at("uuid") == rowValue(*caller.userId));
    case RowPolicy::PublicRead:
        return true;
    case RowPolicy::InsertOnly:
    case RowPolicy::BackendOnly:
        return false;
    }
    return false;
}

// Appends each filter as " AND ..." and its values behind the present ones, so where.sql must
// already hold a condition. Column names come from the catalogue and values are bound, so no text
// of the request enters the SQL.
void TableStore::appendFilters(Where& where, const TableDef& table, const std::vector<Filter>& filters) const
{
    for (const Filter& filter : filters) {
        const ColumnDef* column = table.column(filter.column);
        if (!column)
            throw BackendError(u"column %1.%2 does not exist"_s.arg(table.name, filter.column), u"42703"_s);
        const QString name = quoted(column->name);
        QString clause;
        switch (filter.op) {
        case FilterOp::Eq:
        case FilterOp::Neq:
        case FilterOp::Gt:
        case FilterOp::Gte:
        case FilterOp::Lt:
        case FilterOp::Lte: {
            // Indexed by the number of the enum value, so the entries must stand in the order in
            // which FilterOp declares these operators.
            static const char* const operators[] = {"=", "<>", ">", ">=", "<", "<="};
            const QString op = QString::fromLatin1(operators[int(filter.op)]);
            const bool ordering = filter.op != FilterOp::Eq && filter.op != FilterOp::Neq;
            // JSON and boolean columns allow only equal and not equal here, with the error code
            // PostgreSQL uses for an operator that does not exist.
            if (ordering && (column->type == ColumnType::Json || column->type == ColumnType::Bool))
                throw BackendError(u"operator does not exist: %1 %2 unknown"_s.arg(typeNameOf(column->type), op),
                                   u"42883"_s);
            if (filter.value.is_null()) {
                clause = u"0"_s; // comparing with null matches nothing; "is" asks for null
                break;
            }
            clause = name + u' ' + op + u" ?"_s;
            where.values.push_back(toSql(*column, filter.value));
            break;
        }
        case FilterOp::In: {
            if (!filter.value.is_array())
                throw BackendError(u"\"in\" needs a list of values"_s, u"PGRST100"_s,
                                   u"column \"%1\""_s.arg(column->name));
            // Nulls in the list match nothing and are left out: [3, null, 5] gives IN (?, ?) with
            // 3 and 5. A list that is empty or holds only nulls becomes 0, so it matches no row.
            std::size_t count = 0;
            for (const Row& value : filter.value) {
                if (value.is_null())
                    continue;
                where.values.push_back(toSql(*column, value));
                ++count;
            }
            clause = count == 0 ? u"0"_s : name + u" IN ("_s + placeholders(count) + u')';
            break;
        }
        case FilterOp::Is:
            // A null in the column matches neither true nor false. The two booleans are accepted
            // for boolean columns only, where they are compared with the stored 1 and 0.
            if (filter.value.is_null()) {
                clause = name + u" IS NULL"_s;
            } else if (filter.value.is_boolean() && column->type == ColumnType::Bool) {
                clause = name + (filter.value.get<bool>() ? u" = 1"_s : u" = 0"_s);
            } else {
                throw BackendError(u"\"is\" takes null, true or false"_s, u"PGRST100"_s,
                                   u"column \"%1\""_s.arg(column->name));
            }
            break;
        }
        where.sql += u" AND "_s + clause;
    }
}

// Checks the role's read right, then builds the policy and filter condition once and uses it for
// both the count and the page, so that both speak of the same rows.
TableResult TableStore::select(const Caller& caller, const TableDef& table, const TableRequest& request)
{
    const std::vector<const ColumnDef*> columns = selectedColumns(table, request.columns);
    // The right must be held in each of the caller's practices. If it is missing in one, the whole
    // read is refused; the rows of that practice are not quietly left out.
    if (const std::optional<QString> right = role_rights::readRight(table.name); right && !caller.service) {
        for (qint64 office : caller.officeIds) {
            if (!holdsRights(caller, office, {*right}))
                throw BackendError(u"permission denied for table %1: the role lacks the right \"%2\""_s.arg(table.name, *right),
                                   u"42501"_s);
        }
    }
    Where where = visibility(caller, table, Access::Read);
    appendFilters(where, table, request.filters);

    TableResult result;
    // Counts all matching rows, whatever the range or limit, so that a client can tell how many
    // pages there are.
    if (request.countExact) {
        SqliteQuery count = db_.query(u"SELECT count(*) FROM %1 WHERE %2"_s.arg(quoted(table.name), where.sql));
        for (std::size_t i = 0; i < where.values.size(); ++i)
            count.bind(int(i + 1), where.values[i]);
        if (count.next())
            result.count = count.integer(0);
    }
    if (request.headOnly)
        return result;

    QString order;
    for (const Order& item : request.order) {
        const ColumnDef* column = table.column(item.column);
        if (!column)
            throw BackendError(u"column %1.%2 does not exist"_s.arg(table.name, item.column), u"42703"_s);
        // The place of nulls is spelled out because SQLite's own default is the opposite: it would
        // put them first when ascending and last when descending.
        order += (order.isEmpty() ? u" ORDER BY "_s : u", "_s) + quoted(column->name)
                 + (item.ascending ? u" ASC NULLS LAST"_s : u" DESC NULLS FIRST"_s);
    }
    if (order.isEmpty())
        order = u" ORDER BY \"id\" ASC"_s; // the order rows were created in: stable pages

    const RowWindow window = rowWindowOf(request);
    const std::int64_t offset = window.offset;
    // SQLite reads a negative LIMIT as no limit. The clause cannot simply be dropped, since OFFSET
    // is valid only after a LIMIT.
    const std::int64_t limit = window.limit.value_or(-1);

    SqliteQuery query = db_.query(u"SELECT %1 FROM %2 WHERE %3%4 LIMIT ? OFFSET ?"_s.arg(
        columnList(columns), quoted(table.name), where.sql, order));
    // Bound in the order of the placeholders in the text: the policy and filter values, then the
    // limit, then the offset.
    int index = 1;
    for (const SqlValue& value : where.values)
        query.bind(index++, value);
    query.bind(index++, limit);
    query.bind(index++, offset);
    // Capped, so that a very large limit does not reserve memory for rows that may not exist.
    if (limit > 0)
        result.rows.reserve(std::size_t(std::min<std::int64_t>(limit, 10'000))); // a page is read whole
    while (query.next())
        result.rows.push_back(readRow(columns, query));
    // A read that asks for no returned rows still gets its list; passed on as it is, None would
    // clear the result.
    applyReturning(result.rows, request.returning == Returning::None ? Returning::List : request.returning);
    return result;
}

// Lists the rows that match the filters and that the caller may write, in id order. The list is
// complete before the first write, so changing rows cannot disturb the search. Matching rows
// outside the write policy are left out without an error.
std::vector<std::int64_t> TableStore::matchingIds(const Caller& caller, const TableDef& table,
                                                  const std::vector<Filter>& filters)
{
    Where where = visibility(caller, table, Access::Write);
    appendFilters(where, table, filters);
    SqliteQuery query = db_.query(u"SELECT \"id\" FROM %1 WHERE %2 ORDER BY \"id\""_s.arg(quoted(table.name), where.sql));
    for (std::size_t i = 0; i < where.values.size(); ++i)
        query.bind(int(i + 1), where.values[i]);
    std::vector<std::int64_t> ids;
    while (query.next())
        ids.push_back(query.integer(0));
    return ids;
}

// Reads a whole row in table order with no policy check, so the caller must have settled access
// already. Gives nothing when the id is gone. The SQL text is built once per table and kept.
std::optional<Row> TableStore::loadRow(const TableDef& table, std::int64_t id)
{
    const std::vector<const ColumnDef*> columns = allColumns(table);
    QString& sql = loadSql_[table.name];
    if (sql.isEmpty())
        sql = u"SELECT %1 FROM %2 WHERE \"id\" = ?"_s.arg(columnList(columns), quoted(table.name));
    SqliteQuery query = db_.query(sql);
    query.bind(1, id);
    if (!query.next())
        return std::nullopt;
    return readRow(columns, query);
}

// Converts a JSON object into column values, refusing keys that the table does not have. Only keys
// present in the input get an entry, so an update leaves the other columns alone and an insert can
// still apply defaults.
TableStore::Record TableStore::recordOf(const TableDef& table, const Row& input) const
{
    Record record;
    record.values.reserve(table.columns.size());
    record.firstColumn = table.columns.data();
    record.sameText.assign(table.columns.size(), nullptr);
    for (const auto& [key, value] : input.items()) {
        const auto found = std::find_if(table.columns.begin(), table.columns.end(),
                                        [&key](const ColumnDef& column) { return column.key == key; });
        if (found == table.columns.end())
            throw BackendError(u"Could not find the '%1' column of '%2' in the schema cache"_s.arg(
                                   QString::fromStdString(key), table.name),
                               u"PGRST204"_s);
        // The value is set first, because set() clears the text pointer that the next step fills
        // in.
        record.set(&*found, toSql(*found, value));
        if ((found->type == ColumnType::Text || found->type == ColumnType::DateText) && value.is_string()
            && readsBackUnchanged(value.get_ref<const std::string&>()))
            record.sameText[std::size_t(found - table.columns.begin())] = &value.get_ref<const std::string&>();
    }
    return record;
}

// Judges the row as it will be after the write, where visibility() judges the row before it.
// Without this an update could move a row from the caller's practice into another one. An insert
// passes no oldRow.
void TableStore::checkNewRow(const Caller& caller, const TableDef& table, const Record& values, const Row* oldRow) const
{
    if (caller.service)
        return;
    // The practice of the row as it will be after the write.
    auto practiceOf = [&](const QString& column) -> std::optional<qint64> {
        // A practice column being written decides alone, even when it is written as null, which
        // then counts as no practice and is refused. Only an untouched column falls back to the
        // old row.
        if (const SqlValue* value = values.find(column))
            return integerOf(*value);
        const std::string key = column.toStdString();
        if (oldRow && oldRow->contains(key) && oldRow->at(key).is_number_integer())
            return oldRow->at(key).get<qint64>();
        return std::nullopt;
    };
    auto member = [&](const QString& column) {
        const std::optional<qint64> office = practiceOf(column);
        return office && caller.officeIds.contains(*office);
    };
    switch (table.policy) {
    case RowPolicy::Practice:
        if (!member(table.practiceColumn()))
            rowPolicyViolation(table);
        return;
    case RowPolicy::PracticeAdminWrite: {
        // The administrator role is needed in the practice the row ends up in; the one it came
        // from was already tested by visibility().
        const std::optional<qint64> office = practiceOf(table.practiceColumn());
        if (!office || !caller.officeIds.contains(*office) || !caller.userId
            || !adminOfficesOf(*caller.userId).contains(*office))
            rowPolicyViolation(table);
        return;
    }
    case RowPolicy::UserProfile:
        if (!member(table.practiceColumn()))
            rowPolicyViolation(table);
        checkProfileOwner(caller, table, values, oldRow);
        return;
    case RowPolicy::OfficeRow:
        if (!oldRow || !member(table.practiceColumn())) // practices are created by the service only
            rowPolicyViolation(table);
        return;
    case RowPolicy::InsertOnly:
        // A signed-in account may add rows but not change them. The practice may be left out or
        // null; when one is given, it must be among the caller's.
        if (!caller.isSignedIn() || oldRow)
            rowPolicyViolation(table);
        if (const SqlValue* office = values.find(u"office_id"_s); office && integerOf(*office)
                                                                   && !caller.officeIds.contains(*integerOf(*office)))
            rowPolicyViolation(table);
        return;
    case RowPolicy::PublicRead:
    case RowPolicy::ReadOnlyPractice:
    case RowPolicy::BackendOnly:
        // Callers other than the service do not write to these tables at all.
        rowPolicyViolation(table);
    }
}

// A live profile row that names an account makes that account a member of the row's practice: its rights
// and its session's practice follow from it. So only the account itself may create such a row or move one
// to itself, to another practice or back to life; the invitation acceptance runs with the backend's rights
// and is not checked here. Local users without an account of their own remain the practice's to manage, and
// so do the profiles of members already in it.
void TableStore::checkProfileOwner(const Caller& caller, const TableDef& table, const Record& values,
                                   const Row* oldRow) const
{
    // The value after the write: the written one if there is one, even null, else the old row's,
    // else null. Old values go through toSql, so that both sides compare in their stored form.
    auto after = [&](const QString& column) -> SqlValue {
        if (const SqlValue* value = values.find(column))
            return *value;
        const std::string key = column.toStdString();
        if (oldRow && oldRow->contains(key))
            return toSql(*table.column(column), oldRow->at(key));
        return std::monostate{};
    };
    // Reads oldRow without a null check, so it may be called only behind a test that there is an
    // old row, as below.
    auto before = [&](const QString& column) -> SqlValue {
        const std::string key = column.toStdString();
        return oldRow->contains(key) ? toSql(*table.column(column), oldRow->at(key)) : SqlValue(std::monostate{});
    };
    // A null deleted flag counts as live, as in the SQL that reads profiles.
    auto isLive = [](const SqlValue& deleted) { return integerOf(deleted).value_or(0) == 0; };

    const SqlValue uuid = after(u"uuid"_s);
    const auto* account = std::get_if<QString>(&uuid);
    const SqlValue office = after(table.practiceColumn());
    if (!account || !integerOf(office) || !isLive(after(deletedColumn)))
        return; // ties nobody to a practice
    // A caller without a user id equals no account, so the first test fails and isAccount_
    // decides. A uuid that belongs to no account is a local user.
    if (*account == caller.userId || !isAccount_(*account))
        return;
    // All three must have been the same before: account, practice and being live. If the profile
    // was deleted, this write would bring the membership back and falls through to the refusal.
    if (oldRow && before(u"uuid"_s) == uuid && before(table.practiceColumn()) == office
        && isLive(before(deletedColumn)))
        return; // the member's profile stays where it is
    throw BackendError(u"new row violates row-level security policy for table \"%1\""_s.arg(table.name), u"42501"_s,
                       u"The profile names another person's account; only that account can join a practice."_s);
}

// Asks which rights the role needs for this change and whether the caller holds them. An insert
// gives only values, a delete only before, and an update both.
void TableStore::checkRoleRights(const Caller& caller, const TableDef& table, role_rights::Operation operation,
                                 const Row* before, const Record* values)
{
    const std::vector<role_rights::GuardedWrite>& guarded = role_rights::guardedWrites();
    if (caller.service || std::none_of(guarded.begin(), guarded.end(), [&](const role_rights::GuardedWrite& write) {
            return write.table == table.name;
        }))
        return; // the row as written is built only where a write is guarded
    // For an update the written values are laid over a copy of the old row, so the rule sees
    // complete rows on both sides. For a delete it stays empty.
    std::optional<Row> after;
    if (values && before) {
        after = *before;
        for (const auto& [column, value] : values->values)
            (*after)[column->key] = jsonOf(*column, value);
    } else if (values) {
        after = rowOf(table, *values);
    }
    const Row* written = after ? &*after : nullptr;
    const QStringList rights
        = role_rights::requiredRights(table.name, operation, before, written, caller.userId.value_or(QString()));
    if (rights.isEmpty())
        return;
    const std::string practice = table.practiceColumn().toStdString();
    // The rights are looked up in the practice of the row after the write, and for a delete in
    // that of the old row. If that practice is not an integer, no role can be found and the write
    // is refused once rights are needed.
    const Row* row = written ? written : before;
    const Row office = practice.empty() || !row ? Row() : row->value(practice, Row());
    if (office.is_number_integer() && holdsRights(caller, office.get<qint64>(), rights))
        return;
    throw BackendError(u"new row violates row-level security policy for table \"%1\""_s.arg(table.name), u"42501"_s,
                       u"The role in this practice lacks the right \"%1\"."_s.arg(rights.join(u", "_s)));
}

// Gathers the roles of the account's live profiles in this practice and the practice's own stored
// permissions, and lets role_rights decide. An account may have several profiles there, so there
// can be several roles. Callers without a user id hold nothing.
bool TableStore::holdsRights(const Caller& caller, qint64 office, const QStringList& rights)
{
    if (caller.service)
        return true;
    if (!caller.userId)
        return false;
    std::vector<role_rights::Role> roles;
    {
        // The inner block ends this query before loadRow runs the next one. A null role is passed
        // on as null, not as an empty text, so that roleOf can tell them apart.
        SqliteQuery query = db_.query(u"SELECT \"role\" FROM \"user_profile\" WHERE \"uuid\" = ? AND \"office_id\" = ? "
                                      "AND (\"deleted\" IS NULL OR \"deleted\" = 0)"_s);
        query.bind(1, *caller.userId);
        query.bind(2, std::int64_t(office));
        while (query.next())
            roles.push_back(role_rights::roleOf(query.isNull(0) ? Row() : rowValue(query.text(0))));
    }
    // Stays null when the catalogue has no office table or the practice row is missing.
    Row stored;
    if (const TableDef* offices = catalogue_->table(u"office"_s)) {
        if (const std::optional<Row> practice = loadRow(*offices, office))
            stored = practice->value("role_permissions", Row());
    }
    return role_rights::allowed(roles, stored, rights);
}

// Checks only the references being written; an untouched one was checked when it was stored. The
// tables are created without foreign key clauses, so SQLite would not catch a missing target
// itself.
void TableStore::checkForeignKeys(const Caller& caller, const TableDef& table, const Record& values)
{
    for (const ForeignKey& key : table.foreignKeys) {
        const SqlValue* value = values.find(key.column);
        if (!value)
            continue;
        const std::optional<std::int64_t> id = integerOf(*value);
        if (!id)
            continue; // null references nothing
        const std::pair<QString, std::int64_t> reference{key.table, *id};
        // A batch of a hundred rows that name the same target needs one lookup. This holds because
        // a request runs a single method, so no delete comes between its inserts or updates.
        if (verifiedReferences_.contains(reference))
            continue;
        const TableDef& target = tableNamed(key.table);
        const QString practice = target.practiceColumn();
        // A target without a practice column selects NULL in its place, so the same query serves
        // both kinds and only the presence of a row counts.
        SqliteQuery query = db_.query(u"SELECT %1 FROM %2 WHERE \"id\" = ?"_s.arg(
            practice.isEmpty() ? u"NULL"_s : quoted(practice), quoted(target.name)));
        query.bind(1, *id);
        bool present = query.next();
        // A row of another practice is as absent as a missing one: no answer tells the two apart.
        if (present && !caller.service && !practice.isEmpty())
            present = !query.isNull(0) && caller.officeIds.contains(query.integer(0));
        if (!present)
            throw BackendError(u"insert or update on table \"%1\" violates foreign key constraint \"%2\""_s.arg(
                                   table.name, key.constraintName(table.name)),
                               u"23503"_s, u"Key is not present in table \"%1\"."_s.arg(target.name));
        verifiedReferences_.insert(reference);
    }
}

// Looks for another row with the same key before writing, so that the error can name the
// constraint and the values. For an update, self is the row's own id, which must not count as a
// collision.
void TableStore::checkUniqueKeys(const TableDef& table, const Record& values, const Row* oldRow,
                                 std::optional<std::int64_t> self)
{
    for (const QStringList& key : table.uniqueKeys) {
        // An insert has all keys checked. An update has only those checked of which it writes at
        // least one column.
        bool touched = !oldRow;
        std::vector<SqlValue> keyValues;
        for (const QString& column : key) {
            const SqlValue* value = values.find(column);
            if (value) {
                touched = true;
                keyValues.push_back(*value);
            } else if (oldRow) {
                // Columns the update leaves alone take their old value: if only a of the key (a,
                // b) is written, the search is for the new a together with the old b.
                keyValues.push_back(toSql(*table.column(column), oldRow->value(column.toStdString(), Row())));
            } else {
                keyValues.emplace_back(std::monostate{});
            }
        }
        const bool hasNull = std::any_of(keyValues.begin(), keyValues.end(),
                                         [](const SqlValue& v) { return std::holds_alternative<std::monostate>(v); });
        if (!touched || hasNull)
            continue; // null never collides
        QString where;
        for (const QString& column : key)
            where += (where.isEmpty() ? QString() : u" AND "_s) + quoted(column) + u" = ?"_s;
        if (self)
            where += u" AND \"id\" <> ?"_s;
        SqliteQuery query = db_.query(u"SELECT 1 FROM %1 WHERE %2 LIMIT 1"_s.arg(quoted(table.name), where));
        int index = 1;
        for (const SqlValue& value : keyValues)
            query.bind(index++, value);
        if (self)
            query.bind(index++, *self);
        // The detail lists columns and values in key order, such as "Key (a, b)=(1, 2) already
        // exists."
        if (query.next()) {
            QStringList texts;
            for (const SqlValue& value : keyValues)
                texts << sqlValueText(value);
            throw BackendError(u"duplicate key value violates unique constraint \"%1\""_s.arg(
                                   table.name + u'_' + key.join(u'_') + u"_key"_s),
                               u"23505"_s,
                               u"Key (%1)=(%2) already exists."_s.arg(key.join(u", "_s), texts.join(u", "_s)));
        }
    }
}

// Rows go in one after another, so a later row is checked against the earlier ones of its batch.
// The first failing row throws and leaves those before it to the caller's rollback.
std::vector<Row> TableStore::insert(const Caller& caller, const TableDef& table, const std::vector<const Row*>& rows,
                                    qint64 now, RowChanges& changes)
{
    std::vector<Row> written;
    written.reserve(rows.size());
    for (const Row* row : rows)
        written.push_back(insertOne(caller, table, *row, now, changes));
    return written;
}

const std::string& TableStore::insertSql(const TableDef& table, const Record& record)
{
    // Keyed by the table and the positions of the written columns: the rows of one batch share one text.
    std::string key = planOf(table).name;
    // The zero byte ends the table name, so that the position bytes behind it cannot be taken for
    // part of a longer name.
    key += '\0';
    for (const auto& [column, value] : record.values) {
        const auto position = std::size_t(column - table.columns.data());
        // Two characters per column with seven bits in the first: position 130 is written as 2 and
        // 1. The fixed width keeps neighbouring positions from running into each other.
        key += char(position & 0x7f);
        key += char(position >> 7);
    }
    auto found = insertSql_.find(key);
    if (found == insertSql_.end()) {
        std::vector<const ColumnDef*> columns;
        for (const auto& [column, value] : record.values)
            columns.push_back(column);
        const QString sql = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoted(table.name), columnList(columns),
                                                                      placeholders(columns.size()));
        found = insertSql_.emplace(std::move(key), sql.toStdString()).first;
    }
    return found->second;
}

// Completes the record with stamps and defaults, checks it, inserts it, and then records the
// change and the audit entry. The defaults come before the checks, so that policies and keys are
// judged on the row as it will be stored.
Row TableStore::insertOne(const Caller& caller, const TableDef& table, const Row& input, qint64 now,
                          RowChanges& changes)
{
    const Plan& plan = planOf(table);
    Record record = recordOf(table, input);
    // A creation time in the request is kept, so rows can be brought in with their own; only a
    // missing or null one takes the current time.
    if (const ColumnDef* created = plan.createdAt) {
        const SqlValue* given = record.find(created);
        if (!given || std::holds_alternative<std::monostate>(*given))
            record.set(created, std::int64_t(now));
    }
    if (const ColumnDef* updated = plan.updatedAt)
        record.set(updated, std::int64_t(now)); // the backend's clock, whatever the row said
    if (const ColumnDef* deleted = plan.deleted) {
        const SqlValue* given = record.find(deleted);
        if (!given || std::holds_alternative<std::monostate>(*given))
            record.set(deleted, std::int64_t(0));
    }
    // As a column default: only a column left out; a given null stays null.
    for (const ColumnDef* column : plan.defaulted) {
        if (!record.find(column))
            record.set(column, column->textDefault);
    }
    // A null id is removed so that SQLite assigns one. Left in, it would be taken for a given id
    // further down and the answer would show null instead of the new number.
    if (const SqlValue* id = plan.id ? record.find(plan.id) : nullptr; id && std::holds_alternative<std::monostate>(*id)) {
        auto& values = record.values;
        values.erase(std::remove_if(values.begin(), values.end(), [&plan](const auto& item) { return item.first == plan.id; }),
                     values.end());
    }

    // A person added to a test practice later gets its known PIN, as those present when it was marked did.
    if (table.name == u"therapist" || table.name == u"user_profile") {
        // Built from the record after the defaults, so that the test sees the practice and PIN
        // fields as they are about to be stored. A row that brings its own PIN keeps it.
        const Row given = rowOf(table, record);
        const Row office = given.value("office_id", Row());
        if (office.is_number_integer() && !test_practice::hasPin(given, "unlock_pin_hash", "unlock_pin_salt")
            && test_practice::isTestPractice(db_, office.get<qint64>())) {
            const test_practice::SaltedPin pin = test_practice::salted(test_practice::pinOf(table.name, given));
            record.set(table.column(u"unlock_pin_hash"_s), pin.hash);
            record.set(table.column(u"unlock_pin_salt"_s), pin.salt);
            record.set(table.column(u"unlock_pin_updated_at"_s), instantText(now));
        }
    }

    // The checks run before the INSERT so that a refusal carries its exact code and detail. The
    // policy comes first: a caller outside the practice is refused before references or keys are
    // looked up.
    checkNewRow(caller, table, record, nullptr);
    checkRoleRights(caller, table, role_rights::Operation::Insert, nullptr, &record);
    checkForeignKeys(caller, table, record);
    checkUniqueKeys(table, record, nullptr, std::nullopt);

    SqliteQuery query = db_.query(insertSql(table, record));
    int index = 1;
    // Walks the record in the same order as insertSql did, so the index matches the placeholder.
    // Text taken unchanged from the request is bound directly, without a conversion through
    // QString.
    for (const auto& [column, value] : record.values) {
        if (const std::string* text = record.textOf(column))
            query.bindUtf8(index++, *text);
        else
            query.bind(index++, value);
    }
    // The low byte of SQLite's extended code is the primary one: a unique violation is 2067, or 8
    // * 256 + 19, so masking leaves 19 for the whole constraint family.
    try {
        query.run();
    } catch (const SqliteError& error) {
        // The unique indices back the checks above; a collision they missed still gets the right code.
        if ((error.code() & 0xff) == 19 /* SQLITE_CONSTRAINT */)
            throw BackendError(u"duplicate key value violates a unique constraint of \"%1\""_s.arg(table.name),
                               u"23505"_s);
        throw;
    }
    // The new id must be read before the next INSERT on this connection; the audit entry further
    // down would replace it with its own.
    const SqlValue* givenId = plan.id ? record.find(plan.id) : nullptr;
    record.set(plan.id, givenId ? *givenId : SqlValue(std::int64_t(db_.lastInsertId())));
    Row full = rowOf(table, record);
    // Runs on the row already stored, as it needs the final id and times. If it throws, only the
    // caller's rollback takes the row out again.
    if (table.name == appointmentTable)
        refuseOverlappingAppointment(db_, full);
    if (table.name == bankTransactionTable)
        fileAssignedBooking(table, full, nullptr);
    // Recorded after the booking step, which may replace full, so that listeners, the audit and
    // the answer all show the same final row.
    changes.push_back(RowChange{table.name, ChangeType::Insert, changeRow(full), Row::object(), now});
    audit(caller, table, "insert", nullptr, &full, now);
    return full;
}

// Stores a new matching status when the rule yields one, and otherwise leaves the row as it is.
// The update goes directly to the table, not through updateOne, so it adds no second change or
// audit entry.
void TableStore::fileAssignedBooking(const TableDef& table, Row& full, const Row* before)
{
    const std::optional<QString> status = assignedBookingStatus(db_, full, before);
    const auto id = full.find("id");
    if (!status || id == full.end() || !id->is_number_integer())
        return;
    SqliteQuery query = db_.query(u"UPDATE \"bank_transaction\" SET \"matching_status\" = ? WHERE \"id\" = ?"_s);
    query.bind(1, *status);
    query.bind(2, std::int64_t(id->get<qint64>()));
    query.run();
    // The row is read again so that full shows the status now stored; the callers pass it on to
    // listeners and the audit.
    full = *loadRow(table, id->get<qint64>());
}

// Applies one body to each row that matches the filters and that the caller may write. An update
// that matches nothing succeeds with no rows. Without filters it is refused, so that a forgotten
// condition cannot change a whole table.
std::vector<Row> TableStore::update(const Caller& caller, const TableDef& table, const TableRequest& request,
                                    qint64 now, RowChanges& changes)
{
    if (!request.body.is_object())
        throw BackendError(u"Invalid body: an update takes one object"_s, u"PGRST102"_s);
    if (request.filters.empty())
        throw BackendError(u"UPDATE requires a WHERE clause"_s, u"21000"_s);
    // Converted once and shared by all rows; updateOne works on a copy because it adds the row's
    // own time stamp. Bad values are refused here even when no row matches.
    const Record values = recordOf(table, request.body);
    const std::vector<std::int64_t> ids = matchingIds(caller, table, request.filters);
    // All rows are compared before the first is written, as writing moves the stamp that is being
    // compared.
    if (request.expectedUpdatedAt)
        refuseChangedRows(table, ids, *request.expectedUpdatedAt);
    std::vector<Row> written;
    for (std::int64_t id : ids)
        written.push_back(updateOne(caller, table, id, values, now, changes));
    return written;
}

// Lets an update through only if the rows still carry the stamp that the client read. A single
// changed row refuses the whole request with kRowChangedCode.
void TableStore::refuseChangedRows(const TableDef& table, const std::vector<std::int64_t>& ids, const Row& expected)
{
    const ColumnDef* column = table.column(updatedAtColumn);
    if (!column)
        throw BackendError(u"column \"updated_at\" does not exist in \"%1\""_s.arg(table.name), u"42703"_s);
    // Both sides are compared as microseconds, not as text, so "12:00:00Z" and "12:00:00.000Z" of
    // the same day count as the same stamp.
    const SqlValue want = toSql(*column, expected);
    for (std::int64_t id : ids) {
        const Row row = *loadRow(table, id);
        const Row stored = row.value("updated_at", Row());
        if (stored.is_null() || toSql(*column, stored) != want)
            throw BackendError(u"the row %1 of \"%2\" was changed since it was read"_s.arg(id).arg(table.name),
                               kRowChangedCode);
    }
}

// Writes one existing row whose id the caller has just looked up; the row is read without a check
// that it is there. The old row is kept for the policy checks, the change record and the audit.
Row TableStore::updateOne(const Caller& caller, const TableDef& table, std::int64_t id, const Record& values,
                          qint64 now, RowChanges& changes)
{
    const Row oldRow = *loadRow(table, id);
    Record record = values;
    if (const SqlValue* newId = record.find(idColumn)) {
        // Sending the row's own id is allowed, as clients that send back a whole row do. It is
        // then dropped from the assignments; another value, or null, is refused.
        if (integerOf(*newId) != id)
            throw BackendError(u"column \"id\" can only be updated to its current value"_s, u"428C9"_s);
        auto& items = record.values;
        items.erase(std::remove_if(items.begin(), items.end(), [](const auto& item) { return item.first->name == idColumn; }),
                    items.end());
    }
    if (const ColumnDef* updated = table.column(updatedAtColumn)) {
        // Always later than the row's previous stamp, as on the server: it is the row's version for
        // conditional updates, and two writes within one clock tick must still tell apart.
        const std::optional<qint64> previous =
            oldRow.value("updated_at", Row()).is_string()
                ? backendInstantOf(oldRow["updated_at"].get_ref<const std::string&>())
                : std::nullopt;
        // Takes the current time unless the old stamp is not earlier: with 900 stored and a clock
        // of 1000 it becomes 1000, with 1000 stored it becomes 1001. A clock set back therefore
        // cannot make the stamp go down.
        record.set(updated, std::int64_t(previous && *previous >= now ? *previous + 1 : now));
    }

    checkNewRow(caller, table, record, &oldRow);
    checkRoleRights(caller, table, role_rights::Operation::Update, &oldRow, &record);
    checkForeignKeys(caller, table, record);
    // Passes the row's id so that its own stored key does not count as a duplicate.
    checkUniqueKeys(table, record, &oldRow, id);

    // The list can be empty when the body held nothing but the id and the table has no updated_at;
    // an UPDATE without assignments would not be valid SQL.
    if (!record.values.empty()) {
        QString assignments;
        for (const auto& [column, value] : record.values)
            assignments += (assignments.isEmpty() ? QString() : u", "_s) + quoted(column->name) + u" = ?"_s;
        SqliteQuery query = db_.query(u"UPDATE %1 SET %2 WHERE \"id\" = ?"_s.arg(quoted(table.name), assignments));
        int index = 1;
        for (const auto& [column, value] : record.values)
            query.bind(index++, value);
        // The id belongs to the last placeholder, behind those of the assignments.
        query.bind(index, id);
        query.run();
    }
    // Read back from the table because the record holds only the written columns, while the
    // answer, the listeners and the audit need the whole row.
    Row full = *loadRow(table, id);
    // Looks at the columns of the request, not at the added time stamp. An edit that leaves the
    // slot columns alone is therefore not refused over an overlap that was already there.
    if (table.name == appointmentTable && std::any_of(values.values.begin(), values.values.end(), [](const auto& item) {
            return appointmentSlotColumns().contains(item.first->name);
        }))
        refuseOverlappingAppointment(db_, full);
    if (table.name == bankTransactionTable)
        fileAssignedBooking(table, full, &oldRow);
    changes.push_back(RowChange{table.name, ChangeType::Update, changeRow(full), changeRow(oldRow), now});
    audit(caller, table, "update", &oldRow, &full, now);
    return full;
}

// Inserts or updates each row of the body, depending on whether the conflict columns find an
// existing one. The lookup follows the writes of earlier rows, so a key that stands twice in one
// body is inserted first and then updated.
std::vector<Row> TableStore::upsert(const Caller& caller, const TableDef& table, const TableRequest& request,
                                    qint64 now, RowChanges& changes)
{
    QStringList conflict;
    for (const QString& part : request.onConflict) {
        // Column names may come as separate items or joined by commas, so "a,b" and the two items
        // a and b mean the same. With none given, the id decides.
        for (const QString& column : part.split(u',', Qt::SkipEmptyParts))
            conflict << column.trimmed();
    }
    if (conflict.isEmpty())
        conflict << idColumn;
    for (const QString& column : conflict) {
        if (!table.hasColumn(column))
            throw BackendError(u"column %1.%2 does not exist"_s.arg(table.name, column), u"42703"_s);
    }
    // Compares without regard to order, so (b, a) matches a unique key declared as (a, b).
    auto sameSet = [](QStringList a, QStringList b) {
        a.sort();
        b.sort();
        return a == b;
    };
    const bool isPrimaryKey = conflict == QStringList{idColumn};
    const bool isUniqueKey = std::any_of(table.uniqueKeys.begin(), table.uniqueKeys.end(),
                                         [&](const QStringList& key) { return sameSet(key, conflict); });
    // Without a unique key several rows could match, and which one to update would be left to
    // chance.
    if (!isPrimaryKey && !isUniqueKey)
        throw BackendError(u"there is no unique or exclusion constraint matching the ON CONFLICT columns"_s,
                           u"42P10"_s);

    std::vector<Row> written;
    for (const Row* body : bodyRows(request)) {
        const Row& row = *body;
        const Record values = recordOf(table, row);
        // The conflicting row is looked up without the row policy, as the database's unique index would.
        std::optional<std::int64_t> existing;
        std::vector<SqlValue> keyValues;
        // A key column that is missing or null cannot collide with a stored row, so such a row
        // goes straight to the insert.
        bool complete = true;
        for (const QString& column : conflict) {
            const SqlValue* value = values.find(column);
            if (!value || std::holds_alternative<std::monostate>(*value)) {
                complete = false;
                break;
            }
            keyValues.push_back(*value);
        }
        if (complete) {
            QString where;
            for (const QString& column : conflict)
                where += (where.isEmpty() ? QString() : u" AND "_s) + quoted(column) + u" = ?"_s;
            SqliteQuery query = db_.query(u"SELECT \"id\" FROM %1 WHERE %2 LIMIT 1"_s.arg(quoted(table.name), where));
            int index = 1;
            for (const SqlValue& value : keyValues)
                query.bind(index++, value);
            if (query.next())
                existing = query.integer(0);
        }
        if (!existing) {
            written.push_back(insertOne(caller, table, row, now, changes));
            continue;
        }
        // Merging into a row the caller may not write is refused, not silently skipped.
        Where where = visibility(caller, table, Access::Write);
        SqliteQuery visible = db_.query(u"SELECT 1 FROM %1 WHERE \"id\" = ? AND %2"_s.arg(quoted(table.name), where.sql));
        visible.bind(1, *existing);
        // The row id is parameter 1, so the policy values start at 2.
        for (std::size_t i = 0; i < where.values.size(); ++i)
            visible.bind(int(i + 2), where.values[i]);
        if (!visible.next())
            rowPolicyViolation(table);
        // The conflict columns are part of the values and hold what the row already has. A body
        // that finds its row by another key but brings a different id is refused by updateOne.
        written.push_back(updateOne(caller, table, *existing, values, now, changes));
    }
    return written;
}

// Deletes the matching rows the caller may write and returns them as they were before. Children
// that go with them are reported as changes but are not part of the answer. A delete without
// filters is refused.
std::vector<Row> TableStore::remove(const Caller& caller, const TableDef& table, const TableRequest& request,
                                    qint64 now, RowChanges& changes)
{
    if (request.filters.empty())
        throw BackendError(u"DELETE requires a WHERE clause"_s, u"21000"_s);
    std::vector<Row> removed;
    for (std::int64_t id : matchingIds(caller, table, request.filters)) {
        // The ids were listed before the first delete, so a row may have gone in the meantime as
        // the child of an earlier one. It is loaded here because the answer needs it after it is
        // deleted.
        const std::optional<Row> row = loadRow(table, id);
        if (!row)
            continue; // went with an earlier row's children
        deleteOne(caller, table, id, now, changes, 0);
        removed.push_back(*row);
    }
    return removed;
}

// Deletes a row and then its dependants. All references are examined before the row goes, so a
// reference that forbids the delete throws first. The parent's change comes before those of its
// children.
void TableStore::deleteOne(const Caller& caller, const TableDef& table, std::int64_t id, qint64 now,
                           RowChanges& changes, int depth)
{
    // Counted from 0 for the row asked for, so eight further levels are followed and a ninth
    // throws; the caller's rollback then restores the levels above.
    if (depth > maxCascadeDepth)
        throw BackendError(u"delete cascades too deep from table \"%1\""_s.arg(table.name), u"54001"_s);
    const std::optional<Row> oldRow = loadRow(table, id);
    if (!oldRow)
        return;
    // Applies to children as well, since each passes through here: a cascade that reaches a row
    // whose deletion needs a right the role lacks stops the whole request.
    checkRoleRights(caller, table, role_rights::Operation::Delete, &*oldRow, nullptr);

    // The children are collected as ids first, so that no search is still open on a table while
    // its rows are deleted.
    std::vector<std::pair<const TableDef*, std::int64_t>> dependants;
    for (const auto& [referencing, key] : catalogue_->referencesTo(table.name)) {
        SqliteQuery query = db_.query(u"SELECT \"id\" FROM %1 WHERE %2 = ? ORDER BY \"id\""_s.arg(
            quoted(referencing->name), quoted(key->column)));
        query.bind(1, id);
        while (query.next()) {
            // One row behind a reference that does not cascade is enough to refuse, and the error
            // names the table that still holds it.
            if (!key->cascade)
                throw BackendError(u"update or delete on table \"%1\" violates foreign key constraint \"%2\" on table \"%3\""_s
                                       .arg(table.name, key->constraintName(referencing->name), referencing->name),
                                   u"23503"_s,
                                   u"Key (id)=(%1) is still referenced from table \"%2\"."_s.arg(id).arg(referencing->name));
            dependants.emplace_back(referencing, query.integer(0));
        }
    }

    SqliteQuery query = db_.query(u"DELETE FROM %1 WHERE \"id\" = ?"_s.arg(quoted(table.name)));
    query.bind(1, id);
    query.run();
    changes.push_back(RowChange{table.name, ChangeType::Delete, Row::object(), changeRow(*oldRow), now});
    audit(caller, table, "delete", &*oldRow, nullptr, now);

    // The parent is already gone at this point, so a chain of references that leads back to it
    // finds no row and ends there.
    for (const auto& [referencing, childId] : dependants)
        deleteOne(caller, *referencing, childId, now, changes, depth + 1);
}

// Records what a write changed, for audited tables only. An update of name from A to B gives
// {"name":{"old":"A","new":"B"}}; an insert lists only new values and a delete only old ones.
void TableStore::audit(const Caller& caller, const TableDef& table, std::string_view operation, const Row* oldRow,
                       const Row* newRow, qint64 now)
{
    if (!table.audited)
        return;
    const Plan& plan = planOf(table);
    // The changed columns as compact JSON ({"column":{"old":..,"new":..}}), written straight into one text:
    // the same text a row of change objects would give, without building and freeing that row.
    std::string changed;
    changed.reserve(1024);
    changed += '{';
    // The writer appends to the same text that the lines below extend directly, so both kinds of
    // output stay in order. The text must outlive the writer.
    JsonWriter writer(nlohmann::detail::output_adapter<char>(changed), ' ');
    bool anyChange = false;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& column = table.columns[i];
        // The id is stored in its own audit column and the stamps move by themselves, so none of
        // them counts as a change.
        if (&column == plan.id || &column == plan.updatedAt || &column == plan.createdAt)
            continue;
        const Row& before = fieldOf(oldRow, i, column.key);
        const Row& after = fieldOf(newRow, i, column.key);
        // Missing and null are the same here, so an insert or delete lists only the columns that
        // hold a value.
        if (before == after)
            continue;
        if (anyChange)
            changed += ',';
        anyChange = true;
        appendJsonString(writer, changed, column.key);
        changed += ":{";
        if (oldRow) {
            changed += "\"old\":";
            appendCompactValue(writer, changed, before);
        }
        if (newRow) {
            changed += oldRow ? ",\"new\":" : "\"new\":";
            appendCompactValue(writer, changed, after);
        }
        changed += '}';
    }
    changed += '}';
    // Inserts and deletes are logged even when no column differs from null, as the row's coming or
    // going is the event itself.
    if (operation == "update" && !anyChange)
        return; // nothing but the timestamp moved

    writeAuditRow(caller, table, newRow ? newRow : oldRow, operation, changed, now);
}

// Adds one audit entry for the given row. The INSERT is written out directly and does not use
// insertOne, so an entry causes no checks, no change event and no entry about itself.
void TableStore::writeAuditRow(const Caller& caller, const TableDef& table, const Row* row, std::string_view operation,
                               const std::string& changes, qint64 now)
{
    const Plan& plan = planOf(table);
    // Stays null when the table has no practice column or the row holds no integer in it.
    SqlValue office = std::monostate{};
    if (plan.practicePosition < table.columns.size()) {
        const Row& value = fieldOf(row, plan.practicePosition, table.columns[plan.practicePosition].key);
        if (value.is_number_integer())
            office = value.get<std::int64_t>();
    }
    // The position is only where the search starts, so 0 will do for a table without an id; the
    // entry then gets a null record id.
    const Row& id = fieldOf(row, plan.id ? std::size_t(plan.id - table.columns.data()) : 0, "id");
    const std::optional<std::string> subject = row ? auditSubjectLabel(*row) : std::nullopt;
    const AuditActor& actor = auditActorOf(caller);
    auto bindText = [](SqliteQuery& query, int index, const std::optional<std::string>& text) {
        if (text)
            query.bindUtf8(index, *text);
        else
            query.bind(index, std::monostate{});
    };
    // The text is fixed, so all entries share one cached statement. The bind numbers below follow
    // the order of this column list.
    static const std::string sql =
        "INSERT INTO \"audit_log\" (\"office_id\", \"table_name\", \"record_id\", \"operation\", \"changes\", "
        "\"actor_id\", \"actor_name\", \"actor_role\", \"source\", \"created_at\", \"subject_label\") "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    SqliteQuery query = db_.query(sql);
    query.bind(1, office);
    query.bindUtf8(2, plan.name);
    query.bind(3, id.is_number_integer() ? SqlValue(id.get<std::int64_t>()) : SqlValue(std::monostate{}));
    query.bindUtf8(4, operation);
    query.bindUtf8(5, changes);
    bindText(query, 6, actor.id);
    bindText(query, 7, actor.name);
    bindText(query, 8, actor.role);
    bindText(query, 9, actor.source);
    query.bind(10, std::int64_t(now));
    bindText(query, 11, subject);
    query.run();
}

// Logs that a row's content was shown, under the operation "reveal". Nothing was changed, so the
// list of changes is an empty object and the audited flag of the table is not asked.
void TableStore::recordReveal(const Caller& caller, const TableDef& table, const Row& row, qint64 now)
{
    auditActor_.reset(); // a request of its own: the actor is this caller's
    writeAuditRow(caller, table, &row, "reveal", "{}", now);
}
