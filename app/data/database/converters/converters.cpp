/*
 * Turns entity fields into column values and back. The three JSON converters read through
 * parseJson, which has one error type for bad text; the plain map converter passes that error on,
 * while the nullable map and the string list swallow it and give an empty result. The nullable
 * date-time converter only adds the NULL case and leaves the rest to the shared plain instance.
 * The accessors at the end hand out one constant object per converter.
 */
#include "app/data/database/converters/converters.h"

#include <QList>

#include "platform/errors/errors.h"

namespace {

// The JSON reader's format error for text that is not JSON.
Row parseJson(const QString& text)
{
    try {
        return Row::parse(text.toStdString());
    } catch (const Row::parse_error& error) {
        // Callers get FormatError instead of the parser's own exception, so they need not know
        // which parser is used.
        throw FormatError(QStringLiteral("Not JSON: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

qint64 DateTimeConverter::encode(const DateTime& value) const
{
    return value.millisecondsSinceEpoch();
}

DateTime DateTimeConverter::decode(const qint64& databaseValue) const
{
    return DateTime::fromMillisecondsSinceEpoch(databaseValue);
}

std::optional<qint64> DateTimeConverterNullable::encode(const std::optional<DateTime>& value) const
{
    if (!value)
        return std::nullopt;
    // Going through the plain converter keeps one stored form for nullable and required columns.
    return dateTimeConverter().encode(*value);
}

std::optional<DateTime> DateTimeConverterNullable::decode(const std::optional<qint64>& databaseValue) const
{
    if (!databaseValue)
        return std::nullopt;
    return dateTimeConverter().decode(*databaseValue);
}

QString JsonMapConverter::encode(const Row& value) const
{
    return compactJson(value);
}

Row JsonMapConverter::decode(const QString& databaseValue) const
{
    Row decoded = parseJson(databaseValue);
    // Text such as [1,2] is valid JSON but no map; it becomes {} so that callers can look up keys
    // without checking the kind first.
    return decoded.is_object() ? decoded : Row::object();
}

// The kind is not checked on writing: a Row holding an array is stored as it is, and decode then
// gives no value for it.
std::optional<QString> JsonMapConverterNullable::encode(const std::optional<Row>& value) const
{
    if (!value)
        return std::nullopt;
    return compactJson(*value);
}

std::optional<Row> JsonMapConverterNullable::decode(const std::optional<QString>& databaseValue) const
{
    if (!databaseValue)
        return std::nullopt;
    // Catching std::exception covers parseJson's FormatError only as long as that type derives
    // from it.
    try {
        Row decoded = parseJson(*databaseValue);
        if (decoded.is_object())
            return decoded;
    } catch (const std::exception&) {
        // An unreadable map is no map.
    }
    return std::nullopt;
}

QString JsonStringListConverter::encode(const QStringList& value) const
{
    // Starting from an explicit array makes an empty list [] instead of a JSON null.
    Row list = Row::array();
    for (const QString& text : value)
        list.push_back(rowValue(text));
    return compactJson(list);
}

QStringList JsonStringListConverter::decode(const QString& databaseValue) const
{
    if (databaseValue.isEmpty())
        return {};
    QStringList out;
    try {
        const Row decoded = parseJson(databaseValue);
        if (!decoded.is_array())
            return {};
        // Kinds are not kept: ["a",12] is read as "a" and "12", and encoding that list again
        // stores ["a","12"].
        for (const Row& element : decoded)
            out << (element.is_string() ? rowString(element) : textForm(element));
    } catch (const std::exception&) {
        // Elements already collected in out are dropped, so a failure midway gives an empty list
        // and not a partial one.
        return {};
    }
    return out;
}

QString TimeOfDayConverter::encode(const TimeOfDay& value) const
{
    return value.toHHmm();
}

// "09:05:30" splits into three parts and gives 9:05. "0905" has one part and throws ArgumentError;
// "9:" has an empty second part, which toInt rejects, and throws FormatError.
TimeOfDay TimeOfDayConverter::decode(const QString& databaseValue) const
{
    const QList<QStringView> parts = QStringView(databaseValue).split(u':');
    if (parts.size() < 2)
        throw ArgumentError(QStringLiteral("Not a time of day (no \":\"): ") + databaseValue);
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].toInt(&hourOk);
    const int minute = parts[1].toInt(&minuteOk);
    if (!hourOk || !minuteOk)
        throw FormatError(QStringLiteral("Not a time of day: ") + databaseValue);
    return TimeOfDay{hour, minute};
}

// The function-local static is built on the first call, so use from another file's static
// initialiser is fine too; the accessors below work the same way.
const DateTimeConverter& dateTimeConverter()
{
    static const DateTimeConverter instance;
    return instance;
}

const DateTimeConverterNullable& dateTimeConverterNullable()
{
    static const DateTimeConverterNullable instance;
    return instance;
}

const JsonMapConverter& jsonMapConverter()
{
    static const JsonMapConverter instance;
    return instance;
}

const JsonMapConverterNullable& jsonMapConverterNullable()
{
    static const JsonMapConverterNullable instance;
    return instance;
}

const JsonStringListConverter& jsonStringListConverter()
{
    static const JsonStringListConverter instance;
    return instance;
}

const TimeOfDayConverter& timeOfDayConverter()
{
    static const TimeOfDayConverter instance;
    return instance;
}
