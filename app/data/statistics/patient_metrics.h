#pragma once

// Who the practice treats: new patients, the gender and age make-up of the patients behind the filtered
// appointments, and where they live. Every patient counts once per figure.

#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>

#include "app/data/entities/patient.h"
#include "app/data/statistics/statistics_filters.h"
#include "platform/values/date_time.h"

struct StatisticsGenderDistribution {
    int male = 0;
    int female = 0;
    int diverse = 0;
    bool operator==(const StatisticsGenderDistribution&) const = default;
};

struct StatisticsAgeDistributionBar {
    QString label;
    int count = 0;
    bool operator==(const StatisticsAgeDistributionBar&) const = default;
};

struct StatisticsPatientHeatPoint {
    double latitude = 0;
    double longitude = 0;
    double weight = 0;
    bool operator==(const StatisticsPatientHeatPoint&) const = default;
};

namespace statistics {

// The appointments' patients in first-seen order, deleted ones left out, each id once; patients without
// an id always.
std::vector<const Patient*> uniquePatientsOf(const AppointmentRefs& appointments);
// Per patient id, the start of its earliest active appointment (future ones included).
QHash<qint64, DateTime> firstAppointmentByPatientId(const AppointmentRefs& activeAppointments);

// Twelve months, oldest first: ("07/25", patients whose first appointment falls in that month).
std::vector<std::pair<QString, int>> newPatientsPerMonth(const QHash<qint64, DateTime>& firstAppointments,
                                                         const DateTime& now);
// First appointment after 30 × 24 hours ago and not after now.
int newPatientsLast30Days(const QHash<qint64, DateTime>& firstAppointments, const DateTime& now);

StatisticsGenderDistribution genderPatientCounts(const AppointmentRefs& genderChartAppointments);
// Ten bands without a selected group; with one, a bar per year of that group.
std::vector<StatisticsAgeDistributionBar> ageDistributionBars(const AppointmentRefs& ageChartAppointments,
                                                              std::optional<StatisticsAgeGroup> selected,
                                                              const DateTime& now);
// One point per position (to six decimals), weighted by its patients, in first-seen order.
std::vector<StatisticsPatientHeatPoint> patientHeatPoints(const AppointmentRefs& genderChartAppointments);

} // namespace statistics
