/*
 * Derives a prescription's status, and the lists of open and active prescriptions, from the data
 * and the moment passed in. The internal helpers build on each other: the open list is filtered
 * and sorted, the active list takes the first entry per therapy type from it, and the status asks
 * the active list whether the prescription is the current one. They work on pointers into the
 * caller's vector, and the public find functions copy the results before returning them. Nothing
 * is kept between calls.
 */
#include "app/data/services/prescriptions/prescription_status.h"

#include <algorithm>

#include "app/data/billing/gkv/gkv_deadlines.h"
#include "app/data/billing/invoice_status_utils.h"
#include "app/utils/date_helpers.h"

using namespace Qt::StringLiterals;

namespace {

using Pointers = std::vector<const PrescriptionWithDetails*>;

// True for an empty list, so a caller that needs at least one appointment has to check for that
// itself.
bool allEndedBefore(const std::vector<Appointment>& appointments, const DateTime& now)
{
    return std::all_of(appointments.begin(), appointments.end(),
                       [&](const Appointment& appointment) { return appointment.end.isBefore(now); });
}

// One invoice that counts as billed is enough, whatever its exact status; invoiceStatus below
// additionally tells paid from issued.
bool hasBilledInvoice(const std::vector<Invoice>& invoices, qint64 prescriptionId)
{
    return std::any_of(invoices.begin(), invoices.end(), [&](const Invoice& invoice) {
        return invoice.prescriptionId == prescriptionId && invoiceCountsAsBilled(invoice);
    });
}

// Falls back to the creation time so that prescriptions without a date still get a place: one
// created on 5 March sorts between those dated 1 March and 10 March.
DateTime sortKeyOf(const Prescription& prescription)
{
    return prescription.date.value_or(prescription.createdAt);
}

// The result points into `prescriptions`, so it is valid only while that vector lives and is not
// changed.
Pointers openPrescriptions(const std::vector<Invoice>& invoices,
                           const std::vector<PrescriptionWithDetails>& prescriptions, const DateTime& now)
{
    Pointers open;
    for (const PrescriptionWithDetails& details : prescriptions) {
        const Prescription& prescription = details.prescription;
        // One marked billable by hand leaves the open list even if appointments are still
        // unplanned, and so can no longer become the active one.
        if (prescription.deleted || prescription.isOrphan() || prescription.manuallyBillable)
            continue;
        if (isPrescriptionBillingClosed(details, now) || isFullyPlanned(details))
            continue;
        // Without an id no invoice can be matched to the prescription, so it stays open.
        if (prescription.id && hasBilledInvoice(invoices, *prescription.id))
            continue;
        open.push_back(&details);
    }
    // The sort has to be stable: with equal dates the earlier list entry stays first, and that
    // decides which prescription of a type is active.
    std::stable_sort(open.begin(), open.end(), [](const PrescriptionWithDetails* a, const PrescriptionWithDetails* b) {
        return sortKeyOf(a->prescription).isBefore(sortKeyOf(b->prescription));
    });
    return open;
}

// Relies on the oldest-first order of the open list: the first entry of a type wins and later ones
// are skipped. With open prescriptions of types A (1 January), B (5 January) and A (9 January),
// the first two are returned.
Pointers activePrescriptions(const std::vector<Invoice>& invoices,
                             const std::vector<PrescriptionWithDetails>& prescriptions, const DateTime& now)
{
    Pointers active;
    std::vector<AppointmentType> seen;
    for (const PrescriptionWithDetails* details : openPrescriptions(invoices, prescriptions, now)) {
        // Compares the converted type and not the stored text, so values that convert to the same
        // type share one active prescription.
        const AppointmentType type = appointmentTypeFromValue(details->prescription.therapyType);
        if (std::find(seen.begin(), seen.end(), type) != seen.end())
            continue;
        seen.push_back(type);
        active.push_back(details);
    }
    return active;
}

// Without a type the first active entry matches, which is the oldest open prescription of them
// all. The pointer leads into `prescriptions`; null means that nothing open fits.
const PrescriptionWithDetails* activePrescription(const std::vector<Invoice>& invoices,
                                                  const std::vector<PrescriptionWithDetails>& prescriptions,
                                                  const DateTime& now, std::optional<AppointmentType> therapyType)
{
    const Pointers active = activePrescriptions(invoices, prescriptions, now);
    for (const PrescriptionWithDetails* details : active) {
        if (!therapyType || appointmentTypeFromValue(details->prescription.therapyType) == *therapyType)
            return details;
    }
    return nullptr;
}

// Detaches the result from the caller's vector, so that the public functions hand out values
// without a lifetime condition.
std::vector<PrescriptionWithDetails> copies(const Pointers& pointers)
{
    std::vector<PrescriptionWithDetails> result;
    result.reserve(pointers.size());
    for (const PrescriptionWithDetails* details : pointers)
        result.push_back(*details);
    return result;
}

// Collects the flags over all invoices of the prescription first and ranks them afterwards, so the
// result does not depend on the order of the list.
std::optional<PrescriptionStatus> invoiceStatus(const std::vector<Invoice>& invoices, qint64 prescriptionId,
                                                const DateTime& now)
{
    // Twelve months back from now in local time. With now on 10 March 2025, an issued invoice
    // created on 1 March 2024 is old and one created on 1 April 2024 is recent.
    const DateTime cutoff = monthsAgoClamped(now.toLocal(), 12);
    bool paid = false;
    bool recentIssue = false;
    bool oldIssue = false;
    for (const Invoice& invoice : invoices) {
        if (invoice.prescriptionId != prescriptionId || !invoiceCountsAsBilled(invoice))
            continue;
        // Trimmed and lower-cased, so that " Paid " is recognised like "paid".
        const QString status = invoice.status.trimmed().toLower();
        if (status == u"paid")
            paid = true;
        else if (status == u"issued")
            (invoice.createdAt.isBefore(cutoff) ? oldIssue : recentIssue) = true;
    }
    // One paid invoice settles the prescription even if another is still issued; likewise a recent
    // issued one outranks an old one.
    if (paid)
        return PrescriptionStatus::settled;
    if (recentIssue)
        return PrescriptionStatus::awaitingPayment;
    if (oldIssue)
        return PrescriptionStatus::closed;
    // Also reached when a billed invoice is neither paid nor issued; the caller then goes on with
    // its other rules.
    return std::nullopt;
}

} // namespace

