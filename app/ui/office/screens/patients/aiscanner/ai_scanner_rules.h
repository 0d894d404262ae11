#pragma once

// The AI scanner's decisions, free of widgets: which stored patient a scanned person is, which
// prescription a scanned form belongs to and where the user goes for it, and the prefill maps handed to
// a new patient record.

#include <optional>
#include <vector>

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "app/data/entities/invoice.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/ui/office/navigation/routes.h"
#include "platform/values/row.h"

class Clock;
struct InsuredPersonData;

namespace ai_scanner {

// A scanned date: blank → none; with a "-" read as ISO, otherwise strictly as "dd.MM.yyyy"; unreadable → none.
std::optional<QDate> parseScanDate(const QVariant& value);

// The stored patient with these names (trimmed, any case): first a strict pass, then a lenient one that
// ignores the scanned birth date for patients stored without one. Each pass tries the whole first name,
// then its first word; the first patient in list order wins.
std::optional<PatientWithDetails> findPatient(const std::vector<PatientWithDetails>& patients,
                                              const std::optional<QDate>& birthDate, const QString& firstName,
                                              const QString& lastName);

// The patient prefill of a prescription scan: the names, birth date and insurance as they are, the
// patient's address from its "patient_…" keys, each as text (absent → empty).
QVariantMap patientFieldsFromPrescription(const QVariantMap& scan);

// This patient's prescriptions dated the scanned day, newest first (by date, else by creation).
std::vector<PrescriptionWithDetails> sameDayPrescriptions(const std::vector<PrescriptionWithDetails>& prescriptions,
                                                          qint64 patientId, const QDate& day);

// An open placeholder of this patient the scan can go into: not deleted, no orphan, no scan yet, and
// undated or dated the scanned day; the first in list order.
std::optional<PrescriptionWithDetails> placeholderPrescription(const std::vector<PrescriptionWithDetails>& prescriptions,
                                                               qint64 patientId, const QDate& day);

// Where an existing prescription is opened: the invoice editor while it is billable, the issued or paid
// invoice once it is billed, otherwise the prescription itself.
PageRouteInfo routeForExistingPrescription(const std::vector<PrescriptionWithDetails>& prescriptions,
                                           const std::vector<Invoice>& invoices, const PatientWithDetails& patient,
                                           const PrescriptionWithDetails& prescription, const Clock& clock);

// The new patient record's prefill from a health card ("insurance_type" "gesetzlich").
Row cardPrefill(const InsuredPersonData& card);

} // namespace ai_scanner
