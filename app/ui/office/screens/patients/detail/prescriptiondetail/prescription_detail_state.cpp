/*
 * Compares and prints the prescription page's state without relying on equality or text output
 * from the entities. Both directions rest on idOf, which reduces a row to its optional id:
 * operator== walks two lists through sameIds, and toString prints them through idsText. Plain
 * values such as dates, types and counts are compared and printed directly. A field added to the
 * state needs a line in both methods, or its changes go unnoticed and it is missing from the
 * printed text.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_state.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace prescription_state_text {

// The general case for rows that carry their id directly. The two overloads below win for the
// "with details" types, whose id sits one level deeper in the wrapped row.
template<class T>
std::optional<qint64> idOf(const T& row)
{
    return row.id;
}
std::optional<qint64> idOf(const AppointmentWithDetails& row) { return row.appointment.id; }
std::optional<qint64> idOf(const PrescriptionWithDetails& row) { return row.prescription.id; }

// Compares by position, so the same rows in another order count as different. Ids 3, 5 against 5,
// 3 are unequal, and two rows without an id are equal to each other.
template<class List>
bool sameIds(const List& a, const List& b)
{
    // The sizes must match before the loop, because only the right list's end is tested while both
    // iterators advance.
    if (a.size() != b.size())
        return false;
    auto left = a.begin();
    for (auto right = b.begin(); right != b.end(); ++left, ++right) {
        if (idOf(*left) != idOf(*right))
            return false;
    }
    return true;
}

// Two missing prescriptions are equal, a missing and a present one are not. Of the prescription
// row itself only the id counts, so a changed diagnosis alone leaves both sides equal, while a
// changed treatment count does not.
bool samePrescription(const std::optional<PrescriptionWithDetails>& a, const std::optional<PrescriptionWithDetails>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return a->prescription.id == b->prescription.id && sameIds(a->treatments, b->treatments)
           && a->treatmentCounts == b->treatmentCounts && sameIds(a->appointments, b->appointments);
}

QString text(const std::optional<QString>& value) { return value ? *value : u"null"_s; }
QString text(const std::optional<DateTime>& value) { return value ? value->toIso8601String() : u"null"_s; }
QString text(const std::optional<qint64>& value) { return value ? QString::number(*value) : u"null"_s; }
// Flags need their own overload so that they print as true or false instead of being converted to
// one of the optional types above.
QString text(bool value) { return value ? u"true"_s : u"false"_s; }

// Prints the value the database stores for the enum, not the enumerator's name.
template<class E>
QString enumText(const std::optional<E>& value)
{
    return value ? dbValue(*value) : u"null"_s;
}

// Gives "[3, 5]" for two saved rows, "[3, null]" when the second has no id yet, and "[]" for an
// empty list.
template<class List>
QString idsText(const List& rows)
{
    QStringList ids;
    for (const auto& row : rows)
        ids << text(idOf(row));
    return u"["_s + ids.join(u", "_s) + u"]"_s;
}

} // namespace prescription_state_text


bool PrescriptionDetailState::operator==(const PrescriptionDetailState& other) const
{
    // The patient counts by id alone, so new contact data under the same id does not make the
    // states differ. The suggestion lists are compared by value, since their entries are not
    // looked up by id here.
    return patient.patient.id == other.patient.patient.id && prescription_state_text::samePrescription(prescription, other.prescription)
           && prescriptionEditMode == other.prescriptionEditMode && date == other.date && birthDate == other.birthDate
           && firstNameSuggestion == other.firstNameSuggestion && insuranceType == other.insuranceType
           && formType == other.formType && therapyType == other.therapyType && accidentDate == other.accidentDate
           && accidentInsurerId == other.accidentInsurerId && prescription_state_text::sameIds(accidentInsurers, other.accidentInsurers)
           && localitySuggestions == other.localitySuggestions && streetSuggestions == other.streetSuggestions
           && prescription_state_text::sameIds(allTreatments, other.allTreatments) && prescription_state_text::sameIds(selectedTreatments, other.selectedTreatments)
           && selectedTreatmentCounts == other.selectedTreatmentCounts && prescription_state_text::sameIds(appointments, other.appointments)
           && prescription_state_text::sameIds(canceledAppointments, other.canceledAppointments)
           && insuranceSuggestions == other.insuranceSuggestions && editWarning == other.editWarning
           && showScanCarryoverBanner == other.showScanCarryoverBanner;
}

QString PrescriptionDetailState::toString() const
{
    QStringList counts;
    // The map iterates in ascending id order, so the text does not depend on the order of
    // selection: counts of 6 for id 9 and 1 for id 4 print as "4: 1, 9: 6".
    for (const auto& [id, count] : selectedTreatmentCounts)
        counts << QString::number(id) + u": "_s + QString::number(count);
    QStringList localities;
    for (const Locality& locality : localitySuggestions)
        localities << locality.postalCode + u' ' + locality.name;
    QStringList streets;
    for (const Street& street : streetSuggestions)
        streets << street.name;
    const QStringList fields{
        u"patient: "_s + prescription_state_text::text(patient.patient.id),
        u"prescription: "_s + (prescription ? prescription_state_text::text(prescription->prescription.id) : u"null"_s),
        u"prescriptionEditMode: "_s + prescription_state_text::text(prescriptionEditMode),
        u"date: "_s + prescription_state_text::text(date),
        u"birthDate: "_s + prescription_state_text::text(birthDate),
        u"firstNameSuggestion: "_s + prescription_state_text::text(firstNameSuggestion),
        u"insuranceType: "_s + prescription_state_text::enumText(insuranceType),
        u"formType: "_s + prescription_state_text::enumText(formType),
        u"therapyType: "_s + prescription_state_text::enumText(therapyType),
        u"accidentDate: "_s + prescription_state_text::text(accidentDate),
        u"accidentInsurerId: "_s + prescription_state_text::text(accidentInsurerId),
        u"accidentInsurers: "_s + prescription_state_text::idsText(accidentInsurers),
        u"localitySuggestions: ["_s + localities.join(u", "_s) + u"]"_s,
        u"streetSuggestions: ["_s + streets.join(u", "_s) + u"]"_s,
        u"allTreatments: "_s + prescription_state_text::idsText(allTreatments),
        u"selectedTreatments: "_s + prescription_state_text::idsText(selectedTreatments),
        u"selectedTreatmentCounts: {"_s + counts.join(u", "_s) + u"}"_s,
        u"appointments: "_s + prescription_state_text::idsText(appointments),
        u"canceledAppointments: "_s + prescription_state_text::idsText(canceledAppointments),
        u"insuranceSuggestions: ["_s + insuranceSuggestions.join(u", "_s) + u"]"_s,
        u"editWarning: "_s + prescription_state_text::text(editWarning),
        u"showScanCarryoverBanner: "_s + prescription_state_text::text(showScanCarryoverBanner),
    };
    return u"PrescriptionDetailState("_s + fields.join(u", "_s) + u")"_s;
}
