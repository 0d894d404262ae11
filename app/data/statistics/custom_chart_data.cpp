/*
 * Turns a chart description and the record lists into labelled, coloured points. customChartData
 * picks the path by dimension: a month series, age buckets, or tallied categories for everything
 * else. Categories and age buckets cut records off at a window start, while the month series sorts
 * them into calendar month slots. Appointments and invoices pass the same filter helpers on either
 * path, so both count them by the same rules. The list pointers are dereferenced without a test,
 * so those the chosen source and measure read must be set. The patient selection for e-mails at
 * the end stands apart from the chart.
 */
#include "app/data/statistics/custom_chart_data.h"

#include <algorithm>
#include <array>
#include <map>

#include <QHash>

#include "app/data/entities/appointment_status.h"
#include "app/data/entities/appointment_type.h"
#include "app/data/entities/gender_type.h"
#include "app/data/statistics/operations_metrics.h"
#include "app/utils/date_helpers.h"

using namespace Qt::Literals::StringLiterals;

namespace statistics {

namespace {

// A therapist's colour is a position in this array, so reordering it would recolour therapists.
constexpr std::array<quint32, 10> kPalette{0x4FA571, 0x007283, 0x007AA4, 0x577DBA, 0x967CBE,
                                           0xC97A83, 0xE0A23C, 0xE07A5E, 0x5D6BC0, 0x9B5B8F};
// Positions in kPalette, so each must stay below its size. The first point takes entry 0, the
// second entry 6 (0xE0A23C); the eighth starts over with entry 0.
constexpr std::array<int, 7> kChartOrder{0, 6, 7, 2, 4, 5, 9};
// Also the marker by which customChartData removes points, so a label for missing data has to be
// this exact text.
const QString kUnknown = u"Unbekannt"_s;

// Labels with their values in first-seen order, and the colours some labels bring along.
struct Tally {
    std::vector<std::pair<QString, double>> entries;
    QHash<QString, quint32> colors;

