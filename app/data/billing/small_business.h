#pragma once

// The small-business rule of turnover tax (§ 19 UStG): the practice's yearly revenue must stay under a
// limit. What counts is the revenue of appointments booked without a medical prescription (those on a
// placeholder prescription of type "orphan"): with what was invoiced for them, or else with the price list.

#include <optional>
#include <vector>

#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/treatment.h"

struct SmallBusinessUsage {
    static constexpr qint64 kLimitCents = 2'500'000;        // 25 000,00 €
    static constexpr qint64 kWarningMarginCents = 50'000;   // 500,00 €

    qint64 revenueCents = 0;
    int year = 0;

    // Negative once the limit is passed.
    qint64 remainingCents() const { return kLimitCents - revenueCents; }
    // At most the margin left; exactly at the limit this holds and exceeded does not.
    bool warning() const { return remainingCents() <= kWarningMarginCents; }
    bool exceeded() const { return revenueCents > kLimitCents; }
    bool operator==(const SmallBusinessUsage&) const = default;
};

// The price of one treatment for a patient of the insurance type (stored text): the accident-insurance
// price for a professional association, the self-pay price for a self-payer, when the treatment has one;
// else `price_cents`.
qint64 treatmentUnitPriceCents(const Treatment& treatment, const std::optional<QString>& insuranceType);
// The sum of the appointment's treatment prices for the insurance type, or the patient's when none is
// given; 0 without treatments.
qint64 estimatedAppointmentRevenueCents(const AppointmentWithDetails& appointment,
                                        const std::optional<QString>& insuranceType);

// The counted revenue of `year`: appointments on placeholder prescriptions (not deleted, no blocker, started
// in that local year) with the sum of their items on invoices that count ("issued" or "paid", no storno,
// not deleted), also when that sum is 0; without such items, those that took place with their price list
// sum, for the placeholder prescription's insured type or else the patient's.
SmallBusinessUsage smallBusinessUsageForYear(const std::vector<AppointmentWithDetails>& appointments,
                                             const std::vector<InvoiceItem>& invoiceItems,
                                             const std::vector<Invoice>& invoices,
                                             const std::vector<Prescription>& prescriptions, int year);

// The warning the appointment planning shows before booking `additionalCents` more without a prescription;
// none while more than the margin would be left.
std::optional<QString> smallBusinessWarningMessage(qint64 additionalCents, const SmallBusinessUsage& usage);
