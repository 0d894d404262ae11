/*
 * Computes the public holidays of a state for one year at a time and answers day, range and label
 * queries from the result. The postal code variants resolve the state and pass on to the state
 * variants. Those read two caches with the same key: the labelled list, built from fixed dates and
 * offsets to Easter Sunday, and a set of dates derived from that list. Day and range queries use
 * the set, label queries use the list. Both caches fill on first use without a lock, so calls on
 * one instance must not run at the same time.
 */
#include "app/data/services/appointmentfinder/holiday_service_impl.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using enum GermanFederalState;

// Holidays that only some states have; a new value also needs its date in the switch in labelsFor.
enum class Further { HeiligeDreiKoenige, Fronleichnam, MariaeHimmelfahrt, Allerheiligen, Frauentag, Reformationstag,
                     BussUndBettag, Weltkindertag };

// Added after the common holidays, in this order.
std::vector<Further> furtherHolidays(GermanFederalState state)
{
    using enum Further;
    switch (state) {
    case badenWuerttemberg:
        return {HeiligeDreiKoenige, Fronleichnam, Allerheiligen};
    case bavaria:
        return {HeiligeDreiKoenige, Fronleichnam, MariaeHimmelfahrt, Allerheiligen};
    case berlin:
        return {Frauentag};
    case brandenburg:
    case bremen:
    case hamburg:
    case lowerSaxony:
    case schleswigHolstein:
        return {Reformationstag};
    case mecklenburgWesternPomerania:
        return {Reformationstag, Frauentag};
    case hesse:
        return {Fronleichnam};
    case northRhineWestphalia:
    case rhinelandPalatinate:
        return {Fronleichnam, Allerheiligen};
    case saarland:
        return {Fronleichnam, MariaeHimmelfahrt, Allerheiligen};
    case saxony:
        return {Reformationstag, BussUndBettag};
    case saxonyAnhalt:
        return {HeiligeDreiKoenige, Reformationstag};
    case thuringia:
        // Shares the return below, which also gives the function a result after the switch.
        break;
    }
    return {Weltkindertag, Reformationstag};
}

// Holiday results are built here, so equal days give equal set entries whatever time the query
// had.
DateTime localMidnight(const QDate& date)
{
    return DateTime::local(date.year(), date.month(), date.day());
}

QDate calendarDay(const DateTime& value)
{
    return QDate(value.year(), value.month(), value.day());
}

} // namespace

// Works in whole-number divisions only. For 2024: a = 10, h = 4, l = 5 and m = 0, so the sum is
// 123, month 123 / 31 = 3 and day 123 % 31 + 1 = 31, giving 31 March.
QDate HolidayServiceImpl::easterSunday(int year)
{
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    // Days from 21 March to the Easter full moon: 4 in 2024, so 25 March.
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    // Days from the day after that full moon to the next Sunday, 0 to 6. In 2024 that is 5 days
    // from 26 March, so 31 March.
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    // 1 only for the latest dates, which move back a week, otherwise 0. In 1981 h = 29 and l = 6
    // give m = 456 / 451 = 1, so Easter is 19 April and not 26 April.
    const int m = (a + 11 * h + 22 * l) / 451;
    // 114 is 3 * 31 + 21, so a sum of 114 means 22 March, the earliest possible Easter; larger
    // sums run on into April.
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = ((h + l - 7 * m + 114) % 31) + 1;
    return QDate(year, month, day);
}

QDate HolidayServiceImpl::bussUndBettag(int year)
{
    // Steps back from the last possible day to the Wednesday. 22 November 2024 is a Friday (5): (5
    // - 3 + 7) % 7 = 2, so 20 November. The + 7 keeps the remainder from going negative on a
    // Monday or Tuesday.
    const QDate latest(year, 11, 22);
    // Qt counts Monday as 1, so Wednesday is 3.
    return latest.addDays(-((latest.dayOfWeek() - 3 + 7) % 7));
}

// The returned reference stays valid while the service lives, because inserting into a std::map
// does not move its other entries and none are erased.
const HolidayServiceImpl::Labels& HolidayServiceImpl::labelsFor(GermanFederalState state, int year)
{
    const Key key{state, year};
    if (const auto cached = labels_.find(key); cached != labels_.end())
        return cached->second;

    Labels labels;
    // Keeps each date once, and the later label wins. In 2008 Easter was 23 March, so day 39 after
    // it fell on 1 May and "Christi Himmelfahrt" replaced "Tag der Arbeit".
    const auto add = [&labels](const QDate& date, const QString& label) {
        const auto used = std::find_if(labels.begin(), labels.end(), [&](const auto& entry) { return entry.first == date; });
        if (used != labels.end())
            used->second = label;
        else
            labels.emplace_back(date, label);
    };
    const QDate easter = easterSunday(year);
    add(QDate(year, 1, 1), u"Neujahr"_s);
    add(easter.addDays(-2), u"Karfreitag"_s);
    add(easter.addDays(1), u"Ostermontag"_s);
    add(QDate(year, 5, 1), u"Tag der Arbeit"_s);
    // Offsets count from Easter Sunday, so 39 gives a Thursday and 50 a Monday: 9 May and 20 May
    // in 2024.
    add(easter.addDays(39), u"Christi Himmelfahrt"_s);
    add(easter.addDays(50), u"Pfingstmontag"_s);
    add(QDate(year, 10, 3), u"Tag der Deutschen Einheit"_s);
    add(QDate(year, 12, 25), u"1. Weihnachtstag"_s);
    add(QDate(year, 12, 26), u"2. Weihnachtstag"_s);
    for (const Further further : furtherHolidays(state)) {
        switch (further) {
        case Further::HeiligeDreiKoenige:
            add(QDate(year, 1, 6), u"Heilige Drei Könige"_s);
            break;
        case Further::Fronleichnam:
            add(easter.addDays(60), u"Fronleichnam"_s);
            break;
        case Further::MariaeHimmelfahrt:
            add(QDate(year, 8, 15), u"Mariä Himmelfahrt"_s);
            break;
        case Further::Allerheiligen:
            add(QDate(year, 11, 1), u"Allerheiligen"_s);
            break;
        case Further::Frauentag:
            add(QDate(year, 3, 8), u"Internationaler Frauentag"_s);
            break;
        case Further::Reformationstag:
            add(QDate(year, 10, 31), u"Reformationstag"_s);
            break;
        case Further::BussUndBettag:
            add(bussUndBettag(year), u"Buß- und Bettag"_s);
            break;
        case Further::Weltkindertag:
            add(QDate(year, 9, 20), u"Weltkindertag"_s);
            break;
        }
    }
    return labels_.emplace(key, std::move(labels)).first->second;
}

