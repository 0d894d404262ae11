#include <array>
#include <map>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/data/services/appointmentfinder/availability_service.h"
#include "tests/app/scheduling/scheduling_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using scheduling_test::localMicros;
using scheduling_test::text;
using scheduling_test::texts;
using scheduling_test::wall;

namespace {

using Week = std::array<const char*, 7>; // Monday … Sunday

constexpr const char* kWholeDay = "00:00-23:59";

Week everyDay(const char* ranges)
{
    return {ranges, ranges, ranges, ranges, ranges, ranges, ranges};
}

} // namespace

TEST(AvailabilityText, NormalisesIntoDayAndTimeTokens)
{
    EXPECT_EQ(AvailabilityService::prepareForParsing(u"Mo-Fr vormittags"_s),
              u"#mo §09:00-12:00 #di §09:00-12:00 #mi §09:00-12:00 #do §09:00-12:00 #fr §09:00-12:00"_s);
    // A non-breaking space separates words like a blank.
    EXPECT_EQ(AvailabilityService::prepareForParsing(u"Montag\u00a0ab\u202f15"_s), u"#mo §15:00-23:59"_s);
    EXPECT_EQ(AvailabilityService::prepareForParsing(u"   "_s), QString());
}

TEST(AvailabilityText, ReadsEachWeekday)
{
    struct Case {
        const char* text;
        Week want;
    };
    const Case cases[] = {
        {"Mo-Fr vormittags, Di ab 15 Uhr",
         {"09:00-12:00", "09:00-12:00 15:00-23:59", "09:00-12:00", "09:00-12:00", "09:00-12:00", "", ""}},
        {"vormittags", everyDay("09:00-12:00")},
        {"Montag", {kWholeDay, "", "", "", "", "", ""}},
        {"immer", everyDay(kWholeDay)},
        {"immer vormittags", everyDay("09:00-12:00")},
        {"Wochenende", {"", "", "", "", "", kWholeDay, kWholeDay}},
        // An open day range runs to Sunday; a range backwards over the weekend is no range.
        {"Fr -", {"", "", "", "", kWholeDay, kWholeDay, kWholeDay}},
        {"Fr - Mo", {kWholeDay, "", "", "", kWholeDay, "", ""}},
        {"Montag 10", {"10:00-23:59", "", "", "", "", "", ""}},
        // Numbers that are no time of day, or follow "den", leave the day whole.
        {"Montag 5", {kWholeDay, "", "", "", "", "", ""}},
        {"Montag den 15", {kWholeDay, "", "", "", "", "", ""}},
        {"Montag 10 Termine", {kWholeDay, "", "", "", "", "", ""}},
        {"bis 12", everyDay("00:00-12:00")},
        {"nach 16", everyDay("16:00-23:59")},
        {"zw. 8 und 12", everyDay("08:00-12:00")},
        {"8.30-12", everyDay("08:30-12:00")},
        {"Mo. + Mi. 14:15 bis 16:45", {"14:15-16:45", "", "14:15-16:45", "", "", "", ""}},
        // Words before the first weekday are dropped.
        {"Nachmittags Montag", {kWholeDay, "", "", "", "", "", ""}},
        // A night range ends at midnight; an empty range is none; touching ranges merge.
        {"22-6", everyDay("22:00-23:59")},
        {"10-10", everyDay("")},
        {"10-12, 12-14", everyDay("10:00-14:00")},
        {"Montag- und Mittwochvormittag", {"09:00-12:00", "", "09:00-12:00", "", "", "", ""}},
        {"montag - vormittag", {"09:00-12:00", "", "", "", "", "", ""}},
        // Spelled-out hours beyond a day give no range.
        {"zwischen 30 und 40", everyDay("")},
        // A typed "#" is no day and does not move the times to another day.
        {"Montag 10-12 #3", {"10:00-12:00", "", "", "", "", "", ""}},
    };
    const AvailabilityService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::map<int, QList<TimeRange>> parsed = service.parseAvailability(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.size(), 7u);
        for (int day = 0; day < 7; ++day)
            EXPECT_EQ(text(parsed.at(day)), QString::fromUtf8(c.want[std::size_t(day)])) << "weekday " << day;
    }
}

TEST(AvailabilityText, EmptyTextGivesNoDays)
{
    const AvailabilityService service;
    EXPECT_TRUE(service.parseAvailability(QString()).empty());
    EXPECT_TRUE(service.parseAvailability(u"  \u00a0 "_s).empty());
}

