/*
 * Pins down the read rules in rd and the write rules in wr by running them over missing, null,
 * well formed and malformed values. The table tests place an input under the key "k", run several
 * rules on the same row and turn each result into text. A thrown RowReadError, a null and a real
 * value can therefore stand in the same column, and one table line shows how the rules differ for
 * one input. Later tests cover what surrounds the rules: fallback keys, defaults, required values,
 * error texts and lookup order.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "app/data/entities/row_rules.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// A case's input: the key missing, or the value under it (which may be null).
struct Missing {};
using Input = std::variant<Missing, Row>;

// Missing leaves "k" out, while a null Row stores null under it. The extra "other" entry keeps the
// row populated, so a missing key is looked up in an object that is not empty.
Row rowWith(const Input& input)
{
    Row row = Row::object();
    row["other"] = "ignored";
    // get_if gives a null pointer when the variant holds Missing, and the key is then never
    // created.
    if (const Row* value = std::get_if<Row>(&input))
        row["k"] = *value;
    return row;
}

// Rule results as comparable texts: "<fails>" for a RowReadError, "<null>" for null, else the value.
const std::string kFails = "<fails>";
const std::string kNull = "<null>";

// These overloads stand before the optional template because qint64 and bool belong to no
// namespace, so the template finds only the overloads declared above it. A plain int would be
// ambiguous between the two.
std::string show(qint64 value)
{
    return std::to_string(value);
}
std::string show(bool value)
{
    return value ? "true" : "false";
}
std::string show(const QString& value)
{
    return value.toStdString();
}
// Timestamps are compared by their ISO text, so two results for the same instant still differ when
// their texts do.
std::string show(const DateTime& value)
{
    return value.toIso8601String().toStdString();
}
std::string show(const TimeOfDay& value)
{
    return value.toHHmmss().toStdString();
}

// Unwraps one level and hands the value to the matching overload above; an empty optional becomes
// "<null>".
template <class T>
std::string show(const std::optional<T>& value)
{
    return value ? show(*value) : kNull;
}

// Takes the rule as a callable so that it runs inside the try block; an already evaluated argument
// would throw before outcome is entered. Any exception other than RowReadError escapes and fails
// the test.
template <class Rule>
std::string outcome(Rule rule)
{
    try {
        return show(rule());
    } catch (const RowReadError&) {
        return kFails;
    }
}

// Gives the expected text of a local wall time, at midnight unless an hour is passed, so
// expectations hold in whatever zone the tests run.
std::string local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return show(DateTime::local(year, month, day, hour, minute));
}

// This value does not fit a signed 64-bit integer; a plain cast would turn it into -1, so the
// rules have to refuse it.
const std::uint64_t kHugeUnsigned = std::numeric_limits<std::uint64_t>::max();

} // namespace

TEST(RowRules, IntegerRulesByValueKind)
{
    struct Case {
        const char* name;
        Input input;
        std::string strict, optional, numeric, strictNumeric, lenient, lenientNumber;
    };
    const std::string& F = kFails;
    const std::string& N = kNull;
    // Reading across a line shows the rules loosening. For 17.9 the strict and optional rules
    // throw, the two numeric ones truncate to 17, the lenient one gives null, and lenientNumber
    // gives 17. The text "17.0" gets through lenientNumber alone. Strict and strictNumeric differ
    // from optional and numeric in throwing on a missing or null value.
    const Case cases[] = {
        {"missing", Missing{}, F, N, N, F, N, N},
        {"null", Row(nullptr), F, N, N, F, N, N},
        {"integer", Row(17), "17", "17", "17", "17", "17", "17"},
        {"negative integer", Row(-3), "-3", "-3", "-3", "-3", "-3", "-3"},
        {"numeric text", Row("17"), F, F, F, F, "17", "17"},
        {"numeric text with blanks and sign", Row(" +17 "), F, F, F, F, "17", "17"},
        {"negative text", Row("-17"), F, F, F, F, "-17", "-17"},
        {"integral number", Row(17.0), F, F, "17", "17", N, "17"},
        {"fraction", Row(17.9), F, F, "17", "17", N, "17"},
        {"negative fraction truncates toward zero", Row(-17.9), F, F, "-17", "-17", N, "-17"},
        {"fractional text", Row("17.0"), F, F, F, F, N, "17"},
        {"negative fractional text", Row("-17.9"), F, F, F, F, N, "-17"},
        {"exponent text", Row("1e3"), F, F, F, F, N, "1000"},
        {"letters", Row("abc"), F, F, F, F, N, N},
        {"empty text", Row(""), F, F, F, F, N, N},
        {"hex text", Row("0x1F"), F, F, F, F, N, N},
        {"NaN text", Row("NaN"), F, F, F, F, N, N},
        {"true", Row(true), F, F, F, F, N, N},
        {"list", Row::array({1}), F, F, F, F, N, N},
        {"map", Row{{"a", 1}}, F, F, F, F, N, N},
        {"integer beyond 64 bits", Row(kHugeUnsigned), F, F, F, F, N, N},
        {"number beyond 64 bits", Row(1e300), F, F, F, F, N, N},
        {"text beyond 64 bits", Row("18446744073709551615"), F, F, F, F, N, N},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Row row = rowWith(c.input);
        // The strict rules return the value itself, while the others return a result object whose
        // get() may yield null.
        EXPECT_EQ(outcome([&] { return rd::strictInt(row, "k"); }), c.strict);
        EXPECT_EQ(outcome([&] { return rd::optionalInt(row, "k").get(); }), c.optional);
        EXPECT_EQ(outcome([&] { return rd::numericInt(row, "k").get(); }), c.numeric);
        EXPECT_EQ(outcome([&] { return rd::strictNumericInt(row, "k"); }), c.strictNumeric);
        EXPECT_EQ(outcome([&] { return rd::lenientInt(row, "k").get(); }), c.lenient);
        EXPECT_EQ(outcome([&] { return rd::lenientNumber(row, "k").get(); }), c.lenientNumber);
    }
}

TEST(RowRules, TextRulesByValueKind)
{
    struct Case {
        const char* name;
        Input input;
        std::string strict, optional, any, textForm;
    };
    const std::string& F = kFails;
    const std::string& N = kNull;
    // An empty text is a value, not an absence, and trailing blanks are kept. For a missing or
    // null value textForm gives the word "null", which differs from the null result "<null>" of
    // anyText. The text of a list, "[1, a]", is not JSON: its elements have no quotes.
    const Case cases[] = {
        {"missing", Missing{}, F, N, N, "null"},
        {"null", Row(nullptr), F, N, N, "null"},
        {"text", Row("Müller "), "Müller ", "Müller ", "Müller ", "Müller "},
        {"empty text", Row(""), "", "", "", ""},
        {"integer", Row(12), F, F, "12", "12"},
        {"integral number", Row(12.0), F, F, "12.0", "12.0"},
        {"true", Row(true), F, F, "true", "true"},
        {"list", Row::array({1, "a"}), F, F, "[1, a]", "[1, a]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Row row = rowWith(c.input);
        EXPECT_EQ(outcome([&] { return rd::strictText(row, "k"); }), c.strict);
        EXPECT_EQ(outcome([&] { return rd::optionalText(row, "k").get(); }), c.optional);
        EXPECT_EQ(outcome([&] { return rd::anyText(row, "k").get(); }), c.any);
        EXPECT_EQ(outcome([&] { return rd::textForm(row, "k"); }), c.textForm);
    }
}

TEST(RowRules, FlagRulesByValueKind)
{
    struct Case {
        const char* name;
        Input input;
        std::string defaultFalse, defaultTrue, optional, strict, trueTest, trueOrOne;
    };
    const std::string& F = kFails;
    const std::string& N = kNull;
    // A default stands in for a missing or null value only, so a value of the wrong kind throws
    // even where a default is given. The two test rules do not throw for these inputs;
    // trueOrOneTest accepts the integer 1 but not the number 1.0.
    const Case cases[] = {
        {"missing", Missing{}, "false", "true", N, F, "false", "false"},
        {"null", Row(nullptr), "false", "true", N, F, "false", "false"},
        {"true", Row(true), "true", "true", "true", "true", "true", "true"},
        {"false", Row(false), "false", "false", "false", "false", "false", "false"},
        {"integer 1", Row(1), F, F, F, F, "false", "true"},
        {"integer 0", Row(0), F, F, F, F, "false", "false"},
        {"number 1.0", Row(1.0), F, F, F, F, "false", "false"},
        {"text true", Row("true"), F, F, F, F, "false", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Row row = rowWith(c.input);
        EXPECT_EQ(outcome([&] { return rd::flagWithDefault(row, "k"); }), c.defaultFalse);
        EXPECT_EQ(outcome([&] { return rd::flagWithDefault(row, "k", true); }), c.defaultTrue);
        EXPECT_EQ(outcome([&] { return rd::optionalFlag(row, "k").get(); }), c.optional);
        EXPECT_EQ(outcome([&] { return rd::strictFlag(row, "k"); }), c.strict);
        EXPECT_EQ(outcome([&] { return rd::trueTest(row, "k"); }), c.trueTest);
        EXPECT_EQ(outcome([&] { return rd::trueOrOneTest(row, "k"); }), c.trueOrOne);
    }
}

TEST(RowRulesTz, TimestampRulesByValueKind)
{
    struct Case {
        const char* name;
        Input input;
        std::string lenient, lenientUtc, lenientZoned, strict, zoned, calendarDate;
    };
    const std::string& F = kFails;
    const std::string& N = kNull;
    // Both read 10:00 on the same day, one in UTC and one on the local clock, so mixing up the two
    // shows in any zone with an offset.
    const DateTime instant = DateTime::utc(2024, 3, 1, 10);
    const DateTime wall = DateTime::local(2024, 3, 1, 10);
    // The rules differ in the zone of the result: lenient and strict convert to local, lenientUtc
    // to UTC, and the zoned ones keep UTC or local as read. An offset counts as an instant, so
    // 12:00+02:00 equals 10:00 UTC. Here strict and zoned return null for an absent value and
    // throw only on one they cannot read, including the integer 20240301, which the other rules
    // take as a date.
    const Case cases[] = {
        {"missing", Missing{}, N, N, N, N, N, N},
        {"null", Row(nullptr), N, N, N, N, N, N},
        {"instant", Row("2024-03-01T10:00:00Z"), show(instant.toLocal()), show(instant), show(instant),
         show(instant.toLocal()), show(instant), local(2024, 3, 1)},
        {"instant with offset", Row("2024-03-01T12:00:00+02:00"), show(instant.toLocal()), show(instant),
         show(instant), show(instant.toLocal()), show(instant), local(2024, 3, 1)},
        {"local wall time", Row("2024-03-01 10:00"), show(wall), show(wall.toUtc()), show(wall), show(wall), show(wall),
         local(2024, 3, 1)},
        {"date only", Row("2024-03-01"), local(2024, 3, 1), show(DateTime::local(2024, 3, 1).toUtc()),
         local(2024, 3, 1), local(2024, 3, 1), local(2024, 3, 1), local(2024, 3, 1)},
        {"date as integer", Row(20240301), local(2024, 3, 1), show(DateTime::local(2024, 3, 1).toUtc()),
         local(2024, 3, 1), F, F, local(2024, 3, 1)},
        {"unparsable text", Row("01.03.2024"), N, N, N, F, F, N},
        {"empty text", Row(""), N, N, N, F, F, N},
        {"flag", Row(true), N, N, N, F, F, N},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Row row = rowWith(c.input);
        EXPECT_EQ(outcome([&] { return rd::lenientTimestamp(row, "k").get(); }), c.lenient);
        EXPECT_EQ(outcome([&] { return rd::lenientUtcTimestamp(row, "k").get(); }), c.lenientUtc);
        EXPECT_EQ(outcome([&] { return rd::lenientZonedTimestamp(row, "k").get(); }), c.lenientZoned);
        EXPECT_EQ(outcome([&] { return rd::strictTimestamp(row, "k").get(); }), c.strict);
        EXPECT_EQ(outcome([&] { return rd::zonedTimestamp(row, "k").get(); }), c.zoned);
        EXPECT_EQ(outcome([&] { return rd::calendarDate(row, "k").get(); }), c.calendarDate);
    }
}

TEST(RowRulesTz, CalendarDateIsTheWrittenDateAtLocalMidnight)
{
    const std::string want = local(1980, 5, 7);
    // Time and offset are dropped, not converted. 23:30Z would already be 8 May in zones ahead of
    // UTC by half an hour or more, and 00:30+02:00 is still 6 May in UTC, yet both must read as 7
    // May.
    for (const char* text : {"1980-05-07", "1980-05-07T00:00:00", "1980-05-07T23:30:00Z", "1980-05-07T00:30:00+02:00",
                             "19800507"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(show(rd::calendarDate(Row{{"d", text}}, "d").get()), want);
    }
}

TEST(RowRulesTz, CalendarDateReadsThreeDigitYearsOfOlderRowsButNoShorterOnes)
{
    struct Case {
        const char* text;
        std::string want;
    };
    // A three-digit year is taken literally, so "987" means the year 987. Two digits give null
    // instead of a guessed century, and the month still needs both its digits.
    const Case cases[] = {
        {"987-03-05", local(987, 3, 5)},
        {"987-03-05T10:00:00Z", local(987, 3, 5)},
        {"0987-03-05", local(987, 3, 5)},
        {"87-03-05", kNull},
        {"98a-03-05", kNull},
        {"987-3-05", kNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(rd::calendarDate(Row{{"d", c.text}}, "d").get()), c.want);
    }
}

TEST(RowRulesTz, LenientTimestampWritesBackAsTheSameUtcInstant)
{
    const auto read = rd::lenientTimestamp(Row{{"t", "2024-03-01T10:00:00Z"}}, "t").get();
    // Ends the test here on a null result, since the next line dereferences it.
    ASSERT_TRUE(read);
    // The value is local in memory, so the Z in the written text below comes from the conversion
    // in utcTimestamp.
    EXPECT_FALSE(read->isUtc());
    EXPECT_EQ(wr::utcTimestamp(read), "2024-03-01T10:00:00.000Z");
}

TEST(RowRules, TimeOfDayReadsHoursAndMinutesAndWritesSeconds)
{
    struct Case {
        const char* name;
        Input input;
        std::string want;
    };
    // Seconds are optional and discarded, so "08:30:59" reads as 08:30 and is shown with zero
    // seconds. Unlike the timestamp rules, this one throws on a missing or null value as well.
    const Case cases[] = {
        {"with seconds", Row("08:30:00"), "08:30:00"},
        {"without seconds", Row("08:30"), "08:30:00"},
        {"seconds ignored", Row("08:30:59"), "08:30:00"},
        {"missing", Missing{}, kFails},
        {"null", Row(nullptr), kFails},
        {"hour only", Row("8"), kFails},
        {"letters", Row("ab:cd"), kFails},
        {"number", Row(830), kFails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Row row = rowWith(c.input);
        EXPECT_EQ(outcome([&] { return rd::timeOfDay(row, "k"); }), c.want);
    }
    EXPECT_EQ(wr::timeText(rd::timeOfDay(Row{{"t", "08:30"}}, "t")), "08:30:00");
    // An empty time is written as null, although reading that null back with timeOfDay would
    // throw.
    EXPECT_EQ(wr::timeText(std::optional<TimeOfDay>()), nullptr);
}

TEST(RowRules, JsonTextKeepsTheCompactEncoding)
{
    struct Case {
        const char* name;
        Input input;
        std::string want;
    };
    // The value is encoded again as JSON: a text gains quotes, 2.0 keeps its fraction, and "b"
    // stays before "a" because keys keep their order of insertion. Missing and null both give a
    // null result, not the text "null".
    const Case cases[] = {
        {"list", Row::array({1, "a", 2.0}), R"([1,"a",2.0])"},
        {"map in key order", Row{{"b", 1}, {"a", Row::array()}}, R"({"b":1,"a":[]})"},
        {"text", Row("abc"), R"("abc")"},
        {"number", Row(5), "5"},
        {"missing", Missing{}, kNull},
        {"null", Row(nullptr), kNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Row row = rowWith(c.input);
        EXPECT_EQ(outcome([&] { return rd::jsonText(row, "k").get(); }), c.want);
    }
}

TEST(RowRules, KeyFallbackReadsTheFirstKeyThatIsNotNull)
{
    struct Case {
        const char* name;
        Row row;
        std::string want;
    };
    // The key is chosen before the rule looks at the value. "abc" is not null, so price_cents is
    // chosen, the lenient rule makes it null, and the usable 200 under the second key is never
    // consulted.
    const Case cases[] = {
        {"first key", Row{{"price_cents", 100}, {"priceCents", 200}}, "100"},
        {"first null", Row{{"price_cents", nullptr}, {"priceCents", 200}}, "200"},
        {"first missing", Row{{"priceCents", 200}}, "200"},
        {"both missing", Row::object(), kNull},
        {"unusable first wins over a good second", Row{{"price_cents", "abc"}, {"priceCents", 200}}, kNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(rd::lenientInt(c.row, {"price_cents", "priceCents"}).get()), c.want);
    }

    try {
        // The first key is missing, so the second one is read, fails as a text and has to be the
        // one named in the error.
        rd::strictInt(Row{{"priceCents", "x"}}, {"price_cents", "priceCents"});
        FAIL() << "expected RowReadError";
    } catch (const RowReadError& error) {
        EXPECT_EQ(error.key(), u"priceCents"_s) << "the error names the key that was read";
    }
}

// Keys are found whatever order they are read in, from one row and from two rows taking turns, with a
// key missing in between.
TEST(RowRules, KeysAreFoundInAnyReadingOrder)
{
    Row first = Row::object();
    Row second = Row::object();
    // The same keys go into both rows in opposite order, with n under "kn" in the first row and 15
    // - n in the second. For i = 3 the second row gets k2 = 13.
    for (int i = 0; i < 6; ++i) {
        first["k" + std::to_string(i)] = i;
        second["k" + std::to_string(5 - i)] = 10 + i;
    }
    // Jumps forwards and backwards, repeats a key at once and later, and asks for an unknown key
    // midway, so a lookup that relied on the position of the previous hit would be caught.
    const char* order[] = {"k0", "k1", "k5", "k2", "missing", "k4", "k0", "k3", "k3", "k5", "k1"};
    // Works out the expected value from the digit in the key: "k2" gives 0 + 2 in the first row
    // and 15 - 2 = 13 in the second.
    const auto check = [](const Row& row, const char* key, int base, int sign) {
        SCOPED_TRACE(key);
        const bool present = std::string(key) != "missing";
        EXPECT_EQ(rd::optionalInt(row, key).get(),
                  present ? std::optional<qint64>(base + sign * (key[1] - '0')) : std::nullopt);
    };
    // One row at a time, then the two in turns.
    for (const char* key : order)
        check(first, key, 0, 1);
    for (const char* key : order)
        check(second, key, 15, -1);
    // Taking turns shows that nothing remembered from one row leaks into the other, where the same
    // key sits at a different position.
    for (const char* key : order) {
        check(first, key, 0, 1);
        check(second, key, 15, -1);
    }
}

TEST(RowRules, DefaultsReplaceAbsentValuesOnly)
{
    const Row row = {{"absent_null", nullptr}, {"text", "abc"}, {"number", 7}};

    // A failing rule fails before any default is considered.
    EXPECT_THROW(rd::numericInt(row, "text").orDefault(1), RowReadError);
    // A stored null and a missing key count alike as absent, while the present 7 is kept.
    EXPECT_EQ(rd::numericInt(row, "absent_null").orDefault(1), 1);
    EXPECT_EQ(rd::numericInt(row, "missing").orDefault(1), 1);
    EXPECT_EQ(rd::numericInt(row, "number").orDefault(1), 7);

    // A lenient rule's unusable value stays null unless the default is "also when unparsable".
    EXPECT_EQ(rd::lenientInt(row, "text").orDefault(0), std::nullopt);
    EXPECT_EQ(rd::lenientInt(row, "text").orDefaultAlsoWhenUnparsable(0), 0);
    // A missing key is absent for the lenient rule too, so the plain default is enough here.
    EXPECT_EQ(rd::lenientInt(row, "missing").orDefault(0), 0);
    EXPECT_EQ(rd::lenientInt(row, "number").orDefaultAlsoWhenUnparsable(0), 7);

    EXPECT_EQ(rd::optionalText(row, "missing").orDefault(u"x"_s), u"x"_s);
}

TEST(RowRules, RequiredFailsOnANullResultNamingTheKey)
{
    const Row row = {{"text", "abc"}, {"number", "42"}};
    EXPECT_EQ(rd::lenientInt(row, "number").required(), 42);
    // "abc" cannot be parsed and "missing" is not there; the lenient rule gives null for both, and
    // required() turns that null into an error.
    for (const char* key : {"text", "missing"}) {
        SCOPED_TRACE(key);
        try {
            rd::lenientInt(row, key).required();
            FAIL() << "expected RowReadError";
        } catch (const RowReadError& error) {
            EXPECT_EQ(error.key(), QString::fromLatin1(key));
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(key)));
        }
    }
}

TEST(RowRules, ErrorsNameTheKindButNotTheValue)
{
    // Row values are patient data; errors end up in logs.
    try {
        // An integer where a text is expected, chosen so that its digits would be easy to spot in
        // the message.
        rd::strictText(Row{{"last_name", 987654}}, "last_name");
        FAIL() << "expected RowReadError";
    } catch (const RowReadError& error) {
        EXPECT_EQ(error.key(), u"last_name"_s);
        EXPECT_EQ(error.reason(), u"expected a text, got an integer"_s);
        EXPECT_FALSE(error.message().contains(u"987654"));
    }
    EXPECT_THROW(rd::strictText(Row{{"k", 1}}, "k"), FormatError) << "callers may catch the general kind";
}

TEST(RowRules, AnythingButAnObjectReadsAsAllKeysAbsent)
{
    // A null or a list in place of the row fails no differently from a missing key: the optional
    // rule gives null and the strict one throws its usual RowReadError.
    EXPECT_EQ(rd::optionalInt(Row(nullptr), "id").get(), std::nullopt);
    EXPECT_THROW(rd::strictInt(Row::array({1}), "id"), RowReadError);
}

TEST(RowRulesTz, WritingRules)
{
    const DateTime localInstant = DateTime::utc(2024, 3, 1, 10).toLocal();
    // 123 milliseconds and 456 microseconds, written as the six digits .123456; a time without
    // microseconds is written with three.
    const DateTime withMicros = DateTime::utc(2024, 3, 1, 10, 0, 0, 123, 456);
    struct Case {
        const char* name;
        Row got;
        Row want;
    };
    // Date-only texts use the value's own calendar date: 23:00 UTC on 7 May stays 7 May even where
    // the local date is already the 8th. For jsonValue, null and empty text both become null, or
    // an empty list when AsEmptyList is passed, and text that does not parse is written as a plain
    // string.
    const Case cases[] = {
        {"utc timestamp of a local value", wr::utcTimestamp(localInstant), "2024-03-01T10:00:00.000Z"},
        {"utc timestamp keeps microseconds", wr::utcTimestamp(withMicros), "2024-03-01T10:00:00.123456Z"},
        {"utc timestamp of null", wr::utcTimestamp(std::nullopt), nullptr},
        {"zoned timestamp of a utc value", wr::zonedTimestamp(DateTime::utc(2024, 3, 1, 10)), "2024-03-01T10:00:00.000Z"},
        {"zoned timestamp of a local value", wr::zonedTimestamp(DateTime::local(2024, 3, 1, 10)), "2024-03-01T10:00:00.000"},
        {"date text", wr::dateText(DateTime::local(1980, 5, 7)), "1980-05-07"},
        {"date text pads month and day", wr::dateText(DateTime::local(2024, 1, 2, 23, 59)), "2024-01-02"},
        {"date text of null", wr::dateText(std::nullopt), nullptr},
        {"local midnight text", wr::localMidnightText(DateTime::local(1980, 5, 7, 15, 30)), "1980-05-07T00:00:00.000"},
        {"local midnight text of a utc date", wr::localMidnightText(DateTime::utc(1980, 5, 7, 23)), "1980-05-07T00:00:00.000"},
        {"local midnight text of null", wr::localMidnightText(std::nullopt), nullptr},
        {"time text", wr::timeText(TimeOfDay{8, 5}), "08:05:00"},
        {"as is", wr::asIs(std::optional<QString>(u"x"_s)), "x"},
        {"as is null", wr::asIs(std::optional<qint64>()), nullptr},
        {"as is text list", wr::asIs(QStringList{u"a"_s, u"b"_s}), Row::array({"a", "b"})},
        {"json value list", wr::jsonValue(u"[1,{\"a\":2.0}]"_s), Row::parse(R"([1,{"a":2.0}])")},
        {"json value null", wr::jsonValue(std::nullopt), nullptr},
        {"json value null as list", wr::jsonValue(std::nullopt, wr::EmptyJson::AsEmptyList), Row::array()},
        {"json value empty as list", wr::jsonValue(u""_s, wr::EmptyJson::AsEmptyList), Row::array()},
        {"json value empty", wr::jsonValue(u""_s), nullptr},
        {"json value not json keeps the text", wr::jsonValue(u"not json"_s), "not json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the encoded texts keeps 2.0 and 2 apart and also checks the order of keys.
        EXPECT_EQ(c.got.dump(), c.want.dump());
    }
}
