/*
 * Turns lists of appointment references into figures about the patients behind them: new patients,
 * gender counts, age bars and map points. The gender, age and map figures start from
 * uniquePatientsOf, so a stored patient with five appointments still counts once. The two
 * new-patient figures read the map built by firstAppointmentByPatientId, so that has to run first.
 * No state is kept between calls, and the current time comes in as a parameter.
 */
#include "app/data/statistics/patient_metrics.h"

#include <array>
#include <chrono>
#include <unordered_set>

#include "platform/geo/postal_code_locations.h"

using namespace Qt::Literals::StringLiterals;

namespace statistics {

namespace {

// The bands of the age chart, in order.
constexpr std::array kAgeBandGroups = {
    StatisticsAgeGroup::age0to5,   StatisticsAgeGroup::age5to15,  StatisticsAgeGroup::age15to25,
    StatisticsAgeGroup::age25to35, StatisticsAgeGroup::age35to45, StatisticsAgeGroup::age45to55,
    StatisticsAgeGroup::age55to65, StatisticsAgeGroup::age65to75, StatisticsAgeGroup::age75to85,
    StatisticsAgeGroup::age86plus,
};

// Also sets the size of the per-age table in ageDistributionBars; it equals the upper bound
// ageBounds gives for the oldest band, so raising one means raising the other.
constexpr int kOldestCountedAge = 120;

} // namespace

// The pointers lead into the appointments themselves, so the result is usable only while those
// appointments stay in place.
std::vector<const Patient*> uniquePatientsOf(const AppointmentRefs& appointments)
{
    std::vector<const Patient*> patients;
    std::unordered_set<qint64> seen;
    for (const AppointmentWithDetails* entry : appointments) {
        const Patient& patient = entry->patient;
        if (patient.deleted)
            continue;
        // Without an id the test stops before the insert, so such patients are not compared with
        // each other. With one, a failed insert means an earlier appointment already supplied the
        // patient, and that entry's data is the one used.
        if (patient.id && !seen.insert(*patient.id).second)
            continue;
        patients.push_back(&patient);
    }
    return patients;
}

// Patients without an id are skipped, as there is no key to file them under. The input may be in
// any order: starts on 5, 2 and 9 May leave 2 May.
QHash<qint64, DateTime> firstAppointmentByPatientId(const AppointmentRefs& activeAppointments)
{
    QHash<qint64, DateTime> first;
    for (const AppointmentWithDetails* entry : activeAppointments) {
        if (!entry->patient.id)
            continue;
        const DateTime& start = entry->appointment.start;
        const auto known = first.find(*entry->patient.id);
        if (known == first.end())
            first.insert(*entry->patient.id, start);
        else if (start.isBefore(*known))
            *known = start;
    }
    return first;
}

std::vector<std::pair<QString, int>> newPatientsPerMonth(const QHash<qint64, DateTime>& firstAppointments,
                                                         const DateTime& now)
{
    // Keys outside the twelve months may be counted here too; monthlySeries looks up only its own
    // months and ignores the rest. A first appointment later in the current month is included.
    QHash<int, int> byMonth;
    for (const DateTime& start : firstAppointments)
        byMonth[monthKey(start)] += 1;
    return monthlySeries(12, now, byMonth);
}

int newPatientsLast30Days(const QHash<qint64, DateTime>& firstAppointments, const DateTime& now)
{
    const DateTime since = now.subtract(std::chrono::hours(24 * 30));
    int count = 0;
    for (const DateTime& start : firstAppointments) {
        // The map also holds patients whose first appointment is still to come; the upper limit
        // keeps them out.
        if (start.isAfter(since) && !start.isAfter(now))
            ++count;
    }
    return count;
}

StatisticsGenderDistribution genderPatientCounts(const AppointmentRefs& genderChartAppointments)
{
    StatisticsGenderDistribution counts;
    for (const Patient* patient : uniquePatientsOf(genderChartAppointments)) {
        // normalizeGender does not return `all`, so that value can stand for a missing or unknown
        // gender, which adds to no count.
        switch (normalizeGender(patient->gender).value_or(StatisticsGender::all)) {
        case StatisticsGender::male: counts.male += 1; break;
        case StatisticsGender::female: counts.female += 1; break;
        case StatisticsGender::diverse: counts.diverse += 1; break;
        case StatisticsGender::all: break;
        }
    }
    return counts;
}

// Counts patients per single year of age first, then reads either chart from that table. The
// selected group only picks the ages shown.
std::vector<StatisticsAgeDistributionBar> ageDistributionBars(const AppointmentRefs& ageChartAppointments,
                                                              std::optional<StatisticsAgeGroup> selected,
                                                              const DateTime& now)
{
    std::array<int, kOldestCountedAge + 1> patientsByAge{};
    for (const Patient* patient : uniquePatientsOf(ageChartAppointments)) {
        if (!patient->birthDate)
            continue;
        const int age = calculateAgeInYears(*patient->birthDate, now);
        // Guards the array index: a birth date after now gives a negative age, and ages above 120
        // have no slot. Both drop out of the chart.
        if (age >= 0 && age <= kOldestCountedAge)
            patientsByAge[size_t(age)] += 1;
    }

    std::vector<StatisticsAgeDistributionBar> bars;
    const std::optional<StatisticsAgeBounds> bounds = ageBounds(selected.value_or(StatisticsAgeGroup::all));
    if (!bounds) {
        for (StatisticsAgeGroup group : kAgeBandGroups) {
            // Dereferenced without a check because kAgeBandGroups leaves out `all`, the one
            // enumerator without bounds.
            const StatisticsAgeBounds band = *ageBounds(group);
            int count = 0;
            for (int age = band.from; age <= kOldestCountedAge && band.contains(age); ++age)
                count += patientsByAge[size_t(age)];
            bars.push_back({label(group), count});
        }
        return bars;
    }
    // Turns the bound into the last age shown: 15 to 25 exclusive ends at 24 and gives ten bars,
    // 75 to 85 inclusive ends at 85 and gives eleven.
    const int last = bounds->upperInclusive ? bounds->to : bounds->to - 1;
    for (int age = bounds->from; age <= last; ++age)
        bars.push_back({QString::number(age), age <= kOldestCountedAge ? patientsByAge[size_t(age)] : 0});
    return bars;
}

std::vector<StatisticsPatientHeatPoint> patientHeatPoints(const AppointmentRefs& genderChartAppointments)
{
    std::vector<StatisticsPatientHeatPoint> points;
    // Holds positions in `points` rather than pointers, which would dangle when the vector grows.
    QHash<QString, size_t> indexByKey;
    for (const Patient* patient : uniquePatientsOf(genderChartAppointments)) {
        // A patient saved before postal codes were located here has none stored: the code locates them.
        auto position = patient->parseLocation();
        if (!position && patient->zip)
            position = postal_codes::locate(*patient->zip);
        if (!position)
            continue;
        // Fixed six-decimal text makes nearly equal coordinates compare as the same place. The
        // point keeps the unrounded coordinates of its first patient; each further patient adds 1
        // to the weight.
        const QString key = QString::number(position->first, 'f', 6) + u',' + QString::number(position->second, 'f', 6);
        const auto known = indexByKey.constFind(key);
        if (known != indexByKey.constEnd()) {
            points[*known].weight += 1.0;
            continue;
        }
        // Must come before the push_back: the size at this moment is the index the new point will
        // get.
        indexByKey.insert(key, points.size());
        points.push_back({position->first, position->second, 1.0});
    }
    return points;
}

} // namespace statistics
