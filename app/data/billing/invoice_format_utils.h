#pragma once

// How the invoice screens show an invoice: its number, total, patient, latest appointment and appointment
// count, and why its total cannot be sent as it stands.

#include <optional>

#include <QString>

#include "app/data/entities/invoice.h"
#include "app/data/entities/prescription_with_details.h"
#include "platform/values/date_time.h"

// The trimmed public number once assigned; before that "R" + yy + MM + "-0" + the id's last four digits
// (of its absolute value) from the local creation month: id 123 in March 2025 is "R2503-00123". "-"
// without an id. The fallback is never stored.
QString formatInvoiceNumber(const Invoice& invoice);
// The total as on the price list: "1234,56 €".
QString formatInvoiceTotal(const Invoice& invoice);
// First and last name from the prescription, else "Patient " + the patient id.
QString invoicePatientName(const Invoice& invoice, const PrescriptionWithDetails* details);
// The latest start among the appointments that were not cancelled; none without details or such ones.
std::optional<DateTime> invoiceLatestAppointmentDate(const PrescriptionWithDetails* details);
// "7 von 10", or "7" without a prescribed number; "-" without details. Cancelled ones do not count.
QString invoiceAppointmentsText(const PrescriptionWithDetails* details);
// Why the total cannot stand: no items, a total that is not the item sum, or all items at 0; none when it
// can. A reason blocks saving and sending.
std::optional<QString> invoiceTotalMismatchReason(qint64 totalCents, qsizetype itemCount, qint64 itemSumCents);
