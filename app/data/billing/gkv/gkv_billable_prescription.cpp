/*
 * Derives the total, the readiness and the display name from the stored fields on each call,
 * without caching.
 */
#include "app/data/billing/gkv/gkv_billable_prescription.h"

#include <algorithm>

using namespace Qt::StringLiterals;

qint64 GkvBillablePrescription::totalCents() const
{
    qint64 total = 0;
    for (const GkvBillingPosition& position : positions)
        total += position.totalCents();
    return total;
}

// A prescription without issues is ready, as none_of is true for an empty range.
bool GkvBillablePrescription::isReady() const
{
    return std::none_of(issues.begin(), issues.end(),
                        [](const GkvValidationIssue& issue) { return issue.severity == GkvIssueSeverity::error; });
}

// A linked patient decides alone, even with blank names.
QString GkvBillablePrescription::patientName() const
{
    if (patient)
        return (patient->firstName + u' ' + patient->lastName).trimmed();
    return (prescription.firstName.value_or(QString()) + u' ' + prescription.lastName.value_or(QString())).trimmed();
}
