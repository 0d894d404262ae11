/*
 * Orders patient rows under two sets of rules. Small three-way comparers return -1, 0 or 1,
 * negative meaning "comes first", and both sort functions build on them. One sorts pairs of
 * lower-cased name and row index, then moves the rows out in that order; the other sorts the rows
 * themselves. Both take the list by value and return it, so the order changes only in the result.
 */
#include "app/ui/office/screens/patients/patient_sorting.h"

#include <algorithm>

namespace {

// QString::compare promises only the sign of its result, so it is cut to -1, 0 or 1: 7 gives 1 - 0
// = 1, -3 gives 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

int compareTexts(const QString& a, const QString& b)
{
    return sign(QString::compare(a, b, Qt::CaseSensitive));
}

// Both missing 0, only a missing 1, only b missing -1: missing sorts last before any direction is applied.
int compareNullableDates(const std::optional<DateTime>& a, const std::optional<DateTime>& b)
{
    if (!a && !b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    // Compared, not subtracted: the int result could not hold a microsecond difference, as one
    // hour is already 3,600,000,000.
    return a->microsecondsSinceEpoch() < b->microsecondsSinceEpoch()
               ? -1
               : (a->microsecondsSinceEpoch() > b->microsecondsSinceEpoch() ? 1 : 0);
}

std::optional<DateTime> nextStart(const PatientWithDetails& entry)
{
    if (!entry.nextAppointment)
        return std::nullopt;
    return entry.nextAppointment->start;
}

QString therapistName(const PatientWithDetails& entry)
{
    return entry.therapist ? entry.therapist->formattedName() : QString();
}

} // namespace

std::vector<PatientWithDetails> sortedPatientList(std::vector<PatientWithDetails> patients,
                                                  const std::optional<QString>& column, bool ascending,
                                                  const QSet<qint64>& pending)
{
    if (!column) {
        if (pending.isEmpty())
            return patients;
        // With ids 1, 2, 3, 4 and 3 pending the result is 3, 1, 2, 4. A patient without id counts
        // as not pending.
        std::stable_partition(patients.begin(), patients.end(), [&pending](const PatientWithDetails& entry) {
            return entry.patient.id && pending.contains(*entry.patient.id);
        });
        return patients;
    }
    const int direction = ascending ? 1 : -1;
    // Lower-cased display names once per entry, not once per comparison.
    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(patients.size());
    for (std::size_t i = 0; i < patients.size(); ++i)
        keys.emplace_back(patients[i].patient.formattedName().toLower(), i);
    const QString& col = *column;
    // Looks the rows up by index, so `patients` must stay unchanged until the sort has finished.
    auto compare = [&](const std::pair<QString, std::size_t>& ka, const std::pair<QString, std::size_t>& kb) {
        const PatientWithDetails& a = patients[ka.second];
        const PatientWithDetails& b = patients[kb.second];
        int result = 0;
        if (col == PatientSortColumn::name)
            result = compareTexts(ka.first, kb.first) * direction;
        else if (col == PatientSortColumn::birthDate) {
            result = compareNullableDates(a.patient.birthDate, b.patient.birthDate);
            // Only two real dates are turned. Descending, earlier against later goes from -1 to 1,
            // while missing against present stays 1 and so stays last.
            if (a.patient.birthDate && b.patient.birthDate)
                result *= direction;
        } else if (col == PatientSortColumn::nextAppointment) {
            const std::optional<DateTime> sa = nextStart(a);
            const std::optional<DateTime> sb = nextStart(b);
            result = compareNullableDates(sa, sb);
            if (sa && sb)
                result *= direction;
        } else if (col == PatientSortColumn::therapist)
            result = compareTexts(therapistName(a), therapistName(b)) * direction;
        // The name tie-break follows the direction too. An unknown column key leaves 0 and lands
        // here, which sorts by name.
        if (result == 0)
            result = compareTexts(ka.first, kb.first) * direction;
        // Ids ignore the direction: 7 against 3 gives 1 - 0 = 1, so 3 comes first. A missing id
        // counts as 0. std::sort keeps no order among equal rows, hence this last step.
        if (result == 0)
            result = sign(int(a.patient.id.value_or(0) > b.patient.id.value_or(0))
                          - int(a.patient.id.value_or(0) < b.patient.id.value_or(0)));
        return result < 0;
    };
    std::sort(keys.begin(), keys.end(), compare);
    std::vector<PatientWithDetails> sorted;
    sorted.reserve(patients.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(patients[key.second]));
    return sorted;
}

std::vector<PatientWithDetails> sortedSelectionList(std::vector<PatientWithDetails> patients,
                                                    const std::optional<QString>& column, bool ascending)
{
    if (!column)
        return patients;
    const QString& col = *column;
    auto compare = [&](const PatientWithDetails& a, const PatientWithDetails& b) {
        int result = 0;
        if (col == PatientSortColumn::name)
            result = compareTexts(a.patient.formattedName(), b.patient.formattedName());
        else if (col == PatientSortColumn::birthDate)
            result = compareNullableDates(a.patient.birthDate, b.patient.birthDate);
        else if (col == PatientSortColumn::nextAppointment)
            result = compareNullableDates(nextStart(a), nextStart(b));
        else if (col == PatientSortColumn::therapist)
            result = compareTexts(therapistName(a), therapistName(b));
        // Negating 0 gives 0, so equal rows are "not less" both ways and the stable sort leaves
        // them in place. An unknown column key therefore changes nothing.
        return (ascending ? result : -result) < 0;
    };
    std::stable_sort(patients.begin(), patients.end(), compare);
    return patients;
}