TEST(AvailabilityText, PadsSingleCharacters)
{
    EXPECT_EQ(pad2(u"7"_s), u"07"_s);
    EXPECT_EQ(pad2(u"17"_s), u"17"_s);
    EXPECT_EQ(pad2(QString()), QString());
}

TEST(AvailabilityWindows, StartsNowAndDropsWhatHasEnded)
{
    // Thursday 20 March 2025, 11:00.
    const FakeClock clock(localMicros(2025, 3, 20, 11));
    const AvailabilityService service(clock);

    const QStringList running = texts(service.fetchAvailability(u"Donnerstag vormittags"_s, 2));
    EXPECT_EQ(running, (QStringList{u"2025-03-20 11:00:00.000 / 2025-03-20 12:00:00.000"_s,
                                    u"2025-03-27 09:00:00.000 / 2025-03-27 12:00:00.000"_s}));

    const QStringList ended = texts(service.fetchAvailability(u"Donnerstag 8-10"_s, 1));
    EXPECT_TRUE(ended.isEmpty()) << ended.join(u'\n').toStdString();
    EXPECT_TRUE(service.fetchAvailability(u"Donnerstag 8-10"_s, 2).size() == 1);
    EXPECT_TRUE(service.fetchAvailability(QString(), 20).isEmpty());
}

TEST(AvailabilityWindowsTz, KeepTheirWallClockTimesAcrossClockChanges)
{
    // Thursday 20 March 2025, 11:00; twenty weeks cross 30 March (Berlin) and stay clear of the autumn change.
    const FakeClock clock(localMicros(2025, 3, 20, 11));
    const AvailabilityService service(clock);
    const QList<DateTimeRange> windows = service.fetchAvailability(u"Mo-Fr vormittags"_s, 20);

    ASSERT_EQ(windows.size(), 100);
    EXPECT_EQ(text(windows.front()), u"2025-03-20 11:00:00.000 / 2025-03-20 12:00:00.000"_s);
    static const QRegularExpression morning(uR"(^\d{4}-\d\d-\d\d 09:00:00\.000 / \d{4}-\d\d-\d\d 12:00:00\.000$)"_s);
    for (qsizetype i = 1; i < windows.size(); ++i) {
        SCOPED_TRACE(text(windows[i]).toStdString());
        EXPECT_TRUE(morning.match(text(windows[i])).hasMatch());
        EXPECT_EQ(windows[i].start.toLocal().toQDate(), windows[i].end.toLocal().toQDate());
        EXPECT_LT(windows[i].start.toLocal().weekday(), 6);
    }
    EXPECT_EQ(wall(windows[7].start), u"2025-03-31 09:00:00.000"_s); // the Monday after the spring change
    EXPECT_EQ(wall(windows.back().start), u"2025-08-06 09:00:00.000"_s);
}

TEST(ShiftSchedule, ReadsDatedSegments)
{
    // Thursday 20 March 2025.
    const FakeClock clock(localMicros(2025, 3, 20, 11));
    const AvailabilityService service(clock);
    struct Case {
        const char* text;
        std::vector<std::pair<QString, QString>> want; // local date, ranges
    };
    const Case cases[] = {
        {"12.05. 8-12; 13.05. nachmittags", {{"2025-05-12", "08:00-12:00"}, {"2025-05-13", "14:00-18:00"}}},
        {"12.05. 8.30-12", {{"2025-05-12", "08:30-12:00"}}},
        {"12.05.24 8-12", {{"2024-05-12", "08:00-12:00"}}},
        // A date without a year that has passed falls in the next year.
        {"01.03. 8-12", {{"2026-03-01", "08:00-12:00"}}},
        {"31.02. 8-12", {}},
        {"8.30-12", {}},
        // Segments of one date accumulate and merge; a date without times is there with none.
        {"12.05. 8-10\n12.05. 10-12, 14.05.", {{"2025-05-12", "08:00-12:00"}, {"2025-05-14", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::pair<QString, QString>> got;
        for (const auto& [date, ranges] : service.parseShiftSchedule(QString::fromUtf8(c.text)))
            got.emplace_back(date.toQDate().toString(Qt::ISODate), text(ranges));
        EXPECT_EQ(got, c.want);
    }
}
