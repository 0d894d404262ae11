// The column converters: storage forms of instants, JSON maps, string lists and times of day.
#include <optional>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "app/data/database/converters/converters.h"
#include "platform/errors/errors.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// Checks both directions of the column converters, from value to stored form and back, mostly by
// running tables of cases through them. Instants are stored as epoch milliseconds, JSON maps and
// string lists as compact JSON text, and times of day as padded hour and minute text. The nullable
// variants pass an empty value through unchanged. The tests also pin how bad input is treated,
// which differs by converter: the map and time converters throw, the nullable map gives an empty
// value and the string list gives an empty list.
TEST(ColumnConvertersTz, InstantsAreEpochMillisecondsRoundedDown)
{
    struct Case {
        const char* name;
        DateTime value;
        qint64 millis;
    };
    const Case cases[] = {
        {"epoch", DateTime::utc(1970), 0},
        {"half a millisecond before the epoch", DateTime::utc(1969, 12, 31, 23, 59, 59, 999, 500), -1},
        {"microseconds dropped", DateTime::utc(2024, 3, 1, 9, 0, 0, 123, 999), 1709283600123},
        {"zone does not matter", DateTime::parse(u"2024-03-01T10:00:00.123+01:00"), 1709283600123},
        {"local value", DateTime::fromMillisecondsSinceEpoch(1709283600123).toLocal(), 1709283600123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dateTimeConverter().encode(c.value), c.millis);
        EXPECT_EQ(dateTimeConverterNullable().encode(c.value), std::optional<qint64>(c.millis));
        const DateTime decoded = dateTimeConverter().decode(c.millis);
        EXPECT_FALSE(decoded.isUtc()) << "read back as local time";
        EXPECT_EQ(decoded.microsecondsSinceEpoch(), c.millis * 1000);
    }
    EXPECT_EQ(dateTimeConverter().decode(-1).toUtc().toIso8601String(), u"1969-12-31T23:59:59.999Z"_s);
    EXPECT_EQ(dateTimeConverter().decode(8'640'000'000'000'000).toUtc().year(), 275760);
    EXPECT_THROW(dateTimeConverter().decode(8'640'000'000'000'001), ArgumentError);
    EXPECT_THROW(dateTimeConverter().decode(-8'640'000'000'000'001), ArgumentError);
    EXPECT_EQ(dateTimeConverterNullable().encode(std::nullopt), std::nullopt);
    EXPECT_EQ(dateTimeConverterNullable().decode(std::nullopt), std::nullopt);
}

TEST(ColumnConverters, JsonMapsDecodeObjectsOnly)
{
    // One stored text with what both map converters make of it. Valid JSON that is no object, such
    // as [1,2], gives an empty map from the plain converter but no value from the nullable one.
    struct Case {
        QString text;
        std::optional<Row> map; // JsonMapConverter; nullopt: it throws
        std::optional<Row> nullableMap; // JsonMapConverterNullable
    };
    const Row sample = Row::parse(R"({"b":1,"a":[1.5,"x"],"n":null})");
    const Case cases[] = {
        {u"{}"_s, Row::object(), Row::object()},   {u"{\"b\":1,\"a\":[1.5,\"x\"],\"n\":null}"_s, sample, sample},
        {u"[1,2]"_s, Row::object(), std::nullopt}, {u"\"text\""_s, Row::object(), std::nullopt},
        {u"null"_s, Row::object(), std::nullopt},  {u"{not json"_s, std::nullopt, std::nullopt},
        {u""_s, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.map) {
            // The maps are compared as dumped text, so a changed key order would fail as well.
            EXPECT_EQ(jsonMapConverter().decode(c.text).dump(), c.map->dump());
        } else {
            EXPECT_THROW(jsonMapConverter().decode(c.text), FormatError);
        }
        const auto nullable = jsonMapConverterNullable().decode(c.text);
        EXPECT_EQ(nullable.has_value(), c.nullableMap.has_value());
        if (nullable && c.nullableMap) {
            EXPECT_EQ(nullable->dump(), c.nullableMap->dump());
        }
    }
    EXPECT_EQ(jsonMapConverterNullable().decode(std::nullopt), std::nullopt);
    EXPECT_EQ(jsonMapConverter().encode(sample), u"{\"b\":1,\"a\":[1.5,\"x\"],\"n\":null}"_s)
        << "compact, key order kept";
    // A whole number held as floating point keeps its fraction, so it does not turn into an
    // integer on the way through the column.
    EXPECT_EQ(jsonMapConverter().encode(Row::parse(R"({"r":12.0})")), u"{\"r\":12.0}"_s);
    // An empty map and no map stay distinct: the first is stored as {}, the second as NULL.
    EXPECT_EQ(jsonMapConverterNullable().encode(Row::object()), std::optional<QString>(u"{}"_s));
    EXPECT_EQ(jsonMapConverterNullable().encode(std::nullopt), std::nullopt);
}

TEST(ColumnConverters, StringListsDecodeArraysAndOtherwiseGiveAnEmptyList)
{
    struct Case {
        QString text;
        QStringList list;
    };
    // Elements that are not strings are turned into text instead of dropped, so [1,"x",true] gives
    // "1", "x" and "true". An object or a bare string is valid JSON but no array, and gives the
    // empty list.
    const Case cases[] = {
        {u""_s, {}},
        {u"[]"_s, {}},
        {u"[\"email\",\"phone number\"]"_s, {u"email"_s, u"phone number"_s}},
        {u"not json"_s, {}},
        {u"{\"a\":1}"_s, {}},
        {u"\"email\""_s, {}},
        {u"[1,\"x\",true]"_s, {u"1"_s, u"x"_s, u"true"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(jsonStringListConverter().decode(c.text), c.list);
    }
    EXPECT_EQ(jsonStringListConverter().encode({u"email"_s, u"Straße \"1\""_s}), u"[\"email\",\"Straße \\\"1\\\"\"]"_s);
    EXPECT_EQ(jsonStringListConverter().encode({}), u"[]"_s);
}

TEST(ColumnConverters, TimesOfDayAreHoursAndMinutesWithLeadingZeros)
{
    EXPECT_EQ(timeOfDayConverter().encode({7, 5}), u"07:05"_s);
    EXPECT_EQ(timeOfDayConverter().encode({17, 30}), u"17:30"_s);
    EXPECT_EQ(timeOfDayConverter().encode({0, 0}), u"00:00"_s);

    struct Case {
        QString text;
        std::optional<TimeOfDay> time; // nullopt: fails
        // Read only when time is empty; it then picks which of the two error types is expected.
        bool rangeError;
    };
    // Decoding is more lenient than encoding: single digits are accepted and seconds are dropped.
    // A text without a colon, such as 0730, raises ArgumentError, while one whose hour or minute
    // part is no number, such as ab:10 or 7:, raises FormatError.
    const Case cases[] = {
        {u"07:05"_s, TimeOfDay{7, 5}, false},
        {u"7:5"_s, TimeOfDay{7, 5}, false},
        {u"07:30:00"_s, TimeOfDay{7, 30}, false},
        {u"0730"_s, std::nullopt, true},
        {u""_s, std::nullopt, true},
        {u"ab:10"_s, std::nullopt, false},
        {u"7:"_s, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.time) {
            EXPECT_EQ(timeOfDayConverter().decode(c.text), *c.time);
        } else if (c.rangeError) {
            EXPECT_THROW(timeOfDayConverter().decode(c.text), ArgumentError);
        } else {
            EXPECT_THROW(timeOfDayConverter().decode(c.text), FormatError);
        }
    }
}
