/*
 * Checks the date-time value, which pairs a microsecond instant with a UTC flag, and the plain
 * hour-and-minute type. Many tests depend on the process's time zone: they state expectations as
 * wall-clock fields, derive them from the reported offset, or take them from the C library, so
 * that one table serves several zones. Figures that belong to one zone are checked only when TZ
 * names it. The remaining tests cover UTC texts, ordering, range limits and the conversion to and
 * from Qt's type.
 */
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QDateTime>

#include "platform/errors/errors.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/time_of_day.h"
#include "tests/support/date_time_printer.h"

using namespace std::chrono_literals;

// Readable failure output; gtest finds these by argument-dependent lookup.
static void PrintTo(const TimeOfDay& value, std::ostream* out)
{
    *out << value.toHHmm().toStdString();
}

namespace {

// Year, month, day, hour, minute, second, microseconds of the second: the civil fields in the value's zone.
using Fields = std::array<int, 7>;

// Milliseconds and microseconds are folded into one number, so 123 ms and 456 µs become 123456 and
// one comparison covers all the fields.
Fields fieldsOf(const DateTime& value)
{
    return {value.year(),   value.month(),  value.day(), value.hour(),
            value.minute(), value.second(), value.millisecond() * 1000 + value.microsecond()};
}

constexpr qint64 secondsToMicros(qint64 seconds)
{
    return seconds * 1'000'000;
}

// An unset TZ gives an empty text, which matches none of the named zones, so checks tied to a zone
// are left out.
std::string currentZone()
{
    const char* zone = std::getenv("TZ");
    return zone ? zone : "";
}

} // namespace

