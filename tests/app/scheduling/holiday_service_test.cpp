/*
 * Checks the German public holidays: how movable dates are computed, which state has which days,
 * and how date ranges and postal codes are handled. Expected values are fixed tables of dates and
 * names, compared with what the service returns for a state or for a postal code that it maps to a
 * state. The calls return holiday dates, a label, a yes or no, or time ranges clipped to a window,
 * and the tests hold these answers against each other. No test needs a particular order of calls.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>

#include <QStringList>

#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "tests/app/scheduling/scheduling_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using scheduling_test::text;

namespace {

using enum GermanFederalState;

QString day(const DateTime& date)
{
    return date.toQDate().toString(u"dd.MM.yyyy"_s);
}

// A std::set iterates in ascending order, so the expected lists must be chronological. A date can
// appear only once.
QStringList days(const std::set<DateTime>& dates)
{
    QStringList list;
    for (const DateTime& date : dates)
        list << day(date);
    return list;
}

} // namespace

TEST(PublicHolidays, EasterAndBussUndBettag)
{
    // Both tables hold one date for each year from 2024 and are read at year - 2024, so the loop
    // bounds and the two tables must change together.
    const char* const easter[] = {"31.03.2024", "20.04.2025", "05.04.2026", "28.03.2027", "16.04.2028", "01.04.2029", "21.04.2030"};
    // Buß- und Bettag is the last Wednesday before 23 November, which puts it between the 16th and
    // the 22nd. In 2024 the 23rd is a Saturday, giving the 20th; in 2028 it is a Thursday, giving
    // the 22nd, the latest possible date.
    const char* const bussUndBettag[] = {"20.11.2024", "19.11.2025", "18.11.2026", "17.11.2027", "22.11.2028", "21.11.2029", "20.11.2030"};
    for (int year = 2024; year <= 2030; ++year) {
        SCOPED_TRACE(year);
        EXPECT_EQ(HolidayServiceImpl::easterSunday(year).toString(u"dd.MM.yyyy"_s), QString::fromLatin1(easter[year - 2024]));
        EXPECT_EQ(HolidayServiceImpl::bussUndBettag(year).toString(u"dd.MM.yyyy"_s), QString::fromLatin1(bussUndBettag[year - 2024]));
    }
    // 23 November 2022 is a Wednesday itself, and lies after the 22nd.
    EXPECT_EQ(HolidayServiceImpl::bussUndBettag(2022), QDate(2022, 11, 16));
}

TEST(PublicHolidays, EveryStateHasItsHolidaysEachYear)
{
    // Lists only what a state has on top of the nine holidays in common below. A holiday added to
    // a state here changes the expected totals further down as well.
    const std::map<GermanFederalState, QStringList> further{
        {badenWuerttemberg, {u"Heilige Drei Könige"_s, u"Fronleichnam"_s, u"Allerheiligen"_s}},
        {bavaria, {u"Heilige Drei Könige"_s, u"Fronleichnam"_s, u"Mariä Himmelfahrt"_s, u"Allerheiligen"_s}},
        {berlin, {u"Internationaler Frauentag"_s}},
        {brandenburg, {u"Reformationstag"_s}},
        {bremen, {u"Reformationstag"_s}},
        {hamburg, {u"Reformationstag"_s}},
        {hesse, {u"Fronleichnam"_s}},
        {lowerSaxony, {u"Reformationstag"_s}},
        {mecklenburgWesternPomerania, {u"Reformationstag"_s, u"Internationaler Frauentag"_s}},
        {northRhineWestphalia, {u"Fronleichnam"_s, u"Allerheiligen"_s}},
        {rhinelandPalatinate, {u"Fronleichnam"_s, u"Allerheiligen"_s}},
        {saarland, {u"Fronleichnam"_s, u"Mariä Himmelfahrt"_s, u"Allerheiligen"_s}},
        {saxony, {u"Reformationstag"_s, u"Buß- und Bettag"_s}},
        {saxonyAnhalt, {u"Heilige Drei Könige"_s, u"Reformationstag"_s}},
        {schleswigHolstein, {u"Reformationstag"_s}},
        {thuringia, {u"Weltkindertag"_s, u"Reformationstag"_s}},
    };
    const QStringList common{u"Neujahr"_s, u"Karfreitag"_s, u"Ostermontag"_s, u"Tag der Arbeit"_s,
                             u"Christi Himmelfahrt"_s, u"Pfingstmontag"_s, u"Tag der Deutschen Einheit"_s,
                             u"1. Weihnachtstag"_s, u"2. Weihnachtstag"_s};
    // Guards the table itself: a forgotten state would otherwise simply go untested.
    ASSERT_EQ(further.size(), 16u);
    HolidayServiceImpl service;
    for (const auto& [state, own] : further) {
        SCOPED_TRACE(federalStateCode(state).toStdString());
        const std::set<DateTime> dates = service.holidaysInRange(DateTime::local(2024, 1, 1), DateTime::local(2030, 12, 31), state);
        // Seven years times the nine common holidays and the state's own, which for Hesse is 7 *
        // (9 + 1) = 70. This works only because no two holidays share a date from 2024 to 2030;
        // the set would merge them, as it does for 1 May 2008 in the next test.
        EXPECT_EQ(dates.size(), std::size_t(7 * (9 + own.size())));
        // Counts how often each label occurs over the seven years. A date without a label is
        // counted under "?", so it can't go unnoticed.
        std::map<QString, int> labels;
        for (const DateTime& date : dates)
            ++labels[service.holidayLabel(date, state).value_or(u"?"_s)];
        for (const QString& label : common + own)
            EXPECT_EQ(labels[label], 7) << label.toStdString();
        // The lookups above have by now inserted every expected label, even a missing one with
        // count 0. A larger size therefore means an unexpected label, such as "?".
        EXPECT_EQ(labels.size(), std::size_t(common.size() + own.size()));
    }
    // The same totals as plain numbers, independent of the table: Bavaria 7 * 13 = 91, Berlin 7 *
    // 10 = 70 and Saxony 7 * 11 = 77.
    EXPECT_EQ(service.holidaysInRange(DateTime::local(2024, 1, 1), DateTime::local(2030, 12, 31), bavaria).size(), 91u);
    EXPECT_EQ(service.holidaysInRange(DateTime::local(2024, 1, 1), DateTime::local(2030, 12, 31), berlin).size(), 70u);
    EXPECT_EQ(service.holidaysInRange(DateTime::local(2024, 1, 1), DateTime::local(2030, 12, 31), saxony).size(), 77u);
}

TEST(PublicHolidays, DatesAndLabels)
{
    HolidayServiceImpl service;
    struct Case {
        const char* name;
        GermanFederalState state;
        DateTime date;
        // Empty on a working day. The loop derives the expected isHoliday answer from it, so the
        // two calls can't disagree.
        std::optional<QString> label;
    };
    // The movable days count from Easter, which is 20 April in 2025: Karfreitag two days before,
    // Pfingstmontag 50 days after and Fronleichnam 60 days after. In 2008 Easter was on 23 March,
    // so Ascension, 39 days later, fell on 1 May, and its label takes precedence over Tag der
    // Arbeit.
    const Case cases[] = {
        {"Karfreitag 2025", hesse, DateTime::local(2025, 4, 18), u"Karfreitag"_s},
        {"Pfingstmontag 2025", hesse, DateTime::local(2025, 6, 9), u"Pfingstmontag"_s},
        {"Fronleichnam 2025", hesse, DateTime::local(2025, 6, 19), u"Fronleichnam"_s},
        {"Ascension on 1 May 2008", berlin, DateTime::local(2008, 5, 1), u"Christi Himmelfahrt"_s},
        {"Frauentag in Berlin", berlin, DateTime::local(2025, 3, 8), u"Internationaler Frauentag"_s},
        {"Frauentag in MV", mecklenburgWesternPomerania, DateTime::local(2025, 3, 8), u"Internationaler Frauentag"_s},
        {"no Frauentag in Hamburg", hamburg, DateTime::local(2025, 3, 8), std::nullopt},
        {"no Frauentag in Brandenburg", brandenburg, DateTime::local(2025, 3, 8), std::nullopt},
        {"Reformationstag in Hamburg", hamburg, DateTime::local(2025, 10, 31), u"Reformationstag"_s},
        {"no Reformationstag in Berlin", berlin, DateTime::local(2025, 10, 31), std::nullopt},
        {"a time of day counts as its day", saxony, DateTime::local(2024, 11, 20, 17, 45), u"Buß- und Bettag"_s},
        {"a working day", saxony, DateTime::local(2024, 11, 21), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(service.holidayLabel(c.date, c.state), c.label);
        EXPECT_EQ(service.isHoliday(c.date, c.state), c.label.has_value());
    }
    // 1 May 2008 is one holiday, not two.
    EXPECT_EQ(days(service.holidaysInRange(DateTime::local(2008, 4, 30), DateTime::local(2008, 5, 2), berlin)),
              QStringList{u"01.05.2008"_s});
}

TEST(PublicHolidays, RangesSpanTheirDaysInclusively)
{
    HolidayServiceImpl service;
    // Declared as an optional string so that the calls take a postal code rather than a state.
    // 01067 belongs to Saxony.
    const std::optional<QString> dresden = u"01067"_s;
    EXPECT_EQ(days(service.holidaysInRange(DateTime::local(2024, 12, 30), DateTime::local(2025, 1, 2), dresden)),
              QStringList{u"01.01.2025"_s});
    // The start at 23:59 lies after the end at 00:00 of the same day. Such a reversed range yields
    // nothing, although 26 December is a holiday.
    EXPECT_EQ(days(service.holidaysInRange(DateTime::local(2024, 12, 26, 23, 59), DateTime::local(2024, 12, 26), dresden)),
              QStringList());
    // Start and end are the same moment, at 10:00. The range still counts as touching its day, so
    // the holiday is found even though its midnight lies before the start.
    EXPECT_EQ(days(service.holidaysInRange(DateTime::local(2024, 12, 26, 10), DateTime::local(2024, 12, 26, 10), dresden)),
              QStringList{u"26.12.2024"_s});
    // The country prefix is accepted. Only Saxony has this holiday, so the answer also shows that
    // the code led to the right state.
    EXPECT_TRUE(service.isHoliday(DateTime::local(2024, 11, 20), u"D-01067"_s));
}

TEST(PublicHolidays, PostalCodesWithoutStateHaveNoHolidays)
{
    HolidayServiceImpl service;
    // New Year is a holiday in every state, so an empty answer below can only come from the postal
    // code.
    const DateTime newYear = DateTime::local(2025, 1, 1);
    const DateTimeRange year{newYear, DateTime::local(2025, 12, 31, 23, 59)};
    // In turn: no code, one with four digits, one with five digits that belongs to no state, and
    // one without digits. All four give empty answers, not an error or the nationwide holidays.
    for (const std::optional<QString>& postalCode : {std::optional<QString>(), std::optional<QString>(u"0106"_s),
                                                     std::optional<QString>(u"14200"_s), std::optional<QString>(u"abc"_s)}) {
        SCOPED_TRACE(postalCode.value_or(u"(none)"_s).toStdString());
        EXPECT_TRUE(service.holidaysInRange(newYear, year.end, postalCode).empty());
        EXPECT_TRUE(service.getHolidayRanges(postalCode, year).isEmpty());
        EXPECT_FALSE(service.isHoliday(newYear, postalCode));
        EXPECT_EQ(service.holidayLabel(newYear, postalCode), std::nullopt);
    }
}

TEST(PublicHolidaysTz, RangesAreClippedToTheWindow)
{
    HolidayServiceImpl service;
    // From 10:00 on Tag der Deutschen Einheit to noon on Reformationstag (Brandenburg).
    const DateTimeRange window{DateTime::local(2025, 10, 3, 10), DateTime::local(2025, 10, 31, 12)};
    QStringList ranges;
    // The first range starts at the window's 10:00 instead of midnight and the last ends at its
    // 12:00 instead of 23:59:59.999. Both holidays are cut at one side only.
    for (const DateTimeRange& range : service.getHolidayRanges(u"14467"_s, window))
        ranges << text(range);
    EXPECT_EQ(ranges, (QStringList{u"2025-10-03 10:00:00.000 / 2025-10-03 23:59:59.999"_s,
                                   u"2025-10-31 00:00:00.000 / 2025-10-31 12:00:00.000"_s}));
    // A window that starts at the holiday's last millisecond keeps nothing of it.
    const DateTimeRange late{DateTime::local(2025, 10, 3, 23, 59, 59, 999), DateTime::local(2025, 10, 4, 12)};
    EXPECT_TRUE(service.getHolidayRanges(u"14467"_s, late).isEmpty());
    // Across the autumn change in Berlin and Los Angeles the day still ends at 23:59:59.999 local time.
    const DateTimeRange autumn{DateTime::local(2025, 10, 25), DateTime::local(2025, 11, 3)};
    QStringList autumnRanges;
    for (const DateTimeRange& range : service.getHolidayRanges(u"01067"_s, autumn))
        autumnRanges << text(range);
    EXPECT_EQ(autumnRanges, (QStringList{u"2025-10-31 00:00:00.000 / 2025-10-31 23:59:59.999"_s}));
}
