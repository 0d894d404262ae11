/*
 * Maps absence reasons to their German texts and back. Every label returned here reads back as the
 * same reason, so a new reason needs a branch in both functions.
 */
#include "app/data/entities/absence_reason.h"

AbsenceReason absenceReasonFromStored(const std::optional<QString>& stored)
{
    if (!stored)
        return AbsenceReason::other;
    // The comparison texts below have to stay in lower case, since they meet an already lowered
    // text: " KRANKHEIT " arrives as "krankheit" and gives sickness.
    const QString text = stored->trimmed().toLower();
    if (text == u"urlaub")
        return AbsenceReason::vacation;
    if (text == u"krankheit")
        return AbsenceReason::sickness;
    if (text == u"fortbildung bezahlt")
        return AbsenceReason::trainingPaid;
    if (text == u"fortbildung unbezahlt")
        return AbsenceReason::trainingUnpaid;
    // "Sonstiges", "Kein Grund angegeben" and anything unknown.
    return AbsenceReason::other;
}

QString absenceReasonLabel(AbsenceReason reason)
{
    switch (reason) {
    case AbsenceReason::vacation:
        return QStringLiteral("Urlaub");
    case AbsenceReason::sickness:
        return QStringLiteral("Krankheit");
    case AbsenceReason::trainingPaid:
        return QStringLiteral("Fortbildung bezahlt");
    case AbsenceReason::trainingUnpaid:
        return QStringLiteral("Fortbildung unbezahlt");
    case AbsenceReason::other:
        break;
    }
    return QStringLiteral("Sonstiges");
}