TEST(DateTimeTz, ParsesLocalTextsAsWallTimeInEveryZone)
{
    struct Case {
        const char* text;
        Fields want;
    };
    // Expectations are wall-clock fields and not instants, since the instant of a local text
    // differs from zone to zone. Fractions are read as decimal places: .1 is 100000 µs, and a
    // seventh digit is dropped. Carrying works by excess: 30 February 2023 lies two days past the
    // 28th and becomes 2 March, and 10:75 becomes 11:15.
    const Case cases[] = {
        {"2024-03-01", {2024, 3, 1, 0, 0, 0, 0}},
        {"20240301", {2024, 3, 1, 0, 0, 0, 0}},
        {"2024-03-01T10", {2024, 3, 1, 10, 0, 0, 0}},
        {"2024-03-01 10:15", {2024, 3, 1, 10, 15, 0, 0}},
        {"2024-03-01t10:15:30", {2024, 3, 1, 10, 15, 30, 0}},
        {"20240301T101530", {2024, 3, 1, 10, 15, 30, 0}},
        {"2024-03-01T1015", {2024, 3, 1, 10, 15, 0, 0}},
        {"2024-03-01T10:15:30.1", {2024, 3, 1, 10, 15, 30, 100000}},
        {"2024-03-01T10:15:30,123", {2024, 3, 1, 10, 15, 30, 123000}},
        {"2024-03-01T10:15:30.123456", {2024, 3, 1, 10, 15, 30, 123456}},
        {"2024-03-01T10:15:30.1234567", {2024, 3, 1, 10, 15, 30, 123456}},
        {"2024-03-01T10:15:30.9999999", {2024, 3, 1, 10, 15, 30, 999999}}, // truncated, not rounded
        {"1980-05-07T00:00:00", {1980, 5, 7, 0, 0, 0, 0}},
        // Out-of-range fields carry over.
        {"2023-02-30", {2023, 3, 2, 0, 0, 0, 0}},
        {"2024-02-30", {2024, 3, 1, 0, 0, 0, 0}},
        {"2024-03-00", {2024, 2, 29, 0, 0, 0, 0}},
        {"2023-13-01", {2024, 1, 1, 0, 0, 0, 0}},
        {"2024-03-01T24:00:00", {2024, 3, 2, 0, 0, 0, 0}},
        {"2024-03-01T10:75", {2024, 3, 1, 11, 15, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = DateTime::tryParse(QString::fromLatin1(c.text));
        // Fatal, because the optional is dereferenced from here on.
        ASSERT_TRUE(value.has_value());
        EXPECT_FALSE(value->isUtc());
        EXPECT_EQ(fieldsOf(*value), c.want);
        // The UTF-8 entry point has to agree with the QString one on every text, in instant and
        // UTC flag alike.
        EXPECT_EQ(DateTime::tryParseUtf8(c.text), value);
    }
}

TEST(DateTimeTz, ParsesZonedTextsAsUtcInstants)
{
    const qint64 tenFifteen = secondsToMicros(1709288130); // 2024-03-01T10:15:30Z
    struct Case {
        const char* text;
        qint64 wantMicros;
    };
    // The offset is taken away from the written time: 12:15:30+02:00 and 04:45:30-05:30 both mean
    // 10:15:30 UTC. 1709287200 is 10:00 UTC on the same day, so 10:00-01 lies 3600 seconds after
    // it. The result carries the UTC flag and does not keep the written offset.
    const Case cases[] = {
        {"2024-03-01T10:15:30Z", tenFifteen},
        {"2024-03-01T10:15:30z", tenFifteen},
        {"2024-03-01 10:15:30Z", tenFifteen},
        {"20240301T101530Z", tenFifteen},
        {"2024-03-01T12:15:30+02:00", tenFifteen},
        {"2024-03-01T12:15:30+0200", tenFifteen},
        {"2024-03-01T12:15:30+02", tenFifteen},
        {"2024-03-01T04:45:30-05:30", tenFifteen},
        {"2024-03-02T00:15:30+14:00", tenFifteen}, // the date moves too
        {"2024-03-01T10:15:30.5Z", tenFifteen + 500000},
        {"2024-03-01T10:15:30.000001+00:00", tenFifteen + 1},
        {"2024-03-01T10Z", secondsToMicros(1709287200)},
        {"2024-03-01T10:00-01", secondsToMicros(1709287200 + 3600)},
        {"1970-01-01T00:00:00Z", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = DateTime::tryParse(QString::fromLatin1(c.text));
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(value->isUtc());
        EXPECT_EQ(value->microsecondsSinceEpoch(), c.wantMicros);
        EXPECT_EQ(DateTime::tryParseUtf8(c.text), value);
    }
}

TEST(DateTimeTz, RejectsTextsOutsideTheGrammar)
{
    // Stored as UTF-16 so that digits and hyphens outside ASCII can be given as escapes; the loop
    // converts each text to UTF-8 for the second parser.
    const char16_t* texts[] = {
        u"",
        u"2024-1-5",
        u"abc",
        u"2024-03-01T",
        u"2024-03-01 10:00 x",
        u" 2024-03-01",
        u"2024-03-01 ",
        u"2024-03-0110:00",
        u"2024-03-01T10:00:00.",
        u"2024-03-01T10.5",       // a fraction needs seconds
        u"2024-03-01Z",           // a zone needs a time
        u"2024-03-01T10:00+2",
        u"2024-03-01T10:00:00+02:00:00",
        u"2024-03-01T10:00:00 Z",
        u"2024-03-01T1:00",
        u"\u0662\u0660\u0662\u0664-03-01", // non-ASCII digits
        u"+2024-03-01",
        u"2024-03-01T10:00:00\u00e9",
        u"2024\u201103-01",        // a non-breaking hyphen
    };
    for (const char16_t* text : texts) {
        const QString s = QString::fromUtf16(text);
        SCOPED_TRACE(s.toStdString());
        EXPECT_FALSE(DateTime::tryParse(s).has_value());
        EXPECT_FALSE(DateTime::tryParseUtf8(s.toStdString()).has_value());
    }
    // Bytes that are no UTF-8 at all.
    EXPECT_FALSE(DateTime::tryParseUtf8("2024-03-01T10:00\xff").has_value());
    EXPECT_FALSE(DateTime::tryParseUtf8(std::string_view("2024-03-01\0T10:00", 16)).has_value());
    // parse reports by exception where tryParse returns nothing, and its message has to quote the
    // rejected text.
    try {
        DateTime::parse(u"2024-13");
        FAIL() << "parse should throw";
    } catch (const FormatError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("2024-13"))) << e.what();
    }
}

TEST(DateTimeTz, IsoTextRoundTripsForUtcAndLocalValues)
{
    // The fraction has three digits, or six once there are microseconds, and only UTC values end
    // in Z. The texts are written in just that form, so they must come back character for
    // character.
    const char* texts[] = {
        "2024-03-01T10:15:30.000Z",
        "2024-03-01T10:15:30.123456Z",
        "1980-05-07T00:00:00.000",
        "2024-07-15T23:59:59.999",
        "2024-07-15T08:00:00.000001",
        "1900-01-01T12:00:00.000",
        "2200-12-31T12:00:00.000",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString s = QString::fromLatin1(text);
        const DateTime value = DateTime::parse(s);
        EXPECT_EQ(value.toIso8601String().toStdString(), text);
        // Comparing values as well shows that the text keeps the UTC flag, because equality
        // includes it.
        EXPECT_EQ(DateTime::parse(value.toIso8601String()), value);
    }
}

TEST(DateTimeTz, LocalAndUtcDescribeTheSameInstant)
{
    // The instants include some before 1970, where the microsecond count is negative, and the
    // years 1 and 9999.
    const DateTime instants[] = {
        DateTime::utc(2024, 3, 1, 10, 15, 30, 123, 456),
        DateTime::utc(2024, 7, 1, 12),
        DateTime::utc(1969, 12, 31, 23, 59, 59, 999, 999),
        DateTime::utc(1900, 1, 1),
        DateTime::utc(2200, 6, 30, 18),
        DateTime::utc(1, 1, 1),
        DateTime::utc(9999, 12, 31, 23, 59, 59, 999, 999),
    };
    for (const DateTime& utc : instants) {
        SCOPED_TRACE(utc.toIso8601String().toStdString());
        const DateTime local = utc.toLocal();
        EXPECT_FALSE(local.isUtc());
        EXPECT_TRUE(local.isAtSameMomentAs(utc));
        EXPECT_EQ(local.toUtc(), utc);
        // The local fields are the UTC fields shifted by the zone's offset at that instant.
        const Fields f = fieldsOf(local);
        // Reads the local clock face as if it were UTC, so the difference to the real instant is
        // the offset itself: at +1 hour, 10:15 UTC shows as 11:15 and the difference is 3600
        // seconds. f[6] already includes the milliseconds, so the millisecond argument is 0 and up
        // to 999999 goes in as microseconds.
        const DateTime wallAsUtc = DateTime::utc(f[0], f[1], f[2], f[3], f[4], f[5], 0, f[6]);
        EXPECT_EQ(wallAsUtc.difference(utc), std::chrono::seconds(local.timeZoneOffsetSeconds()));
        // And building a local value from those fields gives the instant back.
        EXPECT_EQ(DateTime::local(f[0], f[1], f[2], f[3], f[4], f[5], 0, f[6]), local);
    }
    EXPECT_EQ(DateTime::utc(2024, 3, 1).timeZoneOffsetSeconds(), 0);
}

TEST(DateTimeTz, KnownOffsetsOfTheTestZones)
{
    const DateTime winter = DateTime::utc(2024, 1, 15, 12);
    const DateTime summer = DateTime::utc(2024, 7, 15, 12);
    const std::string zone = currentZone();
    // Both instants are noon UTC. Berlin is two hours ahead in summer and shows 14, Los Angeles is
    // seven behind and shows 5, and Kiritimati is fourteen ahead, so 12 + 14 = 26 becomes 2
    // o'clock on the 16th.
    if (zone == "Europe/Berlin") {
        EXPECT_EQ(winter.toLocal().timeZoneOffsetSeconds(), 3600);
        EXPECT_EQ(summer.toLocal().hour(), 14);
    } else if (zone == "America/Los_Angeles") {
        EXPECT_EQ(winter.toLocal().timeZoneOffsetSeconds(), -8 * 3600);
        EXPECT_EQ(summer.toLocal().hour(), 5);
    } else if (zone == "Pacific/Kiritimati") {
        EXPECT_EQ(winter.toLocal().timeZoneOffsetSeconds(), 14 * 3600);
        EXPECT_EQ(summer.toLocal().day(), 16);
        EXPECT_EQ(summer.toLocal().hour(), 2);
    } else {
        // Marks the test as skipped in other zones, so that it does not count as passed without
        // having checked anything.
        GTEST_SKIP() << "no known offsets for TZ=" << zone;
    }
}

// Local wall times become the instants the C library gives them, on ordinary days and on the days of
// clock changes (gaps, repeated hours, and the day a zone skipped whole).
TEST(DateTimeTz, LocalWallTimesMatchTheCLibraryOnEveryDay)
{
    // 1:30, 2:30 and 3:00 lie in and around the hours where clocks commonly jump; midnight and
    // 23:59:59 cover the edges of the day.
    const int wallTimes[][3] = {{0, 0, 0}, {1, 30, 0}, {2, 30, 0}, {3, 0, 0}, {12, 0, 0}, {23, 59, 59}};
    int mismatches = 0;
    // Both bounds are midnights in UTC, so the divisions leave no remainder and give day numbers
    // counted from 1970. The end is exclusive: the last day tested is 31 December 2030.
    for (qint64 day = DateTime::utc(1990).microsecondsSinceEpoch() / 86'400'000'000;
         day < DateTime::utc(2031).microsecondsSinceEpoch() / 86'400'000'000; ++day) {
        // The UTC value only supplies year, month and day; the wall time is put together from them
        // in the local zone below.
        const DateTime date = DateTime::fromMicrosecondsSinceEpoch(day * 86'400'000'000, true);
        for (const auto& wall : wallTimes) {
            // Made anew for each wall time, because mktime normalises the structure it is given
            // and would hand altered fields to the next round.
            std::tm fields{};
            // tm counts years from 1900 and months from 0.
            fields.tm_year = date.year() - 1900;
            fields.tm_mon = date.month() - 1;
            fields.tm_mday = date.day();
            fields.tm_hour = wall[0];
            fields.tm_min = wall[1];
            fields.tm_sec = wall[2];
            // A negative value lets the C library decide whether summer time applies. In skipped
            // and repeated hours its choice is therefore the expected one.
            fields.tm_isdst = -1;
            const qint64 expected = qint64(std::mktime(&fields)) * 1'000'000;
            const DateTime local = DateTime::local(date.year(), date.month(), date.day(), wall[0], wall[1], wall[2]);
            // The order of the two conditions matters: the counter rises for each mismatch and
            // only for those, while the limit of five just keeps the output short. The check after
            // the loop still sees the full count.
            if (local.microsecondsSinceEpoch() != expected && ++mismatches <= 5)
                ADD_FAILURE() << date.toIso8601String().toStdString() << ' ' << wall[0] << ':' << wall[1]
                              << " is " << local.microsecondsSinceEpoch() << ", the C library says " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Instants become the local fields the C library gives them: every half hour and the second before it,
// so each clock change of the test zones is met on both sides, and days are converted out of order.
TEST(DateTimeTz, LocalFieldsMatchTheCLibraryAtEveryHalfHour)
{
    constexpr qint64 step = 1800;
    // Whole seconds here, not microseconds, because time_t is compared with them. The last grid
    // point lies half an hour before 2031.
    const qint64 first = DateTime::utc(1990).microsecondsSinceEpoch() / 1'000'000;
    const qint64 last = DateTime::utc(2031).microsecondsSinceEpoch() / 1'000'000;
    int mismatches = 0;
    for (qint64 grid = first; grid < last; grid += step) {
        // A far day between the neighbours, so the kept offsets of one day are looked up again later.
        for (const qint64 seconds : {grid, grid - 1, last - (grid - first)}) {
            // Three instants per step: the grid point, the second before it, and one that walks
            // backwards from the end. The first round thus visits the start of 1990, the second
            // before it and the start of 2031.
            const std::time_t t = std::time_t(seconds);
            std::tm c{};
            // Returns null when the conversion fails, and then the fields must not be read.
            ASSERT_TRUE(localtime_r(&t, &c));
            // Undoes the offsets of tm, years from 1900 and months from 0. The microseconds are 0
            // because the instants are whole seconds.
            const Fields want{c.tm_year + 1900, c.tm_mon + 1, c.tm_mday, c.tm_hour, c.tm_min, c.tm_sec, 0};
            const DateTime local = DateTime::fromMicrosecondsSinceEpoch(secondsToMicros(seconds));
            // tm_gmtoff is in seconds east of UTC, the same sign and unit as
            // timeZoneOffsetSeconds. As above, the counter comes last in the condition, so
            // matching instants do not raise it.
            if ((fieldsOf(local) != want || local.timeZoneOffsetSeconds() != c.tm_gmtoff
                 || local.timeOfDay() != TimeOfDay{c.tm_hour, c.tm_min})
                && ++mismatches <= 5)
                ADD_FAILURE() << seconds << " is " << local.toIso8601String().toStdString() << ", the C library says "
                              << c.tm_hour << ':' << c.tm_min << " offset " << c.tm_gmtoff;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(DateTimeTz, AddCalendarDaysKeepsWallTimeAcrossDstChanges)
{
    struct Case {
        const char* name;
        DateTime start;
        int days;
        Fields want;
    };
    // The names tell which zone changes its clocks on that date, but each row runs in whatever
    // zone is set: the wall time must stay the same whether or not the day has 24 hours. The last
    // row also carries 5 ms along, shown as 5000 µs.
    const Case cases[] = {
        {"Berlin spring forward", DateTime::local(2024, 3, 30, 10), 1, {2024, 3, 31, 10, 0, 0, 0}},
        {"Berlin fall back", DateTime::local(2024, 10, 26, 10), 1, {2024, 10, 27, 10, 0, 0, 0}},
        {"Los Angeles spring forward", DateTime::local(2024, 3, 9, 10), 1, {2024, 3, 10, 10, 0, 0, 0}},
        {"Los Angeles fall back", DateTime::local(2024, 11, 2, 10), 1, {2024, 11, 3, 10, 0, 0, 0}},
        {"backwards over a month end", DateTime::local(2024, 3, 1, 8, 30), -1, {2024, 2, 29, 8, 30, 0, 0}},
        {"a week over the year end", DateTime::local(2024, 12, 28, 7, 0, 0, 5), 7, {2025, 1, 4, 7, 0, 0, 5000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DateTime moved = c.start.addCalendarDays(c.days);
        EXPECT_FALSE(moved.isUtc());
        EXPECT_EQ(fieldsOf(moved), c.want);
        // The distance is whole days minus whatever the offset gained in between.
        const auto offsetChange = std::chrono::seconds(moved.timeZoneOffsetSeconds() - c.start.timeZoneOffsetSeconds());
        // In Berlin the offset grows from 3600 to 7200 seconds between 30 and 31 March 2024, so
        // the distance is 24 hours minus one, 23 hours. In October the change is negative and the
        // distance grows to 25.
        EXPECT_EQ(moved.difference(c.start), std::chrono::hours(24 * c.days) - offsetChange);
    }

    // The formula above relies on the reported offsets; these figures are fixed and would also
    // catch an offset that is wrong on both sides.
    if (currentZone() == "Europe/Berlin") {
        const DateTime saturday = DateTime::parse(u"2024-03-30T10:00:00");
        EXPECT_EQ(saturday.addCalendarDays(1).difference(saturday), 23h);
        const DateTime octoberSaturday = DateTime::parse(u"2024-10-26T10:00:00");
        EXPECT_EQ(octoberSaturday.addCalendarDays(1).difference(octoberSaturday), 25h);
    }
    // A UTC value moves by exactly 24 hours per day.
    const DateTime utc = DateTime::utc(2024, 3, 30, 10);
    EXPECT_EQ(utc.addCalendarDays(1), DateTime::utc(2024, 3, 31, 10));
}

TEST(DateTimeTz, ConstructorsCarryOverOutOfRangeFields)
{
    struct Case {
        const char* name;
        std::array<int, 8> args; // year, month, day, hour, minute, second, millisecond, microsecond
        Fields want;
    };
    // Month 0 is December of the year before, so month -13 of 2024 counts back over December 2022,
    // which is month -12, to November 2022. In the row with a million microseconds, 59.999 s plus
    // 1 s makes 60.999 s, which carries into the minute and leaves 0.999 s.
    const Case cases[] = {
        {"30 February", {2023, 2, 30, 0, 0, 0, 0, 0}, {2023, 3, 2, 0, 0, 0, 0}},
        {"month 13", {2023, 13, 1, 0, 0, 0, 0, 0}, {2024, 1, 1, 0, 0, 0, 0}},
        {"month 0", {2024, 0, 15, 0, 0, 0, 0, 0}, {2023, 12, 15, 0, 0, 0, 0}},
        {"month -13", {2024, -13, 1, 0, 0, 0, 0, 0}, {2022, 11, 1, 0, 0, 0, 0}},
        {"day 0", {2024, 3, 0, 0, 0, 0, 0, 0}, {2024, 2, 29, 0, 0, 0, 0}},
        {"day 366 of a leap year", {2024, 1, 366, 0, 0, 0, 0, 0}, {2024, 12, 31, 0, 0, 0, 0}},
        {"hour 25", {2024, 3, 1, 25, 0, 0, 0, 0}, {2024, 3, 2, 1, 0, 0, 0}},
        {"minute -1", {2024, 3, 1, 0, -1, 0, 0, 0}, {2024, 2, 29, 23, 59, 0, 0}},
        {"a million microseconds", {2024, 3, 1, 12, 0, 59, 999, 1000000}, {2024, 3, 1, 12, 1, 0, 999000}},
        {"negative milliseconds", {2024, 3, 1, 12, 0, 0, -1, 0}, {2024, 3, 1, 11, 59, 59, 999000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& a = c.args;
        // The same arguments go through both constructors, and the fields must match in either
        // zone, since carrying works on the calendar and not on elapsed time.
        const DateTime local = DateTime::local(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        const DateTime utc = DateTime::utc(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        EXPECT_FALSE(local.isUtc());
        EXPECT_TRUE(utc.isUtc());
        EXPECT_EQ(fieldsOf(local), c.want);
        EXPECT_EQ(fieldsOf(utc), c.want);
    }

    // 31 May minus three months is "31 February", which carries into March.
    EXPECT_EQ(fieldsOf(DateTime::local(2023, 5, 31, 9, 45).addMonths(-3)), (Fields{2023, 3, 3, 9, 45, 0, 0}));
    // The result depends on the length of February: with 29 days in 2024, "31 February" is two
    // days over and gives 2 March, while 2023 above gives 3 March.
    EXPECT_EQ(fieldsOf(DateTime::utc(2024, 5, 31).addMonths(-3)), (Fields{2024, 3, 2, 0, 0, 0, 0}));
    // November plus three is month 14, which carries into February of the next year.
    EXPECT_EQ(fieldsOf(DateTime::local(2024, 11, 15).addMonths(3)), (Fields{2025, 2, 15, 0, 0, 0, 0}));
}

TEST(DateTimeTz, DateOnlyNowAndQtEdgeStayInTheValuesZone)
{
    const DateTime evening = DateTime::local(2024, 3, 31, 23, 30, 15, 250);
    // On this date Berlin's clocks go forward, so midnight lies only 22 hours 30 minutes before
    // 23:30. Start of day therefore has to be found from the date fields; subtracting the time of
    // day would miss it by an hour.
    EXPECT_EQ(evening.dateOnly(), DateTime::local(2024, 3, 31));
    EXPECT_EQ(evening.toQDate(), QDate(2024, 3, 31));
    const DateTime utcEvening = DateTime::utc(2024, 3, 31, 23, 30);
    EXPECT_EQ(utcEvening.dateOnly(), DateTime::utc(2024, 3, 31));
    EXPECT_EQ(utcEvening.toQDate(), QDate(2024, 3, 31));

    // The fake clock makes "now" a known microsecond count, so the exact instant can be checked
    // along with the local flag.
    const FakeClock clock(1'709'288'130'123'456);
    const DateTime now = DateTime::now(clock);
    EXPECT_FALSE(now.isUtc());
    EXPECT_EQ(now.microsecondsSinceEpoch(), 1'709'288'130'123'456);

    const QDateTime qtLocal = evening.toQDateTime();
    EXPECT_EQ(qtLocal.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(qtLocal.date(), QDate(2024, 3, 31));
    EXPECT_EQ(qtLocal.time(), QTime(23, 30, 15, 250));
    // The round trip is exact here because the value stops at 250 ms; Qt's type holds nothing
    // finer than milliseconds.
    EXPECT_EQ(DateTime::fromQDateTime(qtLocal), evening);
}

TEST(DateTime, IsoTextOfUtcValues)
{
    struct Case {
        DateTime value;
        const char* iso;
        const char* text;
    };
    // The two texts differ in more than the separator: outside the years -9999 to 9999 the ISO
    // form carries a sign and six digits, as in +010000, where the plain form writes 10000. One
    // microsecond before 1970 must borrow from the second and give 23:59:59.999999, not a negative
    // fraction.
    const Case cases[] = {
        {DateTime::utc(2024, 3, 1, 10, 15, 30), "2024-03-01T10:15:30.000Z", "2024-03-01 10:15:30.000Z"},
        {DateTime::utc(2024, 3, 1, 10, 15, 30, 120), "2024-03-01T10:15:30.120Z", "2024-03-01 10:15:30.120Z"},
        {DateTime::utc(2024, 3, 1, 10, 15, 30, 123, 456), "2024-03-01T10:15:30.123456Z", "2024-03-01 10:15:30.123456Z"},
        {DateTime::utc(2024, 3, 1, 10, 15, 30, 0, 1), "2024-03-01T10:15:30.000001Z", "2024-03-01 10:15:30.000001Z"},
        {DateTime::fromMicrosecondsSinceEpoch(-1, true), "1969-12-31T23:59:59.999999Z", "1969-12-31 23:59:59.999999Z"},
        {DateTime::utc(987, 6, 5), "0987-06-05T00:00:00.000Z", "0987-06-05 00:00:00.000Z"},
        {DateTime::utc(0, 1, 1), "0000-01-01T00:00:00.000Z", "0000-01-01 00:00:00.000Z"},
        {DateTime::utc(-1, 1, 1), "-0001-01-01T00:00:00.000Z", "-0001-01-01 00:00:00.000Z"},
        {DateTime::utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z", "10000-01-01 00:00:00.000Z"},
        {DateTime::utc(-10000, 1, 1), "-010000-01-01T00:00:00.000Z", "-10000-01-01 00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iso);
        EXPECT_EQ(c.value.toIso8601String().toStdString(), c.iso);
        EXPECT_EQ(c.value.toString().toStdString(), c.text);
    }
}

TEST(DateTime, WeekdayRunsFromMondayToSunday)
{
    struct Case {
        DateTime date;
        int weekday;
    };
    // Days run from 1 for Monday to 7 for Sunday. 31 December 1969 and the year 1 have negative
    // day counts, where a plain remainder would be negative too and miss the range.
    const Case cases[] = {
        {DateTime::utc(2024, 3, 4), 1},  {DateTime::utc(2024, 3, 10, 23, 59), 7},
        {DateTime::utc(1970, 1, 1), 4},  {DateTime::utc(1969, 12, 31, 23), 3},
        {DateTime::utc(2000, 2, 29), 2}, {DateTime::utc(1, 1, 1), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toIso8601String().toStdString());
        EXPECT_EQ(c.date.weekday(), c.weekday);
    }
}

TEST(DateTime, EqualityNeedsSameInstantAndFlagWhileOrderingUsesTheInstant)
{
    const DateTime utc = DateTime::fromMicrosecondsSinceEpoch(1'709'288'130'000'000, true);
    const DateTime local = utc.toLocal();
    // The two differ only in the UTC flag. Code that sorts or compares with <=> sees them as equal
    // while == does not, so the two must not be used interchangeably.
    EXPECT_NE(utc, local);
    EXPECT_TRUE(utc.isAtSameMomentAs(local));
    EXPECT_EQ(utc <=> local, std::strong_ordering::equal);
    EXPECT_EQ(utc, DateTime::fromMillisecondsSinceEpoch(1'709'288'130'000, true));

    const DateTime later = utc.add(90min);
    EXPECT_TRUE(later > local);
    EXPECT_TRUE(local.isBefore(later));
    EXPECT_TRUE(later.isAfter(utc));
    // Adding a duration keeps the flag of the value it starts from.
    EXPECT_TRUE(later.isUtc());
    EXPECT_EQ(later.difference(local), 90min);
    EXPECT_EQ(local.difference(later), -90min);
    EXPECT_EQ(later.subtract(90min), utc);
    // Rounds towards the past: -1500 µs is -1.5 ms and becomes -2, where integer division would
    // give -1.
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1'500, true).millisecondsSinceEpoch(), -2);
}

TEST(DateTime, OutOfRangeValuesAreArgumentErrors)
{
    // 100,000,000 days times 86,400 seconds times 1,000,000 stays below the largest qint64, about
    // 9.22e18, so limit + 1 can be formed here without overflow.
    const qint64 limit = 8'640'000'000'000'000'000; // 100,000,000 days in microseconds
    EXPECT_NO_THROW(DateTime::fromMicrosecondsSinceEpoch(limit, true));
    EXPECT_NO_THROW(DateTime::fromMicrosecondsSinceEpoch(-limit, true));
    EXPECT_THROW(DateTime::fromMicrosecondsSinceEpoch(limit + 1, true), ArgumentError);
    // Taken as milliseconds, this number no longer fits into a qint64 once multiplied by 1000, so
    // the range check cannot wait until after the conversion.
    EXPECT_THROW(DateTime::fromMillisecondsSinceEpoch(-limit, true), ArgumentError);
    // The limit is about 273,790 years either side of 1970, which the year 300000 exceeds.
    EXPECT_THROW(DateTime::utc(300000, 1, 1), ArgumentError);
    EXPECT_THROW(DateTime::local(2024, 1, 1).add(std::chrono::microseconds(limit)), ArgumentError);
    // A default-constructed QDateTime is invalid and stands for no instant.
    EXPECT_THROW(DateTime::fromQDateTime(QDateTime()), ArgumentError);
}

TEST(DateTime, QtEdgeKeepsTheInstantAndDropsMicroseconds)
{
    const DateTime value = DateTime::fromMicrosecondsSinceEpoch(1'709'288'130'123'456, true);
    const QDateTime qt = value.toQDateTime();
    EXPECT_EQ(qt.timeSpec(), Qt::UTC);
    EXPECT_EQ(qt.toMSecsSinceEpoch(), 1'709'288'130'123);
    // The trailing 456 µs are lost on the way through Qt, so the value that comes back is not
    // equal to the original.
    EXPECT_EQ(DateTime::fromQDateTime(qt), DateTime::fromMicrosecondsSinceEpoch(1'709'288'130'123'000, true));
    // An offset of two hours changes how Qt displays the instant, not the instant itself. What
    // comes back is a UTC value and the 7200 seconds are not kept.
    const QDateTime offset = QDateTime::fromMSecsSinceEpoch(1'000, Qt::OffsetFromUTC, 7200);
    EXPECT_EQ(DateTime::fromQDateTime(offset), DateTime::fromMillisecondsSinceEpoch(1'000, true));
}

TEST(TimeOfDay, ParsesHoursAndMinutesAndIgnoresSeconds)
{
    struct Case {
        const char* text;
        std::optional<TimeOfDay> want;
    };
    // Two or three parts are accepted, and single digits are enough, so 8:5 is 08:05. Seconds may
    // be present but are not kept: 23:59:59 becomes 23:59 and is not rounded up.
    const Case cases[] = {
        {"08:30", TimeOfDay{8, 30}},
        {"08:30:00", TimeOfDay{8, 30}},
        {"23:59:59", TimeOfDay{23, 59}},
        {"8:5", TimeOfDay{8, 5}},
        {"08", std::nullopt},
        {"ab:cd", std::nullopt},
        {"08:xx", std::nullopt},
        {"08:", std::nullopt},
        {"08:30:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeOfDay::tryParse(QString::fromLatin1(c.text)), c.want);
    }
}

TEST(TimeOfDay, FormatsWithTwoDigitsAndOrdersByTime)
{
    const TimeOfDay morning{8, 30};
    EXPECT_EQ(morning.toHHmm().toStdString(), "08:30");
    EXPECT_EQ(morning.toHHmmss().toStdString(), "08:30:00");
    EXPECT_EQ((TimeOfDay{0, 0}).toHHmmss().toStdString(), "00:00:00");
    EXPECT_EQ((TimeOfDay{23, 5}).toHHmm().toStdString(), "23:05");
    // 8 × 60 + 30.
    EXPECT_EQ(morning.minutesSinceMidnight(), 510);
    EXPECT_LT(morning, (TimeOfDay{8, 31}));
    EXPECT_LT((TimeOfDay{7, 59}), morning);
    // The seconds are written as 00 and ignored when read, so the longer form parses back to an
    // equal value.
    EXPECT_EQ(TimeOfDay::tryParse(morning.toHHmmss()), morning);
}
