/*
 * Checks how dates are found in recognised text, how misread digits are repaired, and which dates
 * pass as a birth date. Most checks are tables of named cases that compare complete results, so a
 * missing, extra or misplaced match fails. The reference year and the current time are passed in,
 * which keeps the results independent of the day the tests run.
 */
#include <vector>

#include <gtest/gtest.h>

#include "app/utils/german_date_parsing.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// A match in flat form, so that the tables can list expected values and compare them with ==. The
// start counts from the beginning of the text, and raw is the text as it was found, with its
// look-alike letters unrepaired.
struct Found {
    int year, month, day;
    qsizetype start;
    QString raw;
    bool operator==(const Found&) const = default;
};

// GoogleTest finds this by its name and parameter type and uses it in failure messages, where a
// Found would otherwise appear as raw bytes.
void PrintTo(const Found& f, std::ostream* os)
{
    *os << f.year << '-' << f.month << '-' << f.day << " @" << f.start << " \"" << f.raw.toStdString() << '"';
}

std::vector<Found> found(const QString& text, int referenceYear = 2026)
{
    std::vector<Found> result;
    for (const GermanDateMatch& m : findGermanDates(text, referenceYear)) {
        // Every match is a local midnight.
        EXPECT_EQ(m.date, DateTime::local(m.date.year(), m.date.month(), m.date.day()));
        result.push_back({m.date.year(), m.date.month(), m.date.day(), m.start, m.raw});
    }
    return result;
}

} // namespace