    // Adds to the entry with this label or appends a new one. The linear search keeps the
    // insertion order, which the stable sort by value later uses to settle ties.
    void add(const QString& label, double value)
    {
        for (auto& entry : entries) {
            if (entry.first == label) {
                entry.second += value;
                return;
            }
        }
        entries.emplace_back(label, value);
    }
};

// The start itself is inside, and there is no upper bound, so later dates, even future ones,
// count. Without a start every date is inside.
bool insideWindow(const std::optional<DateTime>& windowStart, const DateTime& date)
{
    return !windowStart || !(date < *windowStart);
}

// Trimmed, the first character upper-cased; "Unbekannt" when empty.
QString capitalizedOrUnknown(const std::optional<QString>& text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return kUnknown;
    // Just the first character changes: "berlin " and "Berlin" share a label, "BERLIN" keeps its
    // own.
    return trimmed.left(1).toUpper() + trimmed.mid(1);
}

QString genderLabel(const std::optional<QString>& gender)
{
    // A value that yields no gender type is treated like notSpecified and ends as kUnknown.
    switch (genderTypeFromValue(gender).value_or(GenderType::notSpecified)) {
    case GenderType::male: return u"Männlich"_s;
    case GenderType::female: return u"Weiblich"_s;
    case GenderType::diverse: return u"Divers"_s;
    case GenderType::notSpecified: break;
    }
    return kUnknown;
}

// Monday first. The order serves twice: as the lookup from a weekday number to its label and as
// the sort key for the weekday chart.
const QStringList& weekdayLabels()
{
    static const QStringList labels{u"Mo"_s, u"Di"_s, u"Mi"_s, u"Do"_s, u"Fr"_s, u"Sa"_s, u"So"_s};
    return labels;
}

// Expects the output of normalizedInvoiceStatus; a raw "canceled" or "Paid" would fall through to
// "Sonstige".
QString invoiceStatusLabel(const QString& normalizedStatus)
{
    if (normalizedStatus == u"draft"_s)
        return u"Entwurf"_s;
    if (normalizedStatus == u"issued"_s)
        return u"Gestellt"_s;
    if (normalizedStatus == u"paid"_s)
        return u"Bezahlt"_s;
    if (normalizedStatus == u"cancelled"_s)
        return u"Storniert"_s;
    return u"Sonstige"_s;
}

// The storno test comes before the status filter, so no filter can bring such an invoice back in.
// An empty filter admits every status.
bool invoiceCounts(const CustomChartSpec& spec, const Invoice& invoice)
{
    if (invoice.type.trimmed().toLower() == u"storno"_s)
        return false;
    return spec.statusFilter.isEmpty() || spec.statusFilter.contains(normalizedInvoiceStatus(invoice.status));
}

double invoiceValue(const CustomChartSpec& spec, const Invoice& invoice)
{
    // Cents become euros, 12345 giving 123.45; for other measures each invoice counts as 1.
    return spec.measure == u"sumEuro"_s ? double(invoice.totalCents) / 100.0 : 1.0;
}

DateTime prescriptionDate(const Prescription& prescription)
{
    return prescription.date.value_or(prescription.createdAt);
}

struct DatedValue {
    DateTime date;
    double value = 1;
};

// One dated value per record that counts, for the month series. No window is applied here, as the
// caller drops dates without a slot. Patients without a creation date have no place on a time axis
// and are left out, whereas the categories and age buckets count them. An unknown source gives an
// empty list.
std::vector<DatedValue> customChartEvents(const CustomChartSpec& spec, const CustomChartInputs& inputs)
{
    std::vector<DatedValue> events;
    if (spec.source == u"appointments"_s) {
        for (const AppointmentWithDetails* entry : *inputs.allAppointments) {
            if (matchesStatusFilter(spec, entry->appointment))
                events.push_back({entry->appointment.start, 1});
        }
    } else if (spec.source == u"prescriptions"_s) {
        for (const Prescription& prescription : *inputs.prescriptions) {
            if (!prescription.isOrphan())
                events.push_back({prescriptionDate(prescription), 1});
        }
    } else if (spec.source == u"invoices"_s) {
        for (const Invoice& invoice : *inputs.invoices) {
            if (invoiceCounts(spec, invoice))
                events.push_back({invoice.createdAt, invoiceValue(spec, invoice)});
        }
    } else if (spec.source == u"patients"_s) {
        for (const Patient& patient : *inputs.patients) {
            if (patient.createdAt)
                events.push_back({*patient.createdAt, 1});
        }
    }
    return events;
}

} // namespace

quint32 statisticsPaletteColor(qint64 index)
{
    // The size is signed so that negative indices work: % keeps the sign in C++, so -1 gives -1,
    // then 9 after adding 10. The second % brings non-negative values back into range: 12 gives 2,
    // then 12, then 2.
    const qint64 size = qint64(kPalette.size());
    return kPalette[std::size_t(((index % size) + size) % size)];
}

// Wraps upwards only, so the index must not be negative; the callers here pass loop counters
// starting at 0. Index 8 becomes 1 and picks palette entry 6.
quint32 customChartColor(int index)
{
    return kPalette[std::size_t(kChartOrder[std::size_t(index % int(kChartOrder.size()))])];
}

std::optional<DateTime> customChartWindowStart(const CustomChartSpec& spec, StatisticsTimeRange operationsTimeRange,
                                               const DateTime& now)
{
    // A span named in the description wins over the time range of the tab.
    if (!spec.monthsBack)
        return operationsRangeStart(operationsTimeRange, now);
    return monthsAgoClamped(now, *spec.monthsBack);
}

// Both filters must pass, and an empty one passes everything. The stored text goes through the
// enum and back, so the filter is compared with the enum's database value instead of the raw text.
bool matchesStatusFilter(const CustomChartSpec& spec, const Appointment& appointment)
{
    if (!spec.statusFilter.isEmpty()
        && !spec.statusFilter.contains(dbValue(appointmentStatusFromValue(appointment.status))))
        return false;
    if (!spec.typeFilter.isEmpty() && !spec.typeFilter.contains(dbValue(appointmentTypeFromValue(appointment.type))))
        return false;
    return true;
}

QString normalizedInvoiceStatus(const QString& status)
{
    const QString normalized = status.trimmed().toLower();
    return normalized == u"canceled"_s ? u"cancelled"_s : normalized;
}

// Tallies one value per label, sorts the entries by a rule that depends on the dimension, then
// turns them into points. A source or dimension without a branch here gives an empty chart.
std::vector<CustomChartPoint> customChartCategories(const CustomChartSpec& spec, const CustomChartInputs& inputs,
                                                    const DateTime& now)
{
    const std::optional<DateTime> windowStart = customChartWindowStart(spec, inputs.operationsTimeRange, now);
    Tally tally;
    if (spec.source == u"patients"_s) {
        for (const Patient& patient : *inputs.patients) {
            // A patient without a creation date counts in every window; just a known date before
            // the start excludes one.
            if (patient.createdAt && !insideWindow(windowStart, *patient.createdAt))
                continue;
            if (spec.dimension == u"gender"_s)
                tally.add(genderLabel(patient.gender), 1);
            else if (spec.dimension == u"insurance"_s)
                tally.add(capitalizedOrUnknown(patient.insuranceType), 1);
            else if (spec.dimension == u"city"_s)
                tally.add(capitalizedOrUnknown(patient.city), 1);
        }
    } else if (spec.source == u"appointments"_s) {
        for (const AppointmentWithDetails* entry : *inputs.allAppointments) {
            const Appointment& appointment = entry->appointment;
            if (!insideWindow(windowStart, appointment.start) || !matchesStatusFilter(spec, appointment))
                continue;
            // Weekday and hour are read in local time: 23:30 UTC on a Monday is already Tuesday,
            // 01:30, in a zone two hours ahead.
            const DateTime start = appointment.start.toLocal();
            if (spec.dimension == u"therapist"_s) {
                const QString name = (entry->therapist.firstName + u' ' + entry->therapist.lastName).trimmed();
                tally.add(name, 1);
                // Stored under the same label as the tally entry, so that the point built below
                // finds this colour before falling back to one by position.
                tally.colors.insert(name, statisticsPaletteColor(entry->therapist.color));
            } else if (spec.dimension == u"status"_s) {
                tally.add(label(appointmentStatusFromValue(appointment.status)), 1);
            } else if (spec.dimension == u"weekday"_s) {
                tally.add(weekdayLabels().at(start.weekday() - 1), 1);
            } else if (spec.dimension == u"hour"_s) {
                // The zero padding is what makes the text sort below follow the clock: "09:00"
                // comes before "10:00", while "9:00" would come after it.
                tally.add(QStringLiteral("%1:00").arg(start.hour(), 2, 10, QLatin1Char('0')), 1);
            } else if (spec.dimension == u"appointmentType"_s) {
                tally.add(label(appointmentTypeFromValue(appointment.type)), 1);
            }
        }
    } else if (spec.source == u"invoices"_s) {
        for (const Invoice& invoice : *inputs.invoices) {
            if (!insideWindow(windowStart, invoice.createdAt) || !invoiceCounts(spec, invoice))
                continue;
            // The dimension is not tested, since status is the one that a description read by
            // fromJson can still have here for invoices; month takes the other path.
            tally.add(invoiceStatusLabel(normalizedInvoiceStatus(invoice.status)), invoiceValue(spec, invoice));
        }
    }

    // Moves the entries alone; tally.colors is still read when the points are built.
    std::vector<std::pair<QString, double>> entries = std::move(tally.entries);
    if (spec.dimension == u"weekday"_s) {
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return weekdayLabels().indexOf(a.first) < weekdayLabels().indexOf(b.first);
        });
    } else if (spec.dimension == u"hour"_s) {
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    }

    std::vector<CustomChartPoint> points;
    double rest = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Twelve entries get a point of their own and the others are summed up: 15 entries give 12
        // points and one "Andere" holding the last three.
        if (i >= 12) {
            rest += entries[i].second;
            continue;
        }
        const QString& name = entries[i].first;
        // The fallback colour follows the position, so an entry with its own colour still uses up
        // its turn in the chart order.
        points.push_back({name, entries[i].second, tally.colors.value(name, customChartColor(int(i)))});
    }
    if (rest > 0)
        points.push_back({u"Andere"_s, rest, customChartOtherColor});
    return points;
}

