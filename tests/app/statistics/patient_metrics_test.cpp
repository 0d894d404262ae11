/*
 * Pins the patient figures drawn from a list of appointments: new patients, gender and age
 * distribution, and the points of the heat map. Each test fills an AppointmentBook and passes its
 * refs to the metric functions; the new-patient counts first reduce them to one first date per
 * patient. The data repeats patients on purpose, because the figures count people and not visits.
 * Where the date matters, "now" is passed in, so birthdays and month borders can sit exactly on
 * the edge.
 */
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/statistics/patient_metrics.h"
#include "tests/app/statistics/statistics_rows.h"

using namespace Qt::Literals::StringLiterals;
using namespace statistics;
using namespace statistics_test;

namespace {

DateTime localAt(int year, int month, int day, int hour = 0)
{
    return DateTime::local(year, month, day, hour);
}

// Takes the position as stored text, "latitude,longitude", so that unreadable text can be tested
// as well.
Patient located(qint64 id, const QString& location)
{
    Patient p = patient(id);
    p.location = location;
    return p;
}

std::vector<int> countsOf(const std::vector<StatisticsAgeDistributionBar>& bars)
{
    std::vector<int> counts;
    for (const auto& bar : bars)
        counts.push_back(bar.count);
    return counts;
}

} // namespace

// Patient 2 has visits in June and July and must count in June only. The twelve months run from
// August 2024 to July 2025, so 1 August 2024 is the earliest day inside and 31 July just misses
// it. Patient 1 comes later today: the 30-day count leaves that out, while the July bar already
// has it.
TEST(StatisticsPatientsTz, NewPatientsByFirstActiveAppointment)
{
    const DateTime now = localAt(2025, 7, 10, 12);
    AppointmentBook book;
    book.add(appointment(1, localAt(2025, 7, 10, 15), localAt(2025, 7, 10, 16), u"planned"_s, patient(1)))
        .add(appointment(2, localAt(2025, 6, 20, 9), localAt(2025, 6, 20, 10), u"completed"_s, patient(2)))
        .add(appointment(3, localAt(2025, 7, 1, 9), localAt(2025, 7, 1, 10), u"completed"_s, patient(2)))
        .add(appointment(4, localAt(2024, 8, 1, 9), localAt(2024, 8, 1, 10), u"completed"_s, patient(3)))
        .add(appointment(5, localAt(2024, 7, 31, 9), localAt(2024, 7, 31, 10), u"completed"_s, patient(4)));
    const auto first = firstAppointmentByPatientId(book.refs());
    EXPECT_EQ(first.value(2), localAt(2025, 6, 20, 9));

    EXPECT_EQ(newPatientsLast30Days(first, now), 1) << "a first appointment later today is not counted yet";
    const auto months = newPatientsPerMonth(first, now);
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front(), (std::pair<QString, int>{u"08/24"_s, 1}));
    EXPECT_EQ(months[10], (std::pair<QString, int>{u"06/25"_s, 1}));
    EXPECT_EQ(months.back(), (std::pair<QString, int>{u"07/25"_s, 1}));
}

// Birth dates sit around now, 31 May 2025. Patient 1 turns 85 today and patient 6 turns 35, while
// patient 5 turns 25 only tomorrow and is still 24. Patient 1 has two appointments and counts
// once.
TEST(StatisticsPatientsTz, CountEachPatientOnceByGenderAndAge)
{
    const DateTime now = localAt(2025, 5, 31, 15);
    const DateTime start = localAt(2025, 5, 1, 10);
    AppointmentBook book;
    book.add(appointment(1, start, start, u"planned"_s, patient(1, u"frau"_s, localAt(1940, 5, 31))))
        .add(appointment(2, start, start, u"planned"_s, patient(1, u"frau"_s, localAt(1940, 5, 31))))
        .add(appointment(3, start, start, u"planned"_s, patient(2, u"Männlich"_s, localAt(1939, 5, 31))))
        .add(appointment(4, start, start, u"planned"_s, patient(3, u"divers"_s)))
        .add(appointment(5, start, start, u"planned"_s, patient(4, u"?"_s, localAt(1904, 1, 1))))
        .add(appointment(6, start, start, u"planned"_s, patient(5, u"female"_s, localAt(2000, 6, 1))))
        .add(appointment(7, start, start, u"planned"_s, patient(6, u"female"_s, localAt(1990, 5, 31))));
    const AppointmentRefs refs = book.refs();

    // The three in the middle are "frau" once and "female" twice, so German and English words land
    // in the same group, as does "Männlich" with its capital letter.
    EXPECT_EQ(genderPatientCounts(refs), (StatisticsGenderDistribution{1, 3, 1}))
        << "the patient without birth date counts, the unreadable gender does not";

    const auto bands = ageDistributionBars(refs, std::nullopt, now);
    ASSERT_EQ(bands.size(), 10u);
    EXPECT_EQ(bands[3].label, u"25-34"_s);
    EXPECT_EQ(bands[8].label, u"75-85"_s);
    EXPECT_EQ(countsOf(bands), (std::vector<int>{0, 0, 1, 0, 1, 0, 0, 0, 1, 1}))
        << "24 and 35, 85 in 75-85, 86 in 86+, 121 nowhere";

    // Picking a group gives one bar for each year of age. The upper bound of age25to35 is left
    // out, so it ends at 34, in line with the band labelled 25-34.
    const auto years = ageDistributionBars(refs, StatisticsAgeGroup::age25to35, now);
    ASSERT_EQ(years.size(), 10u);
    EXPECT_EQ(years.front().label, u"25"_s);
    EXPECT_EQ(years.back().label, u"34"_s);
    const auto oldest = ageDistributionBars(refs, StatisticsAgeGroup::age86plus, now);
    // From 86 to 120 inclusive makes 35 bars. The patient aged 121 lies beyond the last one, as in
    // the bands.
    ASSERT_EQ(oldest.size(), 35u);
    EXPECT_EQ(oldest.front(), (StatisticsAgeDistributionBar{u"86"_s, 1}));
    EXPECT_EQ(oldest.back(), (StatisticsAgeDistributionBar{u"120"_s, 0}));
}

