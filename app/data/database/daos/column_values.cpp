/*
 * Turns entity fields into SqlValue through the overloads of "of" and reads them back through one
 * named function per kind of field. The readers build on each other: integer and text check the
 * stored type, and the readers for flags, instants, times, maps and lists take their raw value
 * from these. The optional readers test for NULL first, but a value of the wrong type still throws
 * there.
 */
#include "app/data/database/daos/column_values.h"

#include "app/data/database/converters/converters.h"
#include "platform/errors/errors.h"

namespace column {

namespace {

// The case numbers are the positions of the alternatives in SqlValue; reordering that variant
// would make the error texts name the wrong type.
const char* typeName(const SqlValue& value)
{
    switch (value.index()) {
    case 0:
        return "NULL";
    case 1:
        return "an integer";
    case 2:
        return "a real";
    case 3:
        return "text";
    default:
        return "a blob";
    }
}

// Being noreturn, it lets a reader end with this call and no return value. A NULL in "id" read by
// integer gives: Column "id": expected an integer, found NULL.
[[noreturn]] void wrongValue(const QString& column, const char* expected, const SqlValue& found)
{
    throw FormatError(QStringLiteral("Column \"%1\": expected %2, found %3")
                          .arg(column, QLatin1String(expected), QLatin1String(typeName(found))));
}

} // namespace

SqlValue of(qint64 value)
{
    return value;
}

// An absent value becomes a default-constructed SqlValue, which holds the variant's first
// alternative, NULL.
SqlValue of(const std::optional<qint64>& value)
{
    return value ? SqlValue(*value) : SqlValue();
}

SqlValue of(const QString& value)
{
    return value;
}

SqlValue of(const std::optional<QString>& value)
{
    return value ? SqlValue(*value) : SqlValue();
}

// The cast selects the integer alternative, as the variant has none for flags.
SqlValue of(bool value)
{
    return qint64(value ? 1 : 0);
}

SqlValue of(const std::optional<bool>& value)
{
    return value ? of(*value) : SqlValue();
}

SqlValue of(double value)
{
    return value;
}

SqlValue of(const DateTime& value)
{
    return dateTimeConverter().encode(value);
}

SqlValue of(const std::optional<DateTime>& value)
{
    const auto millis = dateTimeConverterNullable().encode(value);
    return millis ? SqlValue(*millis) : SqlValue();
}

SqlValue of(const TimeOfDay& value)
{
    return timeOfDayConverter().encode(value);
}

SqlValue of(const Row& jsonMap)
{
    return jsonMapConverter().encode(jsonMap);
}

SqlValue of(const std::optional<Row>& jsonMap)
{
    const auto text = jsonMapConverterNullable().encode(jsonMap);
    return text ? SqlValue(*text) : SqlValue();
}

SqlValue of(const QStringList& list)
{
    return jsonStringListConverter().encode(list);
}

// Strict about the type: a stored real 5.0 throws and is not read as 5.
qint64 integer(const SqlRow& row, const QString& column)
{
    const SqlValue& value = row.value(column);
    if (const auto* number = std::get_if<qint64>(&value))
        return *number;
    wrongValue(column, "an integer", value);
}

std::optional<qint64> optionalInteger(const SqlRow& row, const QString& column)
{
    if (isNull(row.value(column)))
        return std::nullopt;
    return integer(row, column);
}

QString text(const SqlRow& row, const QString& column)
{
    const SqlValue& value = row.value(column);
    if (const auto* string = std::get_if<QString>(&value))
        return *string;
    wrongValue(column, "text", value);
}

std::optional<QString> optionalText(const SqlRow& row, const QString& column)
{
    if (isNull(row.value(column)))
        return std::nullopt;
    return text(row, column);
}

bool flag(const SqlRow& row, const QString& column)
{
    return integer(row, column) != 0;
}

// Keeps three states apart: NULL is absent, 0 is false, and 2, for example, is true.
std::optional<bool> optionalFlag(const SqlRow& row, const QString& column)
{
    const auto value = optionalInteger(row, column);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

// Tries the real first, then an integer, so a stored 3 reads as 3.0; text, blobs and NULL throw.
double real(const SqlRow& row, const QString& column)
{
    const SqlValue& value = row.value(column);
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    // A REAL column keeps an integral value it was given as INTEGER only when asked to; accept both.
    if (const auto* number = std::get_if<qint64>(&value))
        return double(*number);
    wrongValue(column, "a real", value);
}

DateTime instant(const SqlRow& row, const QString& column)
{
    return dateTimeConverter().decode(integer(row, column));
}

std::optional<DateTime> optionalInstant(const SqlRow& row, const QString& column)
{
    return dateTimeConverterNullable().decode(optionalInteger(row, column));
}

TimeOfDay timeOfDay(const SqlRow& row, const QString& column)
{
    return timeOfDayConverter().decode(text(row, column));
}

Row jsonMap(const SqlRow& row, const QString& column)
{
    return jsonMapConverter().decode(text(row, column));
}

std::optional<Row> optionalJsonMap(const SqlRow& row, const QString& column)
{
    return jsonMapConverterNullable().decode(optionalText(row, column));
}

// NULL throws here, so an entity without entries needs an empty list stored as text.
QStringList stringList(const SqlRow& row, const QString& column)
{
    return jsonStringListConverter().decode(text(row, column));
}

} // namespace column
