#include <functional>

#include <QLocale>
#include <gtest/gtest.h>

#include "app/utils/date_helpers.h"
#include "app/utils/booking_moment_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/time/clock.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using F = DateTimeFormatting;

FakeClock clockAt(const DateTime& when)
{
    return FakeClock(when.microsecondsSinceEpoch());
}

} // namespace

TEST(ShellFormattingTz, DateTimeTextsOfTuesdayFifthOfMarch)
{
    const DateTime value = DateTime::local(2024, 3, 5, 9, 5, 30);
    struct Case {
        const char* name;
        QString (*format)(const DateTime&);
        QString want;
    };
    const Case cases[] = {
        {"formattedDate", F::formattedDate, u"05.03.2024"_s},
        {"formattedShortDate", F::formattedShortDate, u"05.03."_s},
        {"formattedDateTime", F::formattedDateTime, u"05.03.2024 09:05"_s},
        {"formattedTime", F::formattedTime, u"09:05"_s},
        {"formattedTimeShort", F::formattedTimeShort, u"09"_s},
        {"formattedTimeCompact", F::formattedTimeCompact, u"9:05"_s},
        {"formattedDayOfMonth", F::formattedDayOfMonth, u"5"_s},
        {"formattedShortWeekday", F::formattedShortWeekday, u"DI."_s},
        {"formattedFullWeekday", F::formattedFullWeekday, u"Dienstag"_s},
        {"formattedDateLong", F::formattedDateLong, u"5. März 2024"_s},
        {"formattedMonthAndYear", F::formattedMonthAndYear, u"März 2024"_s},
        {"formattedMonthShort", F::formattedMonthShort, u"März"_s},
        {"formattedWeekdayWithDateTime", F::formattedWeekdayWithDateTime, u"Di., 05.03. 09:05"_s},
        {"formattedShortWeekdayWithDateTime", F::formattedShortWeekdayWithDateTime, u"Di., 05.03. 09:05"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.format(value), c.want);
    }
}