TEST(ShellGermanDatesTz, FindsDayFirstAndIsoDatesWithRecognitionMistakes)
{
    struct Case {
        const char* name;
        QString text;
        int referenceYear;
        std::vector<Found> want;
    };
    // In "l|.I2.2OI9" the look-alikes give 11, 12 and 2019. "OI.OI.OI" would read as 01.01.01 but
    // holds no real digit, so it is no date. With 2026 as reference, 27 becomes 2027 and 28
    // becomes 1928; with 2020, 27 already falls into 1927. Starts count the text in between:
    // "05/03/2024" and " und " take 10 + 5 characters, so the second date starts at 15.
    const Case cases[] = {
        {"after a label", u"Geb. 05.03.1980"_s, 2026, {{1980, 3, 5, 5, u"05.03.1980"_s}}},
        {"letter O for zero", u"O5.O3.8O"_s, 2026, {{1980, 3, 5, 0, u"O5.O3.8O"_s}}},
        {"I, l and bar for one", u"l|.I2.2OI9"_s, 2026, {{2019, 12, 11, 0, u"l|.I2.2OI9"_s}}},
        {"one blank around each point", u"5 . 3 . 24"_s, 2026, {{2024, 3, 5, 0, u"5 . 3 . 24"_s}}},
        {"two blanks before the point", u"5  . 3 . 24"_s, 2026, {}},
        {"slashes and commas", u"05/03/2024 und 6,3,2024"_s, 2026,
         {{2024, 3, 5, 0, u"05/03/2024"_s}, {2024, 3, 6, 15, u"6,3,2024"_s}}},
        {"31 April", u"31.04.2024"_s, 2026, {}},
        {"29 February of a common year", u"29.02.2023"_s, 2026, {}},
        {"29 February of a leap year", u"29.02.2024"_s, 2026, {{2024, 2, 29, 0, u"29.02.2024"_s}}},
        {"year too late", u"05.03.2036"_s, 2026, {}},
        {"year too early", u"05.03.1899"_s, 2026, {}},
        {"directly after a letter", u"x05.03.2024"_s, 2026, {}},
        {"followed by a digit", u"05.03.20245"_s, 2026, {}},
        {"look-alikes only", u"OI.OI.OI"_s, 2026, {}},
        {"ISO date", u"am 2024-03-05"_s, 2026, {{2024, 3, 5, 3, u"2024-03-05"_s}}},
        {"ISO date after a digit", u"12024-03-05"_s, 2026, {}},
        {"two-digit year up to the pivot", u"01.01.27"_s, 2026, {{2027, 1, 1, 0, u"01.01.27"_s}}},
        {"two-digit year past the pivot", u"01.01.28"_s, 2026, {{1928, 1, 1, 0, u"01.01.28"_s}}},
        {"three-digit year below 100", u"01.01.024"_s, 2026, {{2024, 1, 1, 0, u"01.01.024"_s}}},
        {"other reference year", u"01.01.27"_s, 2020, {{1927, 1, 1, 0, u"01.01.27"_s}}},
        {"in text order, same date twice", u"2024-03-05 bis 05.03.2024, ab 2024-03-05"_s, 2026,
         {{2024, 3, 5, 0, u"2024-03-05"_s}, {2024, 3, 5, 15, u"05.03.2024"_s}, {2024, 3, 5, 30, u"2024-03-05"_s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.text, c.referenceYear), c.want);
    }
}

TEST(ShellGermanDatesTz, TextFormAndBirthDatePlausibility)
{
    const auto matches = findGermanDates(u"Geb. 5.3.80"_s, 2026);
    ASSERT_EQ(matches.size(), 1);
    // The text form shows the match as written and then the date it stands for, with the day and
    // month padded and the century filled in.
    EXPECT_EQ(matches.front().toString(), u"GermanDateMatch(5.3.80 → 05.03.1980)"_s);
    EXPECT_EQ(formatGermanDate(DateTime::local(2024, 3, 5)), u"05.03.2024"_s);

    // The time of day is set on purpose: somebody born on 14 July 2011 turns fifteen on this date
    // and must pass, while 15 July 2011 is one day short.
    const DateTime now = DateTime::local(2026, 7, 14, 10, 30);
    struct Case {
        const char* name;
        DateTime date;
        bool want;
    };
    const Case cases[] = {
        {"exactly fifteen years", DateTime::local(2011, 7, 14), true},
        {"one day short", DateTime::local(2011, 7, 15), false},
        {"long ago", DateTime::local(1950, 1, 1), true},
        {"before 1915", DateTime::local(1914, 12, 31), false},
        {"1 January 1915", DateTime::local(1915, 1, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isPlausibleBirthDate(c.date, 15, now), c.want);
    }
    // With a minimum age of 0 only the lower limit is left to refuse the date, so that limit holds
    // by itself.
    EXPECT_FALSE(isPlausibleBirthDate(DateTime::local(1914, 12, 31), 0, now));
}

TEST(ShellGermanDates, OcrDigitsAndCenturies)
{
    struct Case {
        const char* name;
        QString text;
        QString want;
    };
    // The row with every look-alike reads in groups: O, o, Q give 0; I, l, |, !, i give 1; S, s
    // give 5; B gives 8; Z, z give 2. Only the plain blank is removed. The emoji takes two UTF-16
    // units, which must stay together while the O after it is replaced.
    const Case cases[] = {
        {"blanks removed", u"1 2 3"_s, u"123"_s},
        {"one and zero look-alikes", u"lO|S"_s, u"1015"_s},
        {"every look-alike", u"OoQIl|!iSsBZz"_s, u"0001111155822"_s},
        {"tabs and line breaks stay", u"1\t2\n3"_s, u"1\t2\n3"_s},
        {"other characters stay", u"Ä-7"_s, u"Ä-7"_s},
        {"surrogate pair stays whole", u"1😀O"_s, u"1😀0"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizeOcrDigits(c.text), c.want);
    }
    // The real digits are 5, 3 and 8; each O is a look-alike and does not count.
    EXPECT_EQ(countRealDigits(u"O5.O3.8O"_s), 3);
    EXPECT_EQ(countRealDigits(u"٣ab"_s), 0); // only ASCII digits count

    // Each call breaks one part: a year without digits, day 0, month 13, and the year 198. The
    // last differs from "024" in the first table, which is below 100 and therefore read like a
    // two-digit year.
    EXPECT_FALSE(buildGermanDate(u"5"_s, u"3"_s, u"x"_s, 2026));
    EXPECT_FALSE(buildGermanDate(u"0"_s, u"3"_s, u"2024"_s, 2026));
    EXPECT_FALSE(buildGermanDate(u"5"_s, u"13"_s, u"2024"_s, 2026));
    EXPECT_FALSE(buildGermanDate(u"5"_s, u"3"_s, u"198"_s, 2026));
}