// Patients 1 and 2 differ only in the seventh decimal, both round to 52.520000 and 13.405000, and
// so share a point of weight 2. The second visit of patient 1 adds nothing to it. Unreadable text
// and deleted patients give no point.
TEST(StatisticsPatients, HeatPointsJoinPositionsEqualToSixDecimals)
{
    const DateTime start = localAt(2025, 5, 1, 10);
    Patient gone = located(9, u"50.0,8.0"_s);
    gone.deleted = true;
    AppointmentBook book;
    book.add(appointment(1, start, start, u"planned"_s, located(1, u"52.5200001,13.4050001"_s)))
        .add(appointment(2, start, start, u"planned"_s, located(2, u"52.5200004,13.4050004"_s)))
        .add(appointment(3, start, start, u"planned"_s, located(1, u"52.5200001,13.4050001"_s)))
        .add(appointment(4, start, start, u"planned"_s, located(3, u"48.137,11.575"_s)))
        .add(appointment(5, start, start, u"planned"_s, located(4, u"not a place"_s)))
        .add(appointment(6, start, start, u"planned"_s, gone));
    const auto points = patientHeatPoints(book.refs());
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].latitude, 52.5200001) << "the first patient's coordinates";
    EXPECT_DOUBLE_EQ(points[0].weight, 2.0);
    EXPECT_EQ(points[1], (StatisticsPatientHeatPoint{48.137, 11.575, 1.0}));
}

// Patients stored without a position are placed by their postal code; a stored position wins, and an
// unknown code places nobody.
TEST(StatisticsPatients, HeatPointsPlacePatientsWithoutAStoredPositionByTheirPostalCode)
{
    const DateTime start = localAt(2025, 5, 1, 10);
    const auto withZip = [](qint64 id, std::optional<QString> location, const QString& zip) {
        Patient p = located(id, location.value_or(QString()));
        // Clears the field after located() has filled it, so the patient has no position at all
        // instead of an empty text.
        if (!location)
            p.location.reset();
        p.zip = zip;
        return p;
    };
    AppointmentBook book;
    book.add(appointment(1, start, start, u"planned"_s, withZip(1, std::nullopt, u"70173"_s)))
        .add(appointment(2, start, start, u"planned"_s, withZip(2, u"52.52,13.405"_s, u"70173"_s)))
        .add(appointment(3, start, start, u"planned"_s, withZip(3, std::nullopt, u"00000"_s)))
        .add(appointment(4, start, start, u"planned"_s, withZip(4, std::nullopt, u" 70173"_s)));
    const auto points = patientHeatPoints(book.refs());
    ASSERT_EQ(points.size(), 2u);
    // The two are patients 1 and 4. The code of patient 4 has a leading space, so it must be
    // trimmed before the lookup. Patient 2 has the same code but stays at the stored position.
    EXPECT_EQ(points[0], (StatisticsPatientHeatPoint{48.782, 9.177, 2.0})) << "Stuttgart's centre, twice";
    EXPECT_EQ(points[1], (StatisticsPatientHeatPoint{52.52, 13.405, 1.0}));
}
