/*
 * Decides what a scan or an insurance card means for the stored data: which patient it belongs to,
 * which prescriptions of that day already exist, and which page to open for one of them. The
 * functions keep no state and work on lists passed in by the caller. Names are compared trimmed
 * and in lower case, stored timestamps by their local calendar day. A scan's field map and a card
 * each become prefill values for a patient form.
 */
#include "app/ui/office/screens/patients/aiscanner/ai_scanner_rules.h"

#include <algorithm>

#include <QDateTime>
#include <QRegularExpression>

#include "app/data/services/devices/insured_person_data.h"
#include "app/data/services/prescriptions/prescription_status.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace ai_scanner {

namespace {

// Converts before cutting off the time, since the UTC date can be a day off: 1980-05-03T22:30Z is
// already 4 May in a UTC+2 zone.
QDate localDay(const DateTime& value) { return value.toQDateTime().toLocalTime().date(); }

QString normalized(const QString& text) { return text.trimmed().toLower(); }

// Expects first and last to be normalized already. A stored birth date must equal the scanned one
// even when lenient, so a scan without a date never matches such a patient. Lenient only matters
// for patients without a stored birth date: they then match although the scan has one.
bool matches(const Patient& patient, const QString& first, const QString& last, const std::optional<QDate>& birthDate,
             bool lenient)
{
    if (normalized(patient.firstName) != first || normalized(patient.lastName) != last)
        return false;
    if (patient.birthDate)
        return birthDate && localDay(*patient.birthDate) == *birthDate;
    return !birthDate || lenient;
}

QString textOf(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

std::optional<QDate> parseScanDate(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A hyphen selects the ISO formats, anything else must be dd.MM.yyyy. "2024-03-05" and
    // "05.03.2024" both give 5 March 2024, while "31.02.2024" gives nullopt because no such day
    // exists. The day is taken as written, with no shift to local time.
    if (text.contains(u'-')) {
        QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            date = QDateTime::fromString(text, Qt::ISODateWithMs).date();
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    }
    const QDate date = QDate::fromString(text, u"dd.MM.yyyy"_s);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<PatientWithDetails> findPatient(const std::vector<PatientWithDetails>& patients,
                                              const std::optional<QDate>& birthDate, const QString& firstName,
                                              const QString& lastName)
{
    const QString first = normalized(firstName);
    const QString last = normalized(lastName);
    // Both names are required; otherwise an empty scan field would match patients whose own name
    // is blank.
    if (first.isEmpty() || last.isEmpty())
        return std::nullopt;
    // A scan often carries several given names: "Anna Maria" is tried in full, then as "anna".
    // Only the scanned name is shortened, so a scan of "Anna" does not find a patient stored as
    // "Anna Maria".
    QStringList candidates{first};
    const QString firstWord = first.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts).value(0);
    if (!firstWord.isEmpty() && firstWord != first)
        candidates.append(firstWord);
    // Both name forms are tried strictly before either is tried leniently. A patient "Anna" with
    // the right birth date therefore wins over an "Anna Maria" who has none stored. Within one
    // attempt the first row in list order is returned.
    for (const bool lenient : {false, true}) {
        for (const QString& candidate : candidates) {
            const auto found = std::find_if(patients.begin(), patients.end(), [&](const PatientWithDetails& row) {
                return matches(row.patient, candidate, last, birthDate, lenient);
            });
            if (found != patients.end())
                return *found;
        }
    }
    return std::nullopt;
}

QVariantMap patientFieldsFromPrescription(const QVariantMap& scan)
{
    QVariantMap fields;
    // Missing or null values are inserted as empty strings, so the result has each of these keys
    // whatever the scan contained.
    for (const QString& key : {u"first_name"_s, u"last_name"_s, u"birth_date"_s, u"insurance_type"_s, u"insurance_company"_s})
        fields.insert(key, textOf(scan, key));
    // The scan prefixes address keys, so "patient_street" is read and stored as "street".
    for (const QString& key : {u"street"_s, u"house_number"_s, u"zip_code"_s, u"city"_s})
        fields.insert(key, textOf(scan, u"patient_"_s + key));
    return fields;
}

std::vector<PrescriptionWithDetails> sameDayPrescriptions(const std::vector<PrescriptionWithDetails>& prescriptions,
                                                          qint64 patientId, const QDate& day)
{
    std::vector<PrescriptionWithDetails> found;
    for (const PrescriptionWithDetails& row : prescriptions) {
        if (row.prescription.patientId == patientId && row.prescription.date && localDay(*row.prescription.date) == day)
            found.push_back(row);
    }
    // Newest first. Rows share a local day but can differ in time of day; equal times are ordered
    // by creation, and rows equal in both keep their input order.
    std::stable_sort(found.begin(), found.end(), [](const PrescriptionWithDetails& a, const PrescriptionWithDetails& b) {
        const DateTime& left = a.prescription.date ? *a.prescription.date : a.prescription.createdAt;
        const DateTime& right = b.prescription.date ? *b.prescription.date : b.prescription.createdAt;
        if (left != right)
            return left > right;
        return a.prescription.createdAt > b.prescription.createdAt;
    });
    return found;
}

// Finds a prescription that has no scan image yet, either undated or dated on the given local day.
// Deleted and orphaned ones are passed over. The first fit in list order wins, so an undated row
// can come before one with the exact day.
std::optional<PrescriptionWithDetails> placeholderPrescription(const std::vector<PrescriptionWithDetails>& prescriptions,
                                                               qint64 patientId, const QDate& day)
{
    for (const PrescriptionWithDetails& row : prescriptions) {
        const Prescription& p = row.prescription;
        if (p.patientId != patientId || p.deleted || p.isOrphan() || p.scanImagePath || p.scanImageUrl)
            continue;
        if (!p.date || localDay(*p.date) == day)
            return row;
    }
    return std::nullopt;
}

PageRouteInfo routeForExistingPrescription(const std::vector<PrescriptionWithDetails>& prescriptions,
                                           const std::vector<Invoice>& invoices, const PatientWithDetails& patient,
                                           const PrescriptionWithDetails& prescription, const Clock& clock)
{
    // The route gets its own copies through shared pointers, so it does not depend on the caller's
    // references after this function returns.
    const auto openPrescription = [&] {
        return PrescriptionDetailRoute({
            .patient = std::make_shared<const PatientWithDetails>(patient),
            .prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(prescription),
        });
    };
    const std::optional<PrescriptionStatus> status = resolvePrescriptionStatus(prescriptions, invoices, prescription, clock);
    if (status == PrescriptionStatus::billable)
        return InvoiceEditorRoute({.prescriptionId = prescription.prescription.id});
    // For these states the matching invoice is the target, but the status alone does not guarantee
    // that the list holds one. If none qualifies, control falls through to the prescription page,
    // as it does for the remaining states and for no status at all.
    if (status == PrescriptionStatus::awaitingPayment || status == PrescriptionStatus::settled
        || status == PrescriptionStatus::closed) {
        for (const Invoice& invoice : invoices) {
            const QString state = invoice.status.trimmed().toLower();
            // Invoices without a prescription are skipped before the ids are compared. The state
            // was trimmed and lowercased above, so " Paid" counts as "paid", while a draft does
            // not qualify.
            if (!invoice.deleted && invoice.prescriptionId && invoice.prescriptionId == prescription.prescription.id
                && (state == u"issued" || state == u"paid"))
                return InvoiceDetailRoute({.invoiceId = invoice.id});
        }
    }
    return openPrescription();
}

// Absent texts become empty strings, but birth_date is left out entirely when the card has none,
// so readers must not assume that key exists. The date is written as yyyy-MM-dd, for example
// "1980-05-04", and the insurance type is fixed, not read from the card.
Row cardPrefill(const InsuredPersonData& card)
{
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()).toStdString(); };
    Row prefill{{"first_name", text(card.firstName)}, {"last_name", text(card.lastName)}};
    if (card.birthDate)
        prefill["birth_date"] = card.birthDate->toString(u"yyyy-MM-dd"_s).toStdString();
    prefill["street"] = text(card.street);
    prefill["house_number"] = text(card.houseNumber);
    prefill["zip_code"] = text(card.zipCode);
    prefill["city"] = text(card.city);
    prefill["insurance_company"] = text(card.insurerName);
    prefill["insurance_number"] = text(card.insuranceNumber);
    prefill["insurance_type"] = "gesetzlich";
    return prefill;
}

} // namespace ai_scanner
