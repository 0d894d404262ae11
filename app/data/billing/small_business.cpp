/*
 * Estimates what appointments bring in and sums the yearly revenue that counts towards the
 * small-business limit. The yearly sum first gathers the placeholder prescriptions, then the
 * invoices that count, then the billed amount per appointment, and only then walks the
 * appointments against these lookups. The warning text works on the finished sum and reads no
 * records.
 */
#include "app/data/billing/small_business.h"

#include <map>
#include <set>

#include "app/data/billing/price_list.h"
#include "app/data/entities/insurance_type.h"

using namespace Qt::StringLiterals;

namespace {

// Missing text becomes an empty string, so it matches none of the stored words compared below.
QString normalised(const std::optional<QString>& text)
{
    return text ? text->trimmed().toLower() : QString();
}

} // namespace

qint64 treatmentUnitPriceCents(const Treatment& treatment, const std::optional<QString>& insuranceType)
{
    const std::optional<InsuranceType> type = insuranceTypeFromDbValue(insuranceType);
    // Only the presence of the special price is tested, so a stored price of 0 is used and does
    // not fall back to the general one.
    if (type == InsuranceType::professionalAssociation && treatment.bgPriceCents)
        return *treatment.bgPriceCents;
    if (type == InsuranceType::selfPayer && treatment.selfPayPriceCents)
        return *treatment.selfPayPriceCents;
    return treatment.priceCents;
}

qint64 estimatedAppointmentRevenueCents(const AppointmentWithDetails& appointment,
                                        const std::optional<QString>& insuranceType)
{
    const std::optional<QString> type = insuranceType ? insuranceType : appointment.patient.insuranceType;
    qint64 sum = 0;
    for (const Treatment& treatment : appointment.treatments)
        sum += treatmentUnitPriceCents(treatment, type);
    return sum;
}

SmallBusinessUsage smallBusinessUsageForYear(const std::vector<AppointmentWithDetails>& appointments,
                                             const std::vector<InvoiceItem>& invoiceItems,
                                             const std::vector<Invoice>& invoices,
                                             const std::vector<Prescription>& prescriptions, int year)
{
    // The pointers refer into the caller's vector, which outlives this call. For a repeated id,
    // emplace keeps the first prescription.
    std::map<qint64, const Prescription*> placeholders;
    for (const Prescription& prescription : prescriptions) {
        if (!prescription.deleted && prescription.id && normalised(prescription.type) == u"orphan")
            placeholders.emplace(*prescription.id, &prescription);
    }
    std::set<qint64> countedInvoices;
    for (const Invoice& invoice : invoices) {
        const QString status = normalised(invoice.status);
        if (!invoice.deleted && invoice.id && normalised(invoice.type) != u"storno"
            && (status == u"issued" || status == u"paid"))
            countedInvoices.insert(*invoice.id);
    }
    std::map<qint64, qint64> billedPerAppointment;
    for (const InvoiceItem& item : invoiceItems) {
        // Several items of one appointment add up, also across invoices. An entry exists as soon
        // as one item counts, even if the sum is 0, and the loop below relies on that difference.
        if (!item.deleted && item.appointmentId && countedInvoices.contains(item.invoiceId))
            billedPerAppointment[*item.appointmentId] += item.totalCents;
    }

    qint64 revenue = 0;
    for (const AppointmentWithDetails& details : appointments) {
        const Appointment& appointment = details.appointment;
        // The year is taken in local time, so an appointment shortly after midnight on 1 January
        // belongs to the new year even where UTC still shows the old one.
        if (appointment.deleted || appointment.blocker || appointment.start.toLocal().year() != year
            || !appointment.prescriptionId)
            continue;
        const auto placeholder = placeholders.find(*appointment.prescriptionId);
        if (placeholder == placeholders.end())
            continue;
        if (appointment.id) {
            // Billed amounts are looked up before the status is checked, so an invoiced
            // appointment counts even if it did not take place, for example with a cancellation
            // fee.
            if (const auto billed = billedPerAppointment.find(*appointment.id); billed != billedPerAppointment.end()) {
                revenue += billed->second;
                continue;
            }
        }
        if (didNotTakePlace(appointment.appointmentStatus()))
            continue;
        revenue += estimatedAppointmentRevenueCents(details, placeholder->second->insuredType);
    }
    return SmallBusinessUsage{revenue, year};
}

std::optional<QString> smallBusinessWarningMessage(qint64 additionalCents, const SmallBusinessUsage& usage)
{
    const qint64 projected = usage.revenueCents + additionalCents;
    const qint64 remaining = SmallBusinessUsage::kLimitCents - projected;
    // With 2 440 000 cents used and 20 000 to add, 2 460 000 are projected and 40 000 remain. That
    // is within the margin of 50 000, so a warning follows. Exactly 50 000 left warns too.
    if (remaining > SmallBusinessUsage::kWarningMarginCents)
        return std::nullopt;
    const QString reached = u"Kleinunternehmergrenze: Mit diesen Terminen ohne Rezept sind "_s + formatPriceListCents(projected);
    // Exactly 0 left is not yet over the limit and gets the second text, with "0,00 €" remaining.
    if (remaining < 0)
        return reached + u" erreicht — die "_s + formatPriceListCents(SmallBusinessUsage::kLimitCents)
               + u"-Grenze (§ 19 UStG) ist überschritten."_s;
    return reached + u" von "_s + formatPriceListCents(SmallBusinessUsage::kLimitCents) + u" erreicht — nur noch "_s
           + formatPriceListCents(remaining) + u" bis zur Grenze (§ 19 UStG)."_s;
}
