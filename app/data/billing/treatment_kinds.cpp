#include "app/data/billing/treatment_kinds.h"

using namespace Qt::StringLiterals;

QList<Treatment> treatmentsForTherapyType(const QList<Treatment>& treatments, AppointmentType kind)
{
    const bool sport = kind == AppointmentType::sporttherapie;
    QList<Treatment> matching;
    for (const Treatment& treatment : treatments) {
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
