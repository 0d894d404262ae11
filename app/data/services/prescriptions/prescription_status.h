#pragma once

// Where a prescription stands in its life, computed on demand from the prescription with its
// appointments, the patient's other prescriptions and the patient's invoices; never stored. The same rules
// decide which prescriptions are still open and which one is active per therapy type (new appointments go
// to the active one).
//
// Billing closes by the billing rules' single isPrescriptionBillingClosed, so the status, the open list and
// the billing screens never disagree about whether a prescription can still be billed.

#include <optional>
#include <vector>

#include <QColor>
#include <QString>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/prescription_with_details.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

// In badge order.
enum class PrescriptionStatus {
    current,
    openAppointments,
    future,
    billable,
    awaitingPayment,
    settled,
    closed,
};

inline const QColor kPrescriptionStatusGreen{0x31, 0x88, 0x43};
inline const QColor kPrescriptionStatusTeal{0x00, 0x8E, 0xA8};

// "Aktiv", "Offene Termine", "Zukünftig", "Abrechenbar", "Warten auf Geldeingang", "Abgerechnet",
// "Abgeschlossen".
QString label(PrescriptionStatus status);
// Teal for billable and awaiting payment, green for the others.
QColor badgeColor(PrescriptionStatus status);
// The sentence explaining the badge; for `current` the longer one when appointments are still unplanned.
QString badgeTooltip(PrescriptionStatus status, bool hasUnplannedAppointments);

// `number_of_appointments` (none counting as 0) is positive and reached by the appointments that were not
// cancelled.
bool isFullyPlanned(const PrescriptionWithDetails& prescription);

// The first rule that applies: an invoice counted as billed for this prescription (paid → settled; issued
// and created within the last twelve months → awaitingPayment; issued before → closed); billable (all
// planned appointments over, or marked so by hand, while billing is open); none for an orphan; current for
// the active prescription of its therapy type; otherwise openAppointments when fully planned, else future.
std::optional<PrescriptionStatus> resolvePrescriptionStatus(const std::vector<PrescriptionWithDetails>& prescriptions,
                                                            const std::vector<Invoice>& invoices,
                                                            const PrescriptionWithDetails& prescription,
                                                            const DateTime& now);
std::optional<PrescriptionStatus> resolvePrescriptionStatus(const std::vector<PrescriptionWithDetails>& prescriptions,
                                                            const std::vector<Invoice>& invoices,
                                                            const PrescriptionWithDetails& prescription,
                                                            const Clock& clock = Clock::system());

// Not deleted, no orphan, not billable by hand, billing open, not fully planned and without an invoice
// counted as billed; oldest first by date (creation where the date is missing), ties in list order.
std::vector<PrescriptionWithDetails> findOpenPrescriptions(const std::vector<Invoice>& invoices,
                                                           const std::vector<PrescriptionWithDetails>& prescriptions,
                                                           const DateTime& now);
std::vector<PrescriptionWithDetails> findOpenPrescriptions(const std::vector<Invoice>& invoices,
                                                           const std::vector<PrescriptionWithDetails>& prescriptions,
                                                           const Clock& clock = Clock::system());

// The oldest open prescription of each therapy type, in the open order.
std::vector<PrescriptionWithDetails> findActivePrescriptions(const std::vector<Invoice>& invoices,
                                                             const std::vector<PrescriptionWithDetails>& prescriptions,
                                                             const DateTime& now);
std::vector<PrescriptionWithDetails> findActivePrescriptions(const std::vector<Invoice>& invoices,
                                                             const std::vector<PrescriptionWithDetails>& prescriptions,
                                                             const Clock& clock = Clock::system());

// The active prescription of `therapyType`, or the first active one when no type is given.
std::optional<PrescriptionWithDetails> findActivePrescription(const std::vector<Invoice>& invoices,
                                                              const std::vector<PrescriptionWithDetails>& prescriptions,
                                                              const DateTime& now,
                                                              std::optional<AppointmentType> therapyType = std::nullopt);
std::optional<PrescriptionWithDetails> findActivePrescription(const std::vector<Invoice>& invoices,
                                                              const std::vector<PrescriptionWithDetails>& prescriptions,
                                                              const Clock& clock = Clock::system(),
                                                              std::optional<AppointmentType> therapyType = std::nullopt);
