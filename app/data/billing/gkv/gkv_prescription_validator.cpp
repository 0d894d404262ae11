/*
 * Checks the collected data of one prescription and returns the problems as a list, each with a
 * severity, a field key and a German message. No finding ends the run, so one call reports all the
 * gaps together. Missing data gives errors, a late treatment start only a warning, and an empty
 * list means that no check objected.
 */
#include "app/data/billing/gkv/gkv_prescription_validator.h"

using namespace Qt::StringLiterals;

namespace {

// Absent, empty and whitespace-only texts count alike as missing. The form of a number is not
// checked.
bool isBlank(const std::optional<QString>& value)
{
    return !value || value->trimmed().isEmpty();
}

GkvValidationIssue validationError(const QString& field, const QString& message)
{
    return GkvValidationIssue{GkvIssueSeverity::error, field, message};
}

} // namespace

std::vector<GkvValidationIssue> GkvPrescriptionValidator::validate(const GkvPrescriptionCheckData& data)
{
    std::vector<GkvValidationIssue> issues;
    issues.reserve(4); // callers add theirs behind
    if (!data.hasInsurer)
        issues.push_back(validationError(u"insurer"_s, u"Kein Kostenträger (Krankenkasse mit IK) verknüpft."_s));
    if (isBlank(data.doctorBsnr))
        issues.push_back(validationError(u"doctor_bsnr"_s, u"Betriebsstättennummer (BSNR) des Arztes fehlt."_s));
    if (isBlank(data.doctorLanr))
        issues.push_back(validationError(u"doctor_lanr"_s, u"Arztnummer (LANR) fehlt."_s));
    // One of the two is enough; the error comes only when both are blank.
    if (isBlank(data.icd10Code) && isBlank(data.indicationKey))
        issues.push_back(validationError(u"diagnosis"_s, u"ICD-10-Code oder Indikationsschlüssel (Diagnosegruppe) fehlt."_s));
    // Without this date the late-start check below is passed over, so the gap is reported once.
    if (!data.prescriptionDate)
        issues.push_back(validationError(u"date"_s, u"Verordnungsdatum fehlt."_s));
    // The first test guards the dereference. A count of 0 or below is reported like an absent one.
    if (!data.numberOfAppointments || *data.numberOfAppointments <= 0)
        issues.push_back(validationError(u"number_of_appointments"_s, u"Anzahl der Behandlungen fehlt."_s));
    if (!data.allPositionsHaveNumber)
        issues.push_back(validationError(u"position_number"_s,
                                         u"Mindestens einer Heilmittelposition fehlt die Positionsnummer."_s));
    // Calendar days of the dates as they stand, so that the time of day does not count.
    if (data.prescriptionDate && data.firstTreatmentDate
        && data.prescriptionDate->toQDate().daysTo(data.firstTreatmentDate->toQDate()) > 28)
        issues.push_back(GkvValidationIssue{GkvIssueSeverity::warning, u"treatment_start"_s,
                                            u"Behandlungsbeginn liegt mehr als 28 Tage nach dem Verordnungsdatum."_s});
    return issues;
}