std::vector<CustomChartPoint> customChartAgeBuckets(const CustomChartSpec& spec, const CustomChartInputs& inputs,
                                                    const DateTime& now)
{
    // The thresholds must ascend, because the first one above the age decides the bucket.
    const std::vector<int> thresholds =
        spec.ageThresholds.empty() ? std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90} : spec.ageThresholds;
    // There is one more label than thresholds: 18 and 65 give "unter 18", "18-64" and "65+".
    QStringList labels{u"unter "_s + QString::number(thresholds.front())};
    for (std::size_t i = 1; i < thresholds.size(); ++i)
        labels << QString::number(thresholds[i - 1]) + u'-' + QString::number(thresholds[i] - 1);
    labels << QString::number(thresholds.back()) + u'+';

    const std::optional<DateTime> windowStart = customChartWindowStart(spec, inputs.operationsTimeRange, now);
    std::vector<double> counts(std::size_t(labels.size()), 0);
    int withoutAge = 0;
    for (const Patient& patient : *inputs.patients) {
        if (patient.createdAt && !insideWindow(windowStart, *patient.createdAt))
            continue;
        if (!patient.birthDate) {
            ++withoutAge;
            continue;
        }
        const int age = calculateAgeInYears(*patient.birthDate, now);
        // Starts at the last, open-ended bucket, which stays when no threshold is above the age.
        // With 18 and 65, age 18 is not below 18 and lands in bucket 1, while 70 stays in bucket
        // 2.
        std::size_t bucket = thresholds.size();
        for (std::size_t i = 0; i < thresholds.size(); ++i) {
            if (age < thresholds[i]) {
                bucket = i;
                break;
            }
        }
        counts[bucket] += 1;
    }

    std::vector<CustomChartPoint> points;
    // Empty buckets stay as points of value 0, so the age axis has no gaps, unlike the categories,
    // where unseen labels are missing.
    for (qsizetype i = 0; i < labels.size(); ++i)
        points.push_back({labels[i], counts[std::size_t(i)], customChartColor(int(i))});
    if (withoutAge > 0)
        points.push_back({kUnknown, double(withoutAge), customChartOtherColor});
    return points;
}

