#pragma once

// The formal checks of a statutory prescription before it may be billed: insurer, doctor numbers,
// diagnosis, dates, the number of treatments and the position numbers.

#include <optional>
#include <vector>

#include <QString>

#include "app/data/billing/gkv/gkv_billable_prescription.h"
#include "platform/values/date_time.h"

struct GkvPrescriptionCheckData {
    bool hasInsurer = false;
    std::optional<QString> doctorBsnr;
    std::optional<QString> doctorLanr;
    std::optional<QString> icd10Code;
    std::optional<QString> indicationKey;
    std::optional<DateTime> prescriptionDate;
    std::optional<qint64> numberOfAppointments;
    bool allPositionsHaveNumber = true;
    std::optional<DateTime> firstTreatmentDate;
};

class GkvPrescriptionValidator {
public:
    // The issues in a fixed order: insurer, BSNR, LANR, diagnosis, date, number of treatments, position
    // numbers (errors), then the late treatment start (a warning when the first treatment day lies more than
    // 28 calendar days after the prescription day).
    static std::vector<GkvValidationIssue> validate(const GkvPrescriptionCheckData& data);
};
