#pragma once

// The points of the assistant's chart, computed on the device from the lists the statistics view model
// holds (the assistant only names what to count), and the patients an e-mail to the filtered selection
// goes to.
//
// An invoice stored as "canceled" counts as "cancelled" wherever the status filter is compared: both
// spellings are valid stored values, and reading the chart description turns every filter into "cancelled".
// Entries of equal value keep their first-seen order; a therapist colour outside the palette wraps around it.

#include <optional>
#include <vector>

#include <QString>

#include "app/data/entities/invoice.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "app/data/statistics/custom_chart_spec.h"
#include "app/data/statistics/statistics_filters.h"
#include "platform/values/date_time.h"

struct CustomChartPoint {
    QString label;
    double value = 0;
    quint32 colorRgb = 0;
    bool operator==(const CustomChartPoint&) const = default;
};

// What the chart reads. The appointment lists are those of splitAppointments.
struct CustomChartInputs {
    const AppointmentRefs* allAppointments = nullptr;
    const AppointmentRefs* activeAppointments = nullptr;
    const std::vector<Patient>* patients = nullptr; // not deleted
    const std::vector<Invoice>* invoices = nullptr;
    const std::vector<Prescription>* prescriptions = nullptr;
    StatisticsTimeRange operationsTimeRange = StatisticsTimeRange::last12Months;
};

namespace statistics {

// The ten statistics colours, indexed by a therapist's colour (wrapping around), as 0xRRGGBB.
quint32 statisticsPaletteColor(qint64 index);
// The colour of the chart's i-th point without a colour of its own.
quint32 customChartColor(int index);
inline constexpr quint32 customChartOtherColor = 0x8C8C8C;

// None: no window (every record counts).
std::optional<DateTime> customChartWindowStart(const CustomChartSpec& spec, StatisticsTimeRange operationsTimeRange,
                                               const DateTime& now);
bool matchesStatusFilter(const CustomChartSpec& spec, const Appointment& appointment);
// "canceled" read as "cancelled", trimmed and lower-cased.
QString normalizedInvoiceStatus(const QString& status);

std::vector<CustomChartPoint> customChartCategories(const CustomChartSpec& spec, const CustomChartInputs& inputs,
                                                    const DateTime& now);
std::vector<CustomChartPoint> customChartAgeBuckets(const CustomChartSpec& spec, const CustomChartInputs& inputs,
                                                    const DateTime& now);
std::vector<CustomChartPoint> customChartMonthSeries(const CustomChartSpec& spec, const CustomChartInputs& inputs,
                                                     const DateTime& now);
// The chart's points in display order, "Unbekannt" left out.
std::vector<CustomChartPoint> customChartData(const CustomChartSpec& spec, const CustomChartInputs& inputs,
                                              const DateTime& now);

// The patients with an e-mail address behind the filtered appointments, each once, sorted by name.
std::vector<Patient> selectedPatientsForDirectEmail(const AppointmentRefs& filteredAppointments);

} // namespace statistics