// Fills one slot per calendar month, oldest first, ending with the current month. Months without
// records stay in the series with 0.
std::vector<CustomChartPoint> customChartMonthSeries(const CustomChartSpec& spec, const CustomChartInputs& inputs,
                                                     const DateTime& now)
{
    int months = 12;
    if (spec.monthsBack) {
        months = *spec.monthsBack;
    } else {
        switch (inputs.operationsTimeRange) {
        case StatisticsTimeRange::last30Days: months = 1; break;
        case StatisticsTimeRange::last3Months: months = 3; break;
        case StatisticsTimeRange::last6Months: months = 6; break;
        case StatisticsTimeRange::last12Months:
        // The open range has no natural length, so it is drawn as 12 months too.
        case StatisticsTimeRange::all: months = 12; break;
        }
    }
    const DateTime local = now.toLocal();
    auto slotOf = [&](const DateTime& date) -> std::optional<std::size_t> {
        const DateTime at = date.toLocal();
        // The current month gets the last slot. With now in March 2025 and 12 months, March 2025
        // gives 11 and April 2024 gives -12 + 1 + 11 = 0; March 2024 gives -1 and April 2025 gives
        // 12, both outside.
        const int slot = (at.year() - local.year()) * 12 + at.month() - local.month() + months - 1;
        if (slot < 0 || slot >= months)
            return std::nullopt;
        return std::size_t(slot);
    };

    std::vector<double> slotValues(std::size_t(months), 0);
    if (spec.measure == u"avgAppointments"_s) {
        // Appointments are counted per prescription whatever their own date; the result is then
        // booked in the month of the prescription.
        QHash<qint64, int> appointmentsPerPrescription;
        for (const AppointmentWithDetails* entry : *inputs.activeAppointments) {
            if (entry->appointment.prescriptionId)
                ++appointmentsPerPrescription[*entry->appointment.prescriptionId];
        }
        std::vector<int> prescriptionCounts(std::size_t(months), 0);
        for (const Prescription& prescription : *inputs.prescriptions) {
            if (!prescription.id || prescription.isOrphan())
                continue;
            if (const auto slot = slotOf(prescriptionDate(prescription))) {
                // A prescription without appointments adds 0 here but still counts below, so it
                // lowers the average.
                slotValues[*slot] += appointmentsPerPrescription.value(*prescription.id, 0);
                ++prescriptionCounts[*slot];
            }
        }
        for (std::size_t i = 0; i < slotValues.size(); ++i)
            slotValues[i] = prescriptionCounts[i] > 0 ? slotValues[i] / prescriptionCounts[i] : 0;
    } else {
        for (const DatedValue& event : customChartEvents(spec, inputs)) {
            if (const auto slot = slotOf(event.date))
                slotValues[*slot] += event.value;
        }
    }

    std::vector<CustomChartPoint> points;
    for (int i = 0; i < months; ++i) {
        // The month number can drop to 0 or below, and DateTime::local has to carry it into the
        // year before: 3 - 11 = -8 stands for April of the previous year. The slots and these
        // labels must count alike.
        const DateTime month = DateTime::local(local.year(), local.month() - (months - 1 - i), 1);
        const QString label =
            QStringLiteral("%1/%2").arg(month.month(), 2, 10, QLatin1Char('0')).arg(month.year() % 100);
        points.push_back({label, slotValues[std::size_t(i)], kPalette[0]});
    }
    return points;
}

