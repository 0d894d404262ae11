/*
 * Filters catalogue treatments and looks up prescribed units; the filters return new lists in the
 * order of the input.
 */
#include "app/data/billing/treatment_kinds.h"

using namespace Qt::StringLiterals;

QList<Treatment> treatmentsForTherapyType(const QList<Treatment>& treatments, AppointmentType kind)
{
    const bool sport = kind == AppointmentType::sporttherapie;
    QList<Treatment> matching;
    for (const Treatment& treatment : treatments) {
        // Comparing the two booleans covers both directions: sport treatments pass for sport
        // therapy, the others for every other kind.
        if ((treatment.therapyType.value() == u"sporttherapie"_s) == sport)
            matching << treatment;
    }
    return matching;
}

QList<Treatment> selectableTreatments(const QList<Treatment>& treatments)
{
    QList<Treatment> selectable;
    for (const Treatment& treatment : treatments) {
        if (!treatment.initialConsultation)
            selectable << treatment;
    }
    return selectable;
}

qint64 prescribedTreatmentCount(const Treatment& treatment, const std::map<qint64, qint64>& counts)
{
    if (treatment.initialConsultation || !treatment.id)
        return 1;
    const auto found = counts.find(*treatment.id);
    // Only a missing entry becomes 1; a stored count is returned as it is, even 0.
    return found == counts.end() ? 1 : found->second;
}
