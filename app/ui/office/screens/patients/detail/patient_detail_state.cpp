/*
 * Turns the record's state into text for two separate uses. The `recordRowText` overloads give the
 * strings that `RecordRow`'s `==` compares, so what they include decides which edits count as a
 * state change. `toString` gives a readable dump, built from the small `text` and `idsText`
 * helpers, and takes no part in equality.
 */
#include "app/ui/office/screens/patients/detail/patient_detail_state.h"

using namespace Qt::StringLiterals;

namespace {

// The two joined row types keep their id in a nested entity, so they need overloads of their own;
// these win over the template below, which reads `row.id` directly.
std::optional<qint64> idOf(const PrescriptionWithDetails& row) { return row.prescription.id; }
std::optional<qint64> idOf(const AppointmentWithDetails& row) { return row.appointment.id; }
template<class T>
std::optional<qint64> idOf(const T& row)
{
    // Returning an optional matters even for a plain integer id: passed to `text` as a bare
    // `qint64`, it would convert to `bool` and print "true" instead of the number.
    return row.id;
}

QString text(const std::optional<qint64>& id) { return id ? QString::number(*id) : u"null"_s; }
QString text(bool value) { return value ? u"true"_s : u"false"_s; }
QString text(const std::optional<QString>& value) { return value ? *value : u"null"_s; }
QString text(const std::optional<DateTime>& value) { return value ? value->toIso8601String() : u"null"_s; }

template<class T>
QString idsText(const RecordList<T>& rows)
{
    // Rows with ids 3, none and 5 give "[3, null, 5]"; an empty list gives "[]".
    QStringList ids;
    for (const T& row : rows)
        ids << text(idOf(row));
    return u"["_s + ids.join(u", "_s) + u"]"_s;
}

} // namespace

QString recordRowText(const PatientWithDetails& patient)
{
    // Of the joined data only the therapist's id is compared: with id 7 the text ends in "|7", and
    // with no therapist, or one without an id, it ends in "|". A renamed therapist therefore
    // leaves the patient row equal, while a reassignment does not.
    QString therapist = patient.therapist && patient.therapist->id ? QString::number(*patient.therapist->id) : QString();
    return QString::fromStdString(patient.patient.toJson(false).dump()) + u'|' + therapist;
}

QString recordRowText(const Therapist& therapist)
{
    return QString::fromStdString(therapist.toJson().dump());
}

QString PatientDetailState::toString() const
{
    QStringList localities;
    for (const Locality& locality : localitySuggestions)
        localities << locality.postalCode + u' ' + locality.name;
    QStringList streets;
    for (const Street& street : streetSuggestions)
        streets << street.name;
    // This list is kept by hand, unlike the defaulted `==`, so a new state field has to be added
    // here too, at its declared position. "patient: null" can mean no patient or one without an
    // id.
    const QStringList fields{
        u"patient: "_s + (patient ? text(patient->patient.id) : u"null"_s),
        u"patientEditMode: "_s + text(patientEditMode),
        u"highlightMissingFields: "_s + text(highlightMissingFields),
        u"therapistPickerRequested: "_s + text(therapistPickerRequested),
        u"title: "_s + (title ? titleTypeName(*title) : u"null"_s),
        u"gender: "_s + (gender ? genderTypeName(*gender) : u"null"_s),
        u"birthDate: "_s + text(birthDate),
        u"localitySuggestions: ["_s + localities.join(u", "_s) + u"]"_s,
        u"streetSuggestions: ["_s + streets.join(u", "_s) + u"]"_s,
        u"insuranceSuggestions: ["_s + insuranceSuggestions.join(u", "_s) + u"]"_s,
        u"firstNameSuggestion: "_s + text(firstNameSuggestion),
        u"isLocalitySelected: "_s + text(isLocalitySelected),
        u"selectedTherapist: "_s + (selectedTherapist ? text(selectedTherapist->id) : u"null"_s),
        u"insuranceType: "_s + (insuranceType ? dbValue(*insuranceType) : u"null"_s),
        u"beihilfe: "_s + text(beihilfe),
        u"coPaymentExempt: "_s + text(coPaymentExempt),
        u"coPaymentExemptUntil: "_s + text(coPaymentExemptUntil),
        u"therapists: "_s + idsText(therapists),
        u"prescriptions: "_s + idsText(prescriptions),
        u"invoices: "_s + idsText(invoices),
        u"sentEmails: "_s + idsText(sentEmails),
        u"referrals: "_s + idsText(referrals),
        u"appointmentsWithoutPrescription: "_s + idsText(appointmentsWithoutPrescription),
        u"allAppointments: "_s + idsText(allAppointments),
        u"painAreas: "_s + idsText(painAreas),
        u"complaints: "_s + idsText(complaints),
        u"editWarning: "_s + text(editWarning),
        u"signatures: "_s + idsText(signatures),
        u"officeDocuments: "_s + idsText(officeDocuments),
        u"anamnesisForms: "_s + idsText(anamnesisForms),
        u"pendingProposals: "_s + idsText(pendingProposals),
        u"pendingComplaintProposals: "_s + idsText(pendingComplaintProposals),
    };
    return u"PatientDetailState("_s + fields.join(u", "_s) + u")"_s;
}
