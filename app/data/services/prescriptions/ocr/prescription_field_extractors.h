#pragma once

// The parser's extractors for what a form says about insurance and treatment: the insurer, the statutory
// fields (ICD-10 codes, indication key, practice-site and doctor numbers, insured person's number, weekly
// frequency, urgency), the diagnosis, the prescribed treatments with their counts, the number of units
// and a case number.

#include <optional>

#include <QList>
#include <QString>
#include <QVariantMap>

#include "app/data/services/prescriptions/ocr/ocr_document.h"

namespace prescription_ocr {

struct ScannedTreatment {
    QString name; // a standard short name ("KG", "MLD-45")
    int count = 0; // 1…100
    bool operator==(const ScannedTreatment&) const = default;
};

struct WeeklyFrequency {
    int min = 0;
    int max = 0;
    bool operator==(const WeeklyFrequency&) const = default;
};

std::optional<QString> extractInsuranceCompany(const OcrDocument& document);
// In the order first found, each short name once with its largest count.
QList<ScannedTreatment> extractTreatments(const OcrDocument& document);
std::optional<int> extractAppointmentCount(const OcrDocument& document);
std::optional<QString> extractDiagnosis(const OcrDocument& document);
// Writes "icd10_code", "indication_key", "doctor_bsnr", "doctor_lanr", "insurance_number",
// "frequency_per_week_min"/"frequency_per_week_max" and "urgent", each when found.
void extractStatutoryFields(const OcrDocument& document, QVariantMap& data);
std::optional<QString> extractCaseNumber(const OcrDocument& document);

std::optional<WeeklyFrequency> extractFrequency(const OcrDocument& document);
// The first run of up to four white-space-separated tokens (look-alike letters read as digits) that makes
// exactly `length` digits and nothing else.
std::optional<QString> findDigitGroup(const QString& value, int length);
// The standard short name of a treatment description: trailing numbers and diagnosis or doctor words cut
// off, then the longest run of leading words that names a treatment.
std::optional<QString> matchTreatmentName(const QString& description);

} // namespace prescription_ocr
