#pragma once

// One statutory prescription as it would be billed to its health insurer: the insurer, the billing
// positions with their treatment dates and tariff prices, the patient's co-payment with its mark for the
// billing file, and the issues that still block it (errors) or only warn.

#include <optional>
#include <vector>

#include <QString>

#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "platform/values/date_time.h"

enum class GkvIssueSeverity { error, warning };

struct GkvValidationIssue {
    GkvIssueSeverity severity = GkvIssueSeverity::error;
    QString field;   // a stable key ("insurer_ik", "co_payment", ...)
    QString message; // shown to the user
    bool operator==(const GkvValidationIssue&) const = default;
};

// One position number and treatment of a prescription, with the starts of the appointments it was given in.
struct GkvBillingPosition {
    QString positionNumber; // trimmed, may be empty
    QString description;    // the treatment's name
    std::vector<DateTime> dates; // ascending
    qint64 unitPriceCents = 0;

    qint64 count() const { return qint64(dates.size()); }
    qint64 totalCents() const { return unitPriceCents * count(); }
    bool operator==(const GkvBillingPosition&) const = default;
};

struct GkvBillablePrescription {
    Prescription prescription;
    std::optional<Patient> patient;
    QString insurerName; // never empty
    std::optional<QString> insurerIk;
    std::vector<GkvBillingPosition> positions; // by position number
    std::vector<GkvValidationIssue> issues;
    qint64 coPaymentCents = 0;
    std::optional<int> coPaymentMark; // 0, 1, 2 or 3
    qint64 coPaymentCollectedCents = 0;

    qint64 totalCents() const;
    // No issue of severity error.
    bool isReady() const;
    // The patient's first and last name, else the prescription's, trimmed.
    QString patientName() const;
};
