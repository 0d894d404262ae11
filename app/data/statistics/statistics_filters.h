#pragma once

// The filters of the statistics dashboard and the helpers every figure shares. The figures work on
// references into the view model's held appointment list (AppointmentRefs): a filter makes a new list of
// references and never copies or changes an appointment.

#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/pain_area.h"
#include "platform/values/date_time.h"

using AppointmentRefs = std::vector<const AppointmentWithDetails*>;

enum class StatisticsTimeRange { all, last30Days, last3Months, last6Months, last12Months };
enum class StatisticsGender { all, male, female, diverse };
enum class StatisticsAgeGroup {
    all,
    age0to5,
    age5to15,
    age15to25,
    age25to35,
    age35to45,
    age45to55,
    age55to65,
    age65to75,
    age75to85,
    age86plus,
};
enum class FinanceTimeRange { months3, months6, months12, months24 };

// The drop-down labels ("Alle", "Letzte 30 Tage", "Männlich", "75-85", "Letzte 12 Monate").
QString label(StatisticsTimeRange range);
QString label(StatisticsGender gender);
QString label(StatisticsAgeGroup group);
QString label(FinanceTimeRange range);
int financeMonths(FinanceTimeRange range);

// The whole-year band of an age group; the two oldest bands include their upper bound.
struct StatisticsAgeBounds {
    int from = 0;
    int to = 0;
    bool upperInclusive = false;

    bool contains(int age) const { return age >= from && (upperInclusive ? age <= to : age < to); }
};
// None for `all`.
std::optional<StatisticsAgeBounds> ageBounds(StatisticsAgeGroup group);

// The three selections of the filter bar; none means `all`.
struct StatisticsFilters {
    std::optional<StatisticsTimeRange> timeRange;
    std::optional<StatisticsGender> gender;
    std::optional<StatisticsAgeGroup> ageGroup;
};

namespace statistics {

// The two appointment lists of the dashboard, as references into `appointments`: `all` without deleted
// appointments, blockers and appointments of deleted patients; `active` also without cancelled ones (a
// no-show stays).
struct AppointmentLists {
    AppointmentRefs active;
    AppointmentRefs all;
};
AppointmentLists splitAppointments(const std::vector<AppointmentWithDetails>& appointments);

// Window start of a time range: none for none/`all`; 30 × 24 hours before now for `last30Days`; else local
// midnight of the same day 3, 6 or 12 months earlier, the day clamped to the month.
std::optional<DateTime> timeRangeStart(std::optional<StatisticsTimeRange> range, const DateTime& now);

// Text of a gender field (trimmed, any case): male/männlich/mann, female/weiblich/frau, diverse/divers.
std::optional<StatisticsGender> normalizeGender(const std::optional<QString>& text);
int calculateAgeInYears(const DateTime& birthDate, const DateTime& now);
bool isAgeInSelectedGroup(int age, std::optional<StatisticsAgeGroup> group);

// Appointments starting at or after the window start; future ones stay in.
AppointmentRefs filterAppointmentsBySelectedTimeRange(const AppointmentRefs& appointments,
                                                      std::optional<StatisticsTimeRange> range, const DateTime& now);
// A patient whose gender reads as none matches no selected gender.
AppointmentRefs filterAppointmentsBySelectedGender(const AppointmentRefs& appointments,
                                                   std::optional<StatisticsGender> gender);
// Patients without a birth date drop out once a group is selected.
AppointmentRefs filterAppointmentsBySelectedAgeGroup(const AppointmentRefs& appointments,
                                                     std::optional<StatisticsAgeGroup> group, const DateTime& now);
// Time range, then age group, then gender.
AppointmentRefs filterAppointmentsForGenderChart(const AppointmentRefs& appointments, const StatisticsFilters& filters,
                                                 const DateTime& now);
// Time range, then gender; the age group never narrows the age chart.
AppointmentRefs filterAppointmentsForAgeChart(const AppointmentRefs& appointments, const StatisticsFilters& filters,
                                              const DateTime& now);

// The pain drawings of the appointments in order, each id once; drawings without an id always.
std::vector<PainArea> filteredPainAreas(const AppointmentRefs& appointments);

// "1.234.567,89 €", "-0,05 €".
QString formatEuro(qint64 cents);

// Whole minutes of the intersection of [aStart, aEnd) and [bStart, bEnd), truncated; 0 without overlap.
qint64 overlapMinutes(const DateTime& aStart, const DateTime& aEnd, const DateTime& bStart, const DateTime& bEnd);
// start is before rangeEnd and end is after rangeStart.
bool rangesOverlap(const DateTime& start, const DateTime& end, const DateTime& rangeStart, const DateTime& rangeEnd);
// Whole 24-hour days from `from` to `to`, truncated towards zero.
qint64 wholeDaysBetween(const DateTime& from, const DateTime& to);
// "03/25": the month with two digits and the year modulo 100.
QString monthLabel(const DateTime& monthStart);
// A calendar month as one number (year × 12 + month − 1), read in the value's own zone.
int monthKey(const DateTime& date);
// The `months` calendar months up to now's, oldest first: each month's label and its value in `byMonth`
// (keyed by monthKey; 0 when absent).
template<class T>
std::vector<std::pair<QString, T>> monthlySeries(int months, const DateTime& now, const QHash<int, T>& byMonth)
{
    const DateTime local = now.toLocal();
    std::vector<std::pair<QString, T>> series;
    for (int i = months - 1; i >= 0; --i) {
        const DateTime monthStart = DateTime::local(local.year(), local.month() - i, 1);
        series.emplace_back(monthLabel(monthStart), byMonth.value(monthKey(monthStart), T{}));
    }
    return series;
}

} // namespace statistics
