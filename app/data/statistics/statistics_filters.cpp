/*
 * Supplies the statistics figures with their filters, labels and small date and money
 * calculations. splitAppointments turns the held appointments into lists of pointers; the time
 * range, age group and gender filters then pass such lists on, each returning a new list in the
 * same order. An empty selection and `all` both mean no narrowing. ageBounds is the single source
 * of the age limits, shared by the age filter and the age chart. Functions that depend on the
 * current time take it as a parameter, so one `now` should be used for a whole set of figures.
 */
#include "app/data/statistics/statistics_filters.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include <QStringList>

#include "app/data/billing/price_list.h"
#include "app/utils/date_helpers.h"

using namespace Qt::Literals::StringLiterals;

QString label(StatisticsTimeRange range)
{
    switch (range) {
    case StatisticsTimeRange::all: return u"Alle"_s;
    case StatisticsTimeRange::last30Days: return u"Letzte 30 Tage"_s;
    case StatisticsTimeRange::last3Months: return u"Letzte 3 Monate"_s;
    case StatisticsTimeRange::last6Months: return u"Letzte 6 Monate"_s;
    case StatisticsTimeRange::last12Months: return u"Letzte 12 Monate"_s;
    }
    // Reached only by a value outside the enumerators, since the switch handles each of them.
    return u"Alle"_s;
}

QString label(StatisticsGender gender)
{
    switch (gender) {
    case StatisticsGender::all: return u"Alle"_s;
    case StatisticsGender::male: return u"Männlich"_s;
    case StatisticsGender::female: return u"Weiblich"_s;
    case StatisticsGender::diverse: return u"Divers"_s;
    }
    return u"Alle"_s;
}

// The texts name the last age included, while ageBounds stores mostly exclusive upper limits: 5 to
// 15 exclusive reads "5-14". Change both together.
QString label(StatisticsAgeGroup group)
{
    switch (group) {
    case StatisticsAgeGroup::all: return u"Alle"_s;
    case StatisticsAgeGroup::age0to5: return u"0-4"_s;
    case StatisticsAgeGroup::age5to15: return u"5-14"_s;
    case StatisticsAgeGroup::age15to25: return u"15-24"_s;
    case StatisticsAgeGroup::age25to35: return u"25-34"_s;
    case StatisticsAgeGroup::age35to45: return u"35-44"_s;
    case StatisticsAgeGroup::age45to55: return u"45-54"_s;
    case StatisticsAgeGroup::age55to65: return u"55-64"_s;
    case StatisticsAgeGroup::age65to75: return u"65-74"_s;
    case StatisticsAgeGroup::age75to85: return u"75-85"_s;
    case StatisticsAgeGroup::age86plus: return u"86+"_s;
    }
    return u"Alle"_s;
}

int financeMonths(FinanceTimeRange range)
{
    switch (range) {
    case FinanceTimeRange::months3: return 3;
    case FinanceTimeRange::months6: return 6;
    case FinanceTimeRange::months12: return 12;
    case FinanceTimeRange::months24: return 24;
    }
    return 12;
}

QString label(FinanceTimeRange range)
{
    // Built from financeMonths, so the text and the number of months cannot drift apart.
    return u"Letzte %1 Monate"_s.arg(financeMonths(range));
}

// Each band starts where the one before ends, so every age from 0 to 120 falls into exactly one.
// Age 15 is outside 5 to 15 and inside 15 to 25; 85 is still in the inclusive 75 to 85 band, which
// is why the last one starts at 86. An age of 121 belongs to none.
std::optional<StatisticsAgeBounds> ageBounds(StatisticsAgeGroup group)
{
    switch (group) {
    case StatisticsAgeGroup::all: return std::nullopt;
    case StatisticsAgeGroup::age0to5: return StatisticsAgeBounds{0, 5, false};
    case StatisticsAgeGroup::age5to15: return StatisticsAgeBounds{5, 15, false};
    case StatisticsAgeGroup::age15to25: return StatisticsAgeBounds{15, 25, false};
    case StatisticsAgeGroup::age25to35: return StatisticsAgeBounds{25, 35, false};
    case StatisticsAgeGroup::age35to45: return StatisticsAgeBounds{35, 45, false};
    case StatisticsAgeGroup::age45to55: return StatisticsAgeBounds{45, 55, false};
    case StatisticsAgeGroup::age55to65: return StatisticsAgeBounds{55, 65, false};
    case StatisticsAgeGroup::age65to75: return StatisticsAgeBounds{65, 75, false};
    case StatisticsAgeGroup::age75to85: return StatisticsAgeBounds{75, 85, true};
    case StatisticsAgeGroup::age86plus: return StatisticsAgeBounds{86, 120, true};
    }
    return std::nullopt;
}