TEST(ShellFormattingTz, NamesAndCompactTimes)
{
    struct Case {
        const char* name;
        QString got;
        QString want;
    };
    const Case cases[] = {
        {"compact full hour", F::formattedTimeCompact(DateTime::local(2024, 3, 5, 14)), u"14"_s},
        {"compact half hour", F::formattedTimeCompact(DateTime::local(2024, 3, 5, 14, 30)), u"14:30"_s},
        {"compact midnight", F::formattedTimeCompact(DateTime::local(2024, 3, 5)), u"0"_s},
        {"booking at a full hour", bookingMomentText(DateTime::local(2026, 12, 18, 9)), u"18.12.2026 um 09 Uhr"_s},
        {"booking at half past", bookingMomentText(DateTime::local(2026, 12, 18, 10, 30)), u"18.12.2026 um 10:30 Uhr"_s},
        {"booking five past midnight", bookingMomentText(DateTime::local(2026, 12, 18, 0, 5)), u"18.12.2026 um 00:05 Uhr"_s},
        {"Sunday in capitals", F::formattedShortWeekday(DateTime::local(2024, 3, 10)), u"SO."_s},
        {"September short", F::formattedMonthShort(DateTime::local(2024, 9, 1)), u"Sept."_s},
        {"January short", F::formattedMonthShort(DateTime::local(2024, 1, 1)), u"Jan."_s},
        {"long date in May", F::formattedDateLong(DateTime::local(2025, 5, 31)), u"31. Mai 2025"_s},
        {"UTC value in its own zone", F::formattedDateTime(DateTime::utc(2024, 12, 31, 23, 59)), u"31.12.2024 23:59"_s},
        {"year always in four digits", F::formattedDate(DateTime::utc(987, 3, 5)), u"05.03.0987"_s},
        {"time of day", TimeOfDayFormatting::formattedTime(TimeOfDay{7, 30}), u"07:30"_s},
        {"week day long Monday", formattedWeekDayLong(0), u"Montag"_s},
        {"week day long Sunday", formattedWeekDayLong(6), u"Sonntag"_s},
        {"week day long past the week", formattedWeekDayLong(8), u"Dienstag"_s},
        {"short name German", weekdayShortName(QLocale(QLocale::German, QLocale::Germany), 0), u"MO."_s},
        {"short name English", weekdayShortName(QLocale(QLocale::English, QLocale::UnitedStates), 4), u"FRI"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(ShellFormatting, DurationsAndPossessives)
{
    struct Case {
        const char* name;
        QString got;
        QString want;
    };
    const Case cases[] = {
        {"61 minutes", formatDuration(61), u"1 Std. 1 Min."_s},
        {"60 minutes", formatDuration(60), u"1 Std."_s},
        {"59 minutes", formatDuration(59), u"59 Min."_s},
        {"0 minutes", formatDuration(0), u"0 Min."_s},
        {"150 minutes", formatDuration(150), u"2 Std. 30 Min."_s},
        {"negative", formatDuration(-61), u"-1 Std. 1 Min."_s},
        {"Voss with blanks", possessiveName(u" Voss "_s), u"Voss'"_s},
        {"Becker", possessiveName(u"Becker"_s), u"Beckers"_s},
        {"Strauß", possessiveName(u"Strauß"_s), u"Strauß'"_s},
        {"Marx", possessiveName(u"Marx"_s), u"Marx'"_s},
        {"upper-case Z", possessiveName(u"LUTZ"_s), u"LUTZ'"_s},
        {"empty", possessiveName(u""_s), u""_s},
        {"blank", possessiveName(u"   "_s), u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(ShellFormattingTz, DurationBetweenTwoTimesDropsSeconds)
{
    EXPECT_EQ(formatDuration(DateTime::local(2024, 3, 5, 8), DateTime::local(2024, 3, 5, 9, 45)), u"1 Std. 45 Min."_s);
    EXPECT_EQ(formatDuration(DateTime::local(2024, 3, 5, 8), DateTime::local(2024, 3, 5, 8, 0, 59)), u"0 Min."_s);
}

TEST(ShellDateHelpersTz, IsoWeekNumbers)
{
    struct Case {
        const char* name;
        DateTime date;
        int want;
    };
    const Case cases[] = {
        {"Monday 1 January 2024", DateTime::local(2024, 1, 1), 1},
        {"29 December 2025", DateTime::local(2025, 12, 29), 1},
        {"31 December 2024", DateTime::local(2024, 12, 31), 1},
        {"1 January 2021", DateTime::local(2021, 1, 1), 53},
        {"3 January 2021", DateTime::local(2021, 1, 3), 53},
        {"4 January 2021", DateTime::local(2021, 1, 4), 1},
        {"late evening", DateTime::local(2024, 6, 30, 23, 59), 26},
        {"after the spring change", DateTime::local(2024, 4, 4), 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getIsoWeekNumber(c.date), c.want);
    }
}

TEST(ShellDateHelpersTz, MonthsAgoClampsToTheTargetMonthAtMidnight)
{
    struct Case {
        const char* name;
        DateTime date;
        int months;
        DateTime want;
    };
    const Case cases[] = {
        {"31 March 2023 minus 1", DateTime::local(2023, 3, 31, 15, 30), 1, DateTime::local(2023, 2, 28)},
        {"31 May 2024 minus 3", DateTime::local(2024, 5, 31), 3, DateTime::local(2024, 2, 29)},
        {"15 January minus 1", DateTime::local(2024, 1, 15), 1, DateTime::local(2023, 12, 15)},
        {"no months", DateTime::local(2024, 1, 15, 10, 20), 0, DateTime::local(2024, 1, 15)},
        {"negative goes forward", DateTime::local(2024, 1, 31), -1, DateTime::local(2024, 2, 29)},
        {"across several years", DateTime::local(2024, 3, 15), 27, DateTime::local(2021, 12, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monthsAgoClamped(c.date, c.months), c.want);
    }
}

TEST(ShellDateHelpersTz, SameDayTodayWeekendAndNextWorkingDay)
{
    EXPECT_TRUE(DateTimeCompare::isSameDayAs(DateTime::local(2024, 3, 5, 0, 0), DateTime::local(2024, 3, 5, 23, 59)));
    EXPECT_FALSE(DateTimeCompare::isSameDayAs(DateTime::local(2024, 3, 5), DateTime::local(2024, 4, 5)));
    // Each value is read in its own zone.
    EXPECT_TRUE(DateTimeCompare::isSameDayAs(DateTime::utc(2024, 3, 5, 23, 30), DateTime::local(2024, 3, 5, 1)));

    const FakeClock friday = clockAt(DateTime::local(2024, 3, 8, 16, 45, 12));
    const FakeClock saturday = clockAt(DateTime::local(2024, 3, 9, 10, 15, 42));
    const FakeClock sunday = clockAt(DateTime::local(2024, 3, 10, 7, 5, 9));
    EXPECT_TRUE(DateTimeHelpers::isToday(DateTime::local(2024, 3, 8, 1), friday));
    EXPECT_FALSE(DateTimeHelpers::isToday(DateTime::local(2024, 3, 9, 1), friday));
    EXPECT_FALSE(isWeekend(friday));
    EXPECT_TRUE(isWeekend(saturday));
    EXPECT_TRUE(isWeekend(sunday));

    EXPECT_EQ(nowOrMonday(friday), DateTime::local(2024, 3, 8, 16, 45, 12));
    EXPECT_EQ(nowOrMonday(saturday), DateTime::local(2024, 3, 11, 10, 15));
    EXPECT_EQ(nowOrMonday(sunday), DateTime::local(2024, 3, 11, 7, 5));
}