// Goes through labelsFor, so a first call fills both caches and the two cannot disagree about a
// date.
const std::set<QDate>& HolidayServiceImpl::datesFor(GermanFederalState state, int year)
{
    const Key key{state, year};
    if (const auto cached = dates_.find(key); cached != dates_.end())
        return cached->second;
    std::set<QDate> dates;
    for (const auto& [date, label] : labelsFor(state, year))
        dates.insert(date);
    return dates_.emplace(key, std::move(dates)).first->second;
}

bool HolidayServiceImpl::isHoliday(const DateTime& date, const std::optional<QString>& postalCode)
{
    const std::optional<GermanFederalState> state = germanFederalStateForPostalCode(postalCode);
    // Without a state the second part is not evaluated, so the state is dereferenced only when
    // there is one.
    return state && isHoliday(date, *state);
}

bool HolidayServiceImpl::isHoliday(const DateTime& date, GermanFederalState state)
{
    return datesFor(state, date.year()).contains(calendarDay(date));
}

std::set<DateTime> HolidayServiceImpl::holidaysInRange(const DateTime& start, const DateTime& end,
                                                       const std::optional<QString>& postalCode)
{
    const std::optional<GermanFederalState> state = germanFederalStateForPostalCode(postalCode);
    return state ? holidaysInRange(start, end, *state) : std::set<DateTime>{};
}

std::set<DateTime> HolidayServiceImpl::holidaysInRange(const DateTime& start, const DateTime& end, GermanFederalState state)
{
    std::set<DateTime> result;
    // Compares the moments and not the days: an end earlier on the same day gives nothing, even on
    // a holiday.
    if (end.isBefore(start))
        return result;
    const QDate first = calendarDay(start);
    const QDate last = calendarDay(end);
    // Visits each year touched, since the cache is per year. From 30 December 2024 to 2 January
    // 2025 both years are read and only 1 January 2025 passes the day check.
    for (int year = first.year(); year <= last.year(); ++year) {
        for (const QDate& date : datesFor(state, year)) {
            if (date >= first && date <= last)
                result.insert(localMidnight(date));
        }
    }
    return result;
}

QList<DateTimeRange> HolidayServiceImpl::getHolidayRanges(const std::optional<QString>& postalCode,
                                                          const DateTimeRange& range)
{
    const std::optional<GermanFederalState> state = germanFederalStateForPostalCode(postalCode);
    return state ? getHolidayRanges(*state, range) : QList<DateTimeRange>{};
}

QList<DateTimeRange> HolidayServiceImpl::getHolidayRanges(GermanFederalState state, const DateTimeRange& range)
{
    QList<DateTimeRange> result;
    for (const DateTime& holiday : holidaysInRange(range.start, range.end, state)) {
        const DateTime dayEnd = DateTime::local(holiday.year(), holiday.month(), holiday.day(), 23, 59, 59, 999);
        // Clips to the query: a range from 1 May 2024 10:00 to 3 May gives 1 May 10:00 to
        // 23:59:59.999.
        const DateTime start = std::max(holiday, range.start);
        const DateTime end = std::min(dayEnd, range.end);
        // A range that ends exactly at a holiday's midnight includes that day in the lookup but
        // leaves no time in it, so it is dropped here.
        if (end.isAfter(start))
            result.append(DateTimeRange{start, end});
    }
    return result;
}

std::optional<QString> HolidayServiceImpl::holidayLabel(const DateTime& date, const std::optional<QString>& postalCode)
{
    const std::optional<GermanFederalState> state = germanFederalStateForPostalCode(postalCode);
    return state ? holidayLabel(date, *state) : std::nullopt;
}

std::optional<QString> HolidayServiceImpl::holidayLabel(const DateTime& date, GermanFederalState state)
{
    const QDate day = calendarDay(date);
    // Searches the list because the date set has no labels; each date occurs once, so the first
    // match is the only one.
    for (const auto& [holiday, label] : labelsFor(state, date.year())) {
        if (holiday == day)
            return label;
    }
    return std::nullopt;
}