namespace statistics {

// The result points into the caller's vector, so that vector must outlive the lists and must not
// be resized or reordered while they are in use.
AppointmentLists splitAppointments(const std::vector<AppointmentWithDetails>& appointments)
{
    AppointmentLists lists;
    lists.all.reserve(appointments.size());
    lists.active.reserve(appointments.size());
    for (const AppointmentWithDetails& entry : appointments) {
        if (entry.appointment.deleted || entry.appointment.blocker || entry.patient.deleted)
            continue;
        lists.all.push_back(&entry);
        // Cancelled entries are already in `all` at this point, so `active` is always a subset of
        // it, in the same order.
        if (!entry.appointment.wasCanceled())
            lists.active.push_back(&entry);
    }
    return lists;
}

std::optional<DateTime> timeRangeStart(std::optional<StatisticsTimeRange> range, const DateTime& now)
{
    switch (range.value_or(StatisticsTimeRange::all)) {
    case StatisticsTimeRange::all: return std::nullopt;
    // A fixed span that keeps the time of day, unlike the month ranges below.
    case StatisticsTimeRange::last30Days: return now.subtract(std::chrono::hours(24 * 30));
    case StatisticsTimeRange::last3Months: return monthsAgoClamped(now, 3);
    case StatisticsTimeRange::last6Months: return monthsAgoClamped(now, 6);
    case StatisticsTimeRange::last12Months: return monthsAgoClamped(now, 12);
    }
    return std::nullopt;
}

std::optional<StatisticsGender> normalizeGender(const std::optional<QString>& text)
{
    // A missing text becomes an empty one, matches none of the words and ends as no value, just
    // like an unknown word.
    const QString value = text.value_or(QString()).trimmed().toLower();
    if (value == u"male" || value == u"männlich" || value == u"mann")
        return StatisticsGender::male;
    if (value == u"female" || value == u"weiblich" || value == u"frau")
        return StatisticsGender::female;
    if (value == u"diverse" || value == u"divers")
        return StatisticsGender::diverse;
    return std::nullopt;
}

int calculateAgeInYears(const DateTime& birthDate, const DateTime& now)
{
    // Each side's calendar date read once: every field read converts the instant again.
    const QDate today = now.toQDate();
    const QDate birthday = birthDate.toQDate();
    int age = today.year() - birthday.year();
    // Takes a year off while this year's birthday is still ahead. Born on 29 February 2000, a
    // patient is 22 on 28 February 2023 (23 less one) and 23 from 1 March.
    if (today.month() < birthday.month() || (today.month() == birthday.month() && today.day() < birthday.day()))
        --age;
    return age;
}

bool isAgeInSelectedGroup(int age, std::optional<StatisticsAgeGroup> group)
{
    const auto bounds = ageBounds(group.value_or(StatisticsAgeGroup::all));
    // No bounds means no restriction, so with no group or `all` any age passes, even a negative
    // one.
    return !bounds || bounds->contains(age);
}

AppointmentRefs filterAppointmentsBySelectedTimeRange(const AppointmentRefs& appointments,
                                                      std::optional<StatisticsTimeRange> range, const DateTime& now)
{
    const std::optional<DateTime> start = timeRangeStart(range, now);
    if (!start)
        return appointments;
    AppointmentRefs kept;
    kept.reserve(appointments.size());
    for (const AppointmentWithDetails* entry : appointments) {
        // Written as "not before" so that an appointment starting exactly at the window start is
        // kept.
        if (!entry->appointment.start.isBefore(*start))
            kept.push_back(entry);
    }
    return kept;
}

AppointmentRefs filterAppointmentsBySelectedGender(const AppointmentRefs& appointments,
                                                   std::optional<StatisticsGender> gender)
{
    if (!gender || *gender == StatisticsGender::all)
        return appointments;
    AppointmentRefs kept;
    for (const AppointmentWithDetails* entry : appointments) {
        // Compares two optionals. `gender` holds a value here, so an unreadable gender, which
        // gives none, cannot be equal to it.
        if (normalizeGender(entry->patient.gender) == gender)
            kept.push_back(entry);
    }
    return kept;
}

AppointmentRefs filterAppointmentsBySelectedAgeGroup(const AppointmentRefs& appointments,
                                                     std::optional<StatisticsAgeGroup> group, const DateTime& now)
{
    if (!group || *group == StatisticsAgeGroup::all)
        return appointments;
    AppointmentRefs kept;
    for (const AppointmentWithDetails* entry : appointments) {
        const auto& birthDate = entry->patient.birthDate;
        // The age is the one at `now`, not at the appointment: a patient who has since turned 15
        // counts as 15 for earlier visits too.
        if (birthDate && isAgeInSelectedGroup(calculateAgeInYears(*birthDate, now), group))
            kept.push_back(entry);
    }
    return kept;
}

AppointmentRefs filterAppointmentsForGenderChart(const AppointmentRefs& appointments, const StatisticsFilters& filters,
                                                 const DateTime& now)
{
    // Runs from the inside out. Each filter judges an entry by itself, so the nesting order does
    // not alter the result.
    return filterAppointmentsBySelectedGender(
        filterAppointmentsBySelectedAgeGroup(
            filterAppointmentsBySelectedTimeRange(appointments, filters.timeRange, now), filters.ageGroup, now),
        filters.gender);
}

AppointmentRefs filterAppointmentsForAgeChart(const AppointmentRefs& appointments, const StatisticsFilters& filters,
                                              const DateTime& now)
{
    return filterAppointmentsBySelectedGender(filterAppointmentsBySelectedTimeRange(appointments, filters.timeRange, now),
                                              filters.gender);
}

// Copies the drawings, unlike the filters above, so the result does not depend on the appointments
// staying alive.
std::vector<PainArea> filteredPainAreas(const AppointmentRefs& appointments)
{
    std::vector<PainArea> areas;
    std::unordered_set<qint64> seen;
    for (const AppointmentWithDetails* entry : appointments) {
        const std::optional<PainArea>& area = entry->painArea;
        if (!area)
            continue;
        // An id seen before is dropped, so the first drawing with that id wins; without an id
        // nothing is recorded or compared.
        if (area->id && !seen.insert(*area->id).second)
            continue;
        areas.push_back(*area);
    }
    return areas;
}

QString formatEuro(qint64 cents)
{
    // The cents formatter writes the digits; only the thousands dots are added here.
    QString text = formatCentsDecimal(cents, u',');
    const qsizetype firstDigit = cents < 0 ? 1 : 0;
    // Starts three digits left of the comma, skipping the comma and two decimals, and moves left
    // so that inserted dots do not shift the places still to come. "1234567,89" has ten
    // characters: dots go in at 4 and 1, giving "1.234.567,89". Stopping at firstDigit avoids a
    // leading dot, also after a minus sign: "-123456,00" gets one at 4 and none at 1.
    for (qsizetype i = text.size() - 3 - 3; i > firstDigit; i -= 3)
        text.insert(i, u'.');
    return text + u" €"_s;
}

// The intersection runs from the later start to the earlier end: 09:00 to 10:00 and 09:45 to 10:30
// share 09:45 to 10:00, so 15 minutes. If the end is not after the start, the ranges are apart or
// only touch.
qint64 overlapMinutes(const DateTime& aStart, const DateTime& aEnd, const DateTime& bStart, const DateTime& bEnd)
{
    const qint64 start = std::max(aStart.microsecondsSinceEpoch(), bStart.microsecondsSinceEpoch());
    const qint64 end = std::min(aEnd.microsecondsSinceEpoch(), bEnd.microsecondsSinceEpoch());
    return end > start ? (end - start) / 60'000'000 : 0;
}

bool rangesOverlap(const DateTime& start, const DateTime& end, const DateTime& rangeStart, const DateTime& rangeEnd)
{
    // Both comparisons are strict, so back-to-back ranges do not overlap: 09:00 to 10:00 against
    // 10:00 to 11:00 fails on the second one.
    return start.isBefore(rangeEnd) && end.isAfter(rangeStart);
}

qint64 wholeDaysBetween(const DateTime& from, const DateTime& to)
{
    // Measures elapsed time, not calendar dates: 23:00 to 01:00 the next day is 0. The result is
    // negative when `to` is a full day or more before `from`.
    return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / 86'400'000'000LL;
}

QString monthLabel(const DateTime& monthStart)
{
    return u"%1/%2"_s.arg(monthStart.month(), 2, 10, QChar(u'0')).arg(monthStart.year() % 100);
}

int monthKey(const DateTime& date)
{
    const QDate day = date.toQDate();
    // Subtracting one makes January the first of twelve, so keys run on without a gap across New
    // Year: December 2024 is 24299, January 2025 is 24300.
    return day.year() * 12 + day.month() - 1;
}

} // namespace statistics