QString label(PrescriptionStatus status)
{
    switch (status) {
    case PrescriptionStatus::current:
        return u"Aktiv"_s;
    case PrescriptionStatus::openAppointments:
        return u"Offene Termine"_s;
    case PrescriptionStatus::future:
        return u"Zukünftig"_s;
    case PrescriptionStatus::billable:
        return u"Abrechenbar"_s;
    case PrescriptionStatus::awaitingPayment:
        return u"Warten auf Geldeingang"_s;
    case PrescriptionStatus::settled:
        return u"Abgerechnet"_s;
    case PrescriptionStatus::closed:
        return u"Abgeschlossen"_s;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new status is not handled.
    return {};
}

// A status added later gets green unless it is named here.
QColor badgeColor(PrescriptionStatus status)
{
    return status == PrescriptionStatus::billable || status == PrescriptionStatus::awaitingPayment
               ? kPrescriptionStatusTeal
               : kPrescriptionStatusGreen;
}

// The flag changes the text of `current` alone; the other statuses ignore it.
QString badgeTooltip(PrescriptionStatus status, bool hasUnplannedAppointments)
{
    switch (status) {
    case PrescriptionStatus::current:
        return hasUnplannedAppointments
                   ? u"Das aktuelle Rezept des Patienten für diesen Rezepttyp — neue Termine werden diesem Rezept zugeordnet."_s
                   : u"Das aktuelle Rezept des Patienten für diesen Rezepttyp."_s;
    case PrescriptionStatus::openAppointments:
        return u"Alle Termine sind verplant, einige liegen aber noch in der Zukunft — das Rezept ist deshalb nicht mehr aktiv."_s;
    case PrescriptionStatus::future:
        return u"Noch nicht aktiv — zuerst wird ein älteres Rezept desselben Typs fertig verplant. Danach rückt dieses Rezept nach."_s;
    case PrescriptionStatus::billable:
        return u"Alle Termine sind abgeschlossen — das Rezept kann abgerechnet werden."_s;
    case PrescriptionStatus::awaitingPayment:
        return u"Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet."_s;
    case PrescriptionStatus::settled:
        return u"Die Rechnung zu diesem Rezept wurde bezahlt."_s;
    case PrescriptionStatus::closed:
        return u"Die Rechnung ist älter als ein Jahr — es wird nicht mehr auf den Zahlungseingang gewartet."_s;
    }
    return {};
}

// Past appointments count as well as coming ones. With 6 wanted and 7 entered, one of them
// cancelled, 6 are planned and the prescription is full. Without a positive wanted number it is
// never full, however many appointments it has.
bool isFullyPlanned(const PrescriptionWithDetails& prescription)
{
    const qint64 wanted = prescription.prescription.numberOfAppointments.value_or(0);
    if (wanted <= 0)
        return false;
    const auto planned = std::count_if(prescription.appointments.begin(), prescription.appointments.end(),
                                       [](const Appointment& appointment) { return !appointment.wasCanceled(); });
    return planned >= wanted;
}

// The order of the checks is the rule: each one returns, so an invoice outranks billable, and
// billable outranks the place among the other prescriptions.
std::optional<PrescriptionStatus> resolvePrescriptionStatus(const std::vector<PrescriptionWithDetails>& prescriptions,
                                                            const std::vector<Invoice>& invoices,
                                                            const PrescriptionWithDetails& details, const DateTime& now)
{
    const Prescription& prescription = details.prescription;
    // An unsaved prescription has no id that an invoice could refer to.
    if (prescription.id) {
        if (const auto billed = invoiceStatus(invoices, *prescription.id, now))
            return billed;
    }

    const bool fullyPlanned = isFullyPlanned(details);
    if (!isPrescriptionBillingClosed(details, now)) {
        const std::vector<Appointment> planned = details.activeAppointments();
        // The check for an empty list is needed because allEndedBefore is true for one; otherwise
        // a prescription without any active appointment could become billable.
        const bool allOver = fullyPlanned && !planned.empty() && allEndedBefore(planned, now);
        // The mark set by hand replaces the appointment conditions, but not the one that billing
        // is still open.
        if (allOver || prescription.manuallyBillable)
            return PrescriptionStatus::billable;
    }

    // Comes after the invoice and billable checks, so an orphan can still get those statuses; only
    // the ones that compare it with other prescriptions are withheld.
    if (prescription.isOrphan())
        return std::nullopt;

    // Searched with the same rules as the open list, so a prescription that was filtered out there
    // cannot become current.
    const PrescriptionWithDetails* active =
        activePrescription(invoices, prescriptions, now, appointmentTypeFromValue(prescription.therapyType));
    // Compared by id because `details` may be a different object than the list entry. The check
    // that the active one has an id matters: two empty optionals compare equal, and two unsaved
    // prescriptions would pass as the same.
    if (active && active->prescription.id && active->prescription.id == prescription.id)
        return PrescriptionStatus::current;

    // With two open prescriptions of one type, dated 1 January and 1 February, the first is
    // current and the second, not yet full, is future.
    return fullyPlanned ? PrescriptionStatus::openAppointments : PrescriptionStatus::future;
}

// Reads the clock once, so that all rules of one evaluation see the same moment.
std::optional<PrescriptionStatus> resolvePrescriptionStatus(const std::vector<PrescriptionWithDetails>& prescriptions,
                                                            const std::vector<Invoice>& invoices,
                                                            const PrescriptionWithDetails& prescription,
                                                            const Clock& clock)
{
    return resolvePrescriptionStatus(prescriptions, invoices, prescription, DateTime::now(clock));
}

// Same selection that the active prescriptions are taken from, returned as copies.
std::vector<PrescriptionWithDetails> findOpenPrescriptions(const std::vector<Invoice>& invoices,
                                                           const std::vector<PrescriptionWithDetails>& prescriptions,
                                                           const DateTime& now)
{
    return copies(openPrescriptions(invoices, prescriptions, now));
}

std::vector<PrescriptionWithDetails> findOpenPrescriptions(const std::vector<Invoice>& invoices,
                                                           const std::vector<PrescriptionWithDetails>& prescriptions,
                                                           const Clock& clock)
{
    return findOpenPrescriptions(invoices, prescriptions, DateTime::now(clock));
}

std::vector<PrescriptionWithDetails> findActivePrescriptions(const std::vector<Invoice>& invoices,
                                                             const std::vector<PrescriptionWithDetails>& prescriptions,
                                                             const DateTime& now)
{
    return copies(activePrescriptions(invoices, prescriptions, now));
}

std::vector<PrescriptionWithDetails> findActivePrescriptions(const std::vector<Invoice>& invoices,
                                                             const std::vector<PrescriptionWithDetails>& prescriptions,
                                                             const Clock& clock)
{
    return findActivePrescriptions(invoices, prescriptions, DateTime::now(clock));
}

std::optional<PrescriptionWithDetails> findActivePrescription(const std::vector<Invoice>& invoices,
                                                              const std::vector<PrescriptionWithDetails>& prescriptions,
                                                              const DateTime& now,
                                                              std::optional<AppointmentType> therapyType)
{
    // Copies the entry found; the pointer itself does not leave this function.
    if (const PrescriptionWithDetails* active = activePrescription(invoices, prescriptions, now, therapyType))
        return *active;
    return std::nullopt;
}

std::optional<PrescriptionWithDetails> findActivePrescription(const std::vector<Invoice>& invoices,
                                                              const std::vector<PrescriptionWithDetails>& prescriptions,
                                                              const Clock& clock,
                                                              std::optional<AppointmentType> therapyType)
{
    return findActivePrescription(invoices, prescriptions, DateTime::now(clock), therapyType);
}
