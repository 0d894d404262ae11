#pragma once

// How the practice runs: booked against available therapist time (per therapist and week by week), the
// busy hours of the week, what became of the appointments, how fully prescriptions were used and the
// waiting list. Pure functions of the lists the statistics view model holds; "now" is passed in once.
//
// Decided: the appointments are filtered once per figure and then bucketed (by therapist, by week, by
// weekday and hour), and the weekly plan is expanded day by day over the window only, so a practice year
// costs a few passes over its rows rather than one pass per week or hour.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QString>

#include "app/data/entities/appointment_status.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_shift.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/statistics/statistics_filters.h"
#include "platform/values/date_time.h"

struct TherapistUtilization {
    Therapist therapist;
    qint64 bookedMinutes = 0;
    qint64 availableMinutes = 0;

    double percent() const { return availableMinutes > 0 ? double(bookedMinutes) / double(availableMinutes) * 100.0 : 0.0; }
};

struct WeeklyUtilizationPoint {
    DateTime weekStart; // local midnight of a Monday
    double utilizationPercent = 0;
    qint64 availableMinutes = 0;
    qint64 bookedMinutes = 0;
    bool operator==(const WeeklyUtilizationPoint&) const = default;
};

struct PeakHoursData {
    int startHour = 7;
    int endHour = 20; // the hour after the last one shown
    int dayCount = 5; // weekdays from Monday
    std::vector<std::vector<qint64>> minutes; // [weekday][hour - startHour]
    std::vector<std::vector<int>> counts;
    qint64 maxMinutes = 0;
    bool operator==(const PeakHoursData&) const = default;
};

struct PrescriptionUtilizationStats {
    int fullyUsed = 0;
    int partlyUsed = 0;
    int notUsed = 0;
    int withoutAppointments = 0;
    double averagePercent = 0;
    bool operator==(const PrescriptionUtilizationStats&) const = default;
};

struct WaitlistStatistics {
    int openEntries = 0;
    int urgentEntries = 0;
    std::optional<qint64> averageWaitDays;
    bool operator==(const WaitlistStatistics&) const = default;
};

// A therapist's rotation: its length in weeks and its anchor date (none: the common epoch).
struct TherapistRotation {
    int weeks = 1;
    std::optional<DateTime> anchorDate;
};

// The public holidays between two date-times (local midnights), for the practice's postal code.
using HolidaySetProvider = std::function<std::set<DateTime>(const DateTime& start, const DateTime& end)>;

// Everything the operations figures read. The appointment lists are those of splitAppointments.
struct OperationsInputs {
    const AppointmentRefs* activeAppointments = nullptr;
    const AppointmentRefs* allAppointments = nullptr;
    const std::vector<TherapistWorkingHour>* workingHours = nullptr;
    const std::vector<TherapistShift>* shifts = nullptr;
    const std::vector<TherapistAbsence>* absences = nullptr;
    // Active and not deleted.
    const std::vector<Therapist>* therapists = nullptr;
    const std::map<qint64, TherapistRotation>* rotations = nullptr;
    SchedulingMode schedulingMode = SchedulingMode::fixed;
    const std::vector<Prescription>* prescriptions = nullptr;
    const std::vector<WaitlistEntry>* waitlistEntries = nullptr;
    StatisticsTimeRange operationsTimeRange = StatisticsTimeRange::last12Months;
    // The filter bar's range: it sets the weekly series' window.
    std::optional<StatisticsTimeRange> selectedTimeRange;
    HolidaySetProvider holidays; // empty: no holidays
};

namespace statistics {

// None for `all`, otherwise as timeRangeStart.
std::optional<DateTime> operationsRangeStart(StatisticsTimeRange range, const DateTime& now);

// Whole minutes of [spanStart, spanEnd) covered by the absences, overlapping absences merged first. Every
// absence counts whatever its status.
qint64 blockedMinutesInShift(const std::vector<const TherapistAbsence*>& absences, const DateTime& spanStart,
                             const DateTime& spanEnd);

// The filter bar's range start for the weekly series, never more than twelve months back.
DateTime utilizationRangeStart(std::optional<StatisticsTimeRange> selected, const DateTime& now);
// Midnight of today + 30 for `last30Days`, else three months ahead.
DateTime utilizationFutureEnd(std::optional<StatisticsTimeRange> selected, const DateTime& now);
// Local midnight of the Monday of the date's week.
DateTime startOfWeek(const DateTime& date);
// Drops the points before the first booked week, only when no range is selected.
std::vector<WeeklyUtilizationPoint> trimLeadingEmptyWeeks(std::vector<WeeklyUtilizationPoint> points,
                                                          std::optional<StatisticsTimeRange> selected);

// Highest utilisation first; therapists without available time are left out.
std::vector<TherapistUtilization> therapistUtilizations(const OperationsInputs& inputs, const DateTime& now);
std::vector<WeeklyUtilizationPoint> weeklyUtilizationPoints(const OperationsInputs& inputs, const DateTime& now);
PeakHoursData peakHoursData(const OperationsInputs& inputs, const DateTime& now);
// Completed, did not show up, cancelled by practice, by patient, late: in this order.
std::vector<std::pair<AppointmentStatus, int>> appointmentStatusCounts(const OperationsInputs& inputs,
                                                                       const DateTime& now);
PrescriptionUtilizationStats prescriptionUtilization(const OperationsInputs& inputs, const DateTime& now);
WaitlistStatistics waitlistStatistics(const std::vector<WaitlistEntry>& entries, const DateTime& now);

} // namespace statistics
