/*
 * Checks how Row values become display text, compact JSON and QString, and how releasing a row
 * empties it. The conversion tests walk tables of value and expected result in a single loop, and
 * SCOPED_TRACE puts the name of the failing entry into the report. The display text and the JSON
 * share their number format but differ in quoting, spacing and in what they do with values JSON
 * cannot hold. The tests share nothing but the two constants below.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/errors/errors.h"
#include "platform/values/row.h"

namespace {

// NaN is unequal even to itself, so the tests compare its text or expect a throw instead of
// comparing the value.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(RowTextForm, GivesEachKindItsText)
{
    struct Case {
        const char* name;
        Row value;
        const char* want;
    };
    // The entries sit on both sides of each format switch: 1e20 is still written out while 1e21
    // becomes "1e+21", and 0.000001 stays fixed while 1e-7 does not. A whole double keeps ".0" in
    // fixed form, so 12.0 cannot be mistaken for the integer 12. Strings stay unquoted even inside
    // lists and maps, so this text is not JSON, and the map keys b, a, c keep their insertion
    // order.
    const Case cases[] = {
        {"zero", 0, "0"},
        {"negative integer", -17, "-17"},
        {"largest signed", std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {"largest unsigned", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {"integral double", 12.0, "12.0"},
        {"hundred", 100.0, "100.0"},
        {"zero double", 0.0, "0.0"},
        {"negative zero", -0.0, "-0.0"},
        {"tenth", 0.1, "0.1"},
        {"one and a half", 1.5, "1.5"},
        {"negative fraction", -2.5, "-2.5"},
        {"third", 1.0 / 3.0, "0.3333333333333333"},
        {"many digits", 123456.789, "123456.789"},
        {"2^53", 9007199254740992.0, "9007199254740992.0"},
        {"1e20 still fixed", 1e20, "100000000000000000000.0"},
        {"fixed with padding zeros", 1.2345678901234567e20, "123456789012345670000.0"},
        {"1e21 is exponent form", 1e21, "1e+21"},
        {"negative exponent form", -1e21, "-1e+21"},
        {"large with fraction digits", 1.5e300, "1.5e+300"},
        {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"1e-6 still fixed", 0.000001, "0.000001"},
        {"small fixed", 0.0000015, "0.0000015"},
        {"1e-7", 1e-7, "1e-7"},
        {"small with digits", 1.23e-18, "1.23e-18"},
        {"smallest subnormal", 5e-324, "5e-324"},
        {"NaN", notANumber, "NaN"},
        {"infinity", infinity, "Infinity"},
        {"negative infinity", -infinity, "-Infinity"},
        {"true", true, "true"},
        {"false", false, "false"},
        {"null", nullptr, "null"},
        {"string unchanged", "  Müller, \"Anna\" ", "  Müller, \"Anna\" "},
        {"empty string", "", ""},
        {"list", Row::array({1, 2.5, "a", nullptr, Row::array({true})}), "[1, 2.5, a, null, [true]]"},
        {"empty list", Row::array(), "[]"},
        {"map in key order", Row{{"b", "x"}, {"a", 1}, {"c", Row{{"d", 12.0}}}}, "{b: x, a: 1, c: {d: 12.0}}"},
        {"empty map", Row::object(), "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textForm(c.value).toStdString(), c.want);
    }
}

TEST(RowTextForm, IntegersAreOnlyJsonIntegers)
{
    struct Case {
        const char* name;
        Row value;
        bool want;
    };
    // The stored kind decides, not the numeric value: 17.0 is whole and still no integer, and
    // parsing keeps "17" and "17.0" apart in the same way.
    const Case cases[] = {
        {"signed", 17, true},
        {"negative", -3, true},
        {"unsigned", 17u, true},
        {"integral double", 17.0, false},
        {"parsed 17", Row::parse("17"), true},
        {"parsed 17.0", Row::parse("17.0"), false},
        {"text", "17", false},
        {"null", nullptr, false},
        {"flag", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isJsonInteger(c.value), c.want);
    }
}

TEST(RowTextForm, CompactJsonKeepsOrderAndDoubleTexts)
{
    // The keys z, a, m are out of alphabetical order, so sorting them would show. The last number
    // is the largest unsigned 64-bit value, which neither a signed integer nor a double can hold
    // exactly.
    const Row row = Row::parse(R"({"z": 1, "a": [12.0, 1e20, 0.5, 1e-7], "m": {"t": "x\"y\n", "u": "ä😀"}, "n": null, "f": false, "i": 18446744073709551615})");
    const std::string want(
        R"({"z":1,"a":[12.0,100000000000000000000.0,0.5,1e-7],"m":{"t":"x\"y\n","u":"ä😀"},"n":null,"f":false,"i":18446744073709551615})");
    EXPECT_EQ(compactJson(row).toStdString(), want);
    EXPECT_EQ(Row::parse(compactJson(row).toStdString()), row); // and it reads back as the same value
    EXPECT_EQ(compactJson(Row::array()).toStdString(), "[]");
    EXPECT_EQ(compactJson(Row::object()).toStdString(), "{}");
    // JSON has no notation for NaN or infinity, so compactJson throws even when such a value sits
    // inside a list or map, whereas textForm gives it a word.
    EXPECT_THROW(compactJson(Row::array({1, notANumber})), ArgumentError);
    EXPECT_THROW(compactJson(Row{{"x", infinity}}), ArgumentError);
}

TEST(RowTextForm, StringsConvertBetweenRowAndQString)
{
    // The characters take two (ß), three (–) and four (😀) bytes in UTF-8, and the last one needs a
    // surrogate pair in a QString.
    const QString text = QStringLiteral("Straße 5 – Ärztehaus 😀");
    const Row value = rowValue(text);
    ASSERT_TRUE(value.is_string());
    EXPECT_EQ(value.get<std::string>(), text.toStdString());
    EXPECT_EQ(rowString(value), text);
    // QString treats null and empty as equal, so this checks the text, not whether nullness
    // survives.
    EXPECT_EQ(rowString(rowValue(QString())), QString());
    // Other kinds are refused, not converted: 17 does not become "17".
    EXPECT_THROW(rowString(Row(17)), ArgumentError);
    EXPECT_THROW(rowString(Row(nullptr)), ArgumentError);
}

TEST(RowRelease, EmptiesRowsAndListsOfRowsAndLeavesOtherValuesAlone)
{
    // Releasing keeps the kind of container: a map ends as an empty map and a list as an empty
    // list, whatever they held, while text and null stay as they were.
    const struct {
        const char* name;
        Row value;
        Row want;
    } cases[] = {
        {"flat row", Row{{"id", 1}, {"name", "Müller"}, {"note", nullptr}}, Row::object()},
        {"row with nested values", Row{{"tags", Row::array({"a", Row{{"b", Row::array({1, 2})}}})}, {"m", Row{{"x", 1}}}},
         Row::object()},
        {"list of rows", Row::array({Row{{"id", 1}}, Row{{"id", 2}, {"x", Row{{"y", "z"}}}}}), Row::array()},
        {"list of plain values", Row::array({1, "zwei", 3.0}), Row::array()},
        {"empty row", Row::object(), Row::object()},
        {"text", Row("bleibt"), Row("bleibt")},
        {"null", Row(nullptr), Row(nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Row value = c.value;
        releaseRow(value);
        EXPECT_EQ(value, c.want);
        value = c.value; // a released row takes new entries as any other
        EXPECT_EQ(value, c.value);
    }

    std::vector<Row> rows{Row{{"id", 1}, {"x", Row::array({Row{{"y", 2}}})}}, Row::array({1}), Row(7)};
    const std::vector<Row> copy = rows;
    releaseRows(rows);
    EXPECT_TRUE(rows.empty());
    // Stops the test here if the copy is too short, before copy[0] would index past its end.
    ASSERT_EQ(copy.size(), 3u); // a copy owns its own entries
    EXPECT_EQ(copy[0]["x"][0]["y"], 2);
}
