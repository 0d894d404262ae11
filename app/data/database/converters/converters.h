#pragma once

// The column converters of the local database: how entity fields that SQLite has no type for are stored.
// Instants as INTEGER milliseconds since the epoch, JSON maps and string lists as compact JSON text, times
// of day as "HH:mm" text. Each converter is stateless; the data-access objects use the shared instances
// below.

#include <optional>

#include <QString>
#include <QStringList>

#include "platform/values/date_time.h"
#include "platform/values/row.h"
#include "platform/values/time_of_day.h"

// Field value F <-> column value C.
template<class F, class C>
class TypeConverter {
public:
    virtual ~TypeConverter() = default;
    virtual C encode(const F& value) const = 0;
    virtual F decode(const C& databaseValue) const = 0;
};

// Encode: the instant's milliseconds since the epoch (rounded down, whatever the value's zone). Decode: the
// local date-time at that instant; ArgumentError beyond ±8,640,000,000,000,000 ms.
class DateTimeConverter : public TypeConverter<DateTime, qint64> {
public:
    qint64 encode(const DateTime& value) const override;
    DateTime decode(const qint64& databaseValue) const override;
};

// As DateTimeConverter; no value is NULL and NULL no value.
class DateTimeConverterNullable : public TypeConverter<std::optional<DateTime>, std::optional<qint64>> {
public:
    std::optional<qint64> encode(const std::optional<DateTime>& value) const override;
    std::optional<DateTime> decode(const std::optional<qint64>& databaseValue) const override;
};

// A JSON object (a Row holding an object). Decode: an object as it is, any other JSON value an empty
// object; text that is not JSON throws FormatError.
class JsonMapConverter : public TypeConverter<Row, QString> {
public:
    QString encode(const Row& value) const override;
    Row decode(const QString& databaseValue) const override;
};

// Decode: NULL, a JSON value that is not an object and text that is not JSON all give no value.
class JsonMapConverterNullable : public TypeConverter<std::optional<Row>, std::optional<QString>> {
public:
    std::optional<QString> encode(const std::optional<Row>& value) const override;
    std::optional<Row> decode(const std::optional<QString>& databaseValue) const override;
};

// A JSON array of strings. Decode: an empty text, a JSON value that is not an array and text that is not
// JSON give an empty list; elements that are not strings are taken by their text form (12 gives "12").
class JsonStringListConverter : public TypeConverter<QStringList, QString> {
public:
    QString encode(const QStringList& value) const override;
    QStringList decode(const QString& databaseValue) const override;
};

// "HH:mm" (09:05). Decode: hour and minute are the first two parts between colons (further parts are
// ignored); ArgumentError without a colon, FormatError for a part that is not an integer.
class TimeOfDayConverter : public TypeConverter<TimeOfDay, QString> {
public:
    QString encode(const TimeOfDay& value) const override;
    TimeOfDay decode(const QString& databaseValue) const override;
};

// The shared instances.
const DateTimeConverter& dateTimeConverter();
const DateTimeConverterNullable& dateTimeConverterNullable();
const JsonMapConverter& jsonMapConverter();
const JsonMapConverterNullable& jsonMapConverterNullable();
const JsonStringListConverter& jsonStringListConverter();
const TimeOfDayConverter& timeOfDayConverter();
