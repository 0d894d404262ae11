#pragma once

// Date rules of statutory prescriptions. The deadline warnings tell the practice, before a prescription
// loses its validity, that the treatment must start, that the validity runs out, that a break of more than
// 14 days threatens, that the weekly frequency is missed, or that an exemption certificate ends at the
// turn of the year. The billing window closes a prescription for billing six months after its last
// relevant date.
//
// Days are calendar dates: adding days moves the date, and differences count dates, so a deadline never
// shifts by a day across a clock change (24-hour steps would end a day early in autumn and count a day
// too few in spring).

#include <optional>
#include <vector>

#include <QString>

#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_form_type.h"
#include "app/data/entities/prescription_with_details.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

enum class GkvDeadlineSeverity {
    warning, // a deadline is near
    expired, // a deadline has passed
};

struct GkvDeadlineWarning {
    GkvDeadlineSeverity severity = GkvDeadlineSeverity::warning;
    QString title;
    QString message;
    bool operator==(const GkvDeadlineWarning&) const = default;
};

struct GkvDeadlineInputs {
    // The starts of all the prescription's appointments, in any order.
    std::vector<DateTime> appointmentDates;
    // The patient's `co_payment_exempt_until`.
    std::optional<DateTime> coPaymentExemptUntil;
    // The practice's statutory billing switch (`gkv_enabled`; absent counts as on).
    bool gkvEnabled = true;
    DateTime now;
};

// The warnings in this order: treatment start, validity, interruption, frequency (above before below),
// exemption at the turn of the year. None for a practice without statutory billing, a placeholder
// prescription, a form type that is not statutory (or unreadable), and a prescription without issue date
// and date.
std::vector<GkvDeadlineWarning> deadlineWarningsFor(const Prescription& prescription, const GkvDeadlineInputs& inputs);

// Statutory, blanko, dentist and discharge management forms.
bool isGkvFormType(PrescriptionFormType formType);
// "T", "K" or "F", trimmed and in any case.
bool hasInterruptionMark(const std::optional<QString>& mark);

// The latest start among the appointments that were not cancelled; without such, the later of the
// prescription's date and creation (the creation when there is no date).
DateTime latestBillingRelevantDate(const PrescriptionWithDetails& details);
// Closed explicitly (`billing_closed_at`), or the latest relevant date lies before the day six calendar
// months before `now`.
bool isPrescriptionBillingClosed(const PrescriptionWithDetails& details, const DateTime& now);
bool isPrescriptionBillingClosed(const PrescriptionWithDetails& details, const Clock& clock = Clock::system());