std::vector<CustomChartPoint> customChartData(const CustomChartSpec& spec, const CustomChartInputs& inputs,
                                              const DateTime& now)
{
    std::vector<CustomChartPoint> points;
    if (spec.dimension == u"month"_s)
        points = customChartMonthSeries(spec, inputs, now);
    else if (spec.dimension == u"age"_s)
        points = customChartAgeBuckets(spec, inputs, now);
    else
        points = customChartCategories(spec, inputs, now);
    // Runs after colours and "Andere" are settled, so the remaining points keep the colours they
    // were given.
    std::erase_if(points, [](const CustomChartPoint& point) { return point.label == kUnknown; });
    return points;
}

std::vector<Patient> selectedPatientsForDirectEmail(const AppointmentRefs& filteredAppointments)
{
    std::vector<Patient> patients;
    QHash<qint64, std::size_t> placeById;
    for (const AppointmentWithDetails* entry : filteredAppointments) {
        const Patient& patient = entry->patient;
        // Blank text counts as no address. Without an id a patient could not be recognised on a
        // second appointment.
        if (!patient.id || patient.deleted || patient.email.value_or(QString()).trimmed().isEmpty())
            continue;
        if (const auto place = placeById.constFind(*patient.id); place != placeById.constEnd()) {
            // A later appointment replaces the patient data but keeps the place in the list.
            patients[*place] = patient;
        } else {
            placeById.insert(*patient.id, patients.size());
            patients.push_back(patient);
        }
    }
    // Sorting has to wait until the loop is done, because placeById holds positions in the
    // unsorted vector.
    std::stable_sort(patients.begin(), patients.end(),
                     [](const Patient& a, const Patient& b) { return a.formattedName() < b.formattedName(); });
    return patients;
}

} // namespace statistics
