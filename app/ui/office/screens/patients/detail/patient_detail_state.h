#pragma once

// What the patient record shows and edits beside the text fields: the patient (none while a new one is
// typed in), the edited values that are not plain text, the suggestions, and the live lists of the record.
//
// Decided: the state's == is the defaulted one. Live lists compare by delivery (a new list from a stream is
// a new state, the same list shared between copies is not), so a write never walks 50 000 appointments;
// the patient and the edited therapist compare by their plain JSON text, so a row that only re-serialises
// alike is no change.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/gender_type.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/pain_area.h"
#include "app/data/entities/patient_referral.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/sent_email.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/title_type.h"
#include "app/data/services/patients/address_suggestion.h"
#include "app/ui/shared/main/shared_rows.h"
#include "platform/values/date_time.h"

// A live list in the record's state: shared by the state's copies; equal only to the same delivery (or
// when both are empty).
template<class T>
class RecordList : public SharedRows<T> {
public:
    using SharedRows<T>::SharedRows;
    friend bool operator==(const RecordList& a, const RecordList& b)
    {
        return a.isSameListAs(b) || (a.empty() && b.empty());
    }
};

// The plain JSON text a row of the record is compared by.
QString recordRowText(const PatientWithDetails& patient);
QString recordRowText(const Therapist& therapist);

// An optional row that compares by its plain JSON text; reads like std::optional<T>.
template<class T>
class RecordRow : public std::optional<T> {
public:
    using std::optional<T>::optional;
    using std::optional<T>::operator=;
    RecordRow(std::optional<T> value) : std::optional<T>(std::move(value)) {}
    friend bool operator==(const RecordRow& a, const RecordRow& b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a.has_value() || recordRowText(*a) == recordRowText(*b);
    }
};

struct PatientDetailState {
    RecordRow<PatientWithDetails> patient;
    bool patientEditMode = false;
    bool highlightMissingFields = false;
    bool therapistPickerRequested = false;
    std::optional<TitleType> title;
    std::optional<GenderType> gender;
    std::optional<DateTime> birthDate;
    std::vector<Locality> localitySuggestions;
    std::vector<Street> streetSuggestions;
    QStringList insuranceSuggestions;
    std::optional<QString> firstNameSuggestion;
    bool isLocalitySelected = false;
    RecordRow<Therapist> selectedTherapist;
    std::optional<InsuranceType> insuranceType;
    bool beihilfe = false;
    bool coPaymentExempt = false;
    std::optional<DateTime> coPaymentExemptUntil;
    RecordList<Therapist> therapists;
    RecordList<PrescriptionWithDetails> prescriptions;
    RecordList<Invoice> invoices;
    RecordList<SentEmail> sentEmails;
    RecordList<PatientReferral> referrals;
    RecordList<AppointmentWithDetails> appointmentsWithoutPrescription;
    RecordList<AppointmentWithDetails> allAppointments;
    RecordList<PainArea> painAreas;
    RecordList<Complaint> complaints;
    bool editWarning = false;
    RecordList<PatientSignature> signatures;
    RecordList<OfficeDocument> officeDocuments;
    RecordList<AnamnesisForm> anamnesisForms;
    RecordList<PatientSignature> pendingProposals;
    RecordList<PatientSignature> pendingComplaintProposals;

    bool operator==(const PatientDetailState&) const = default;
    // "PatientDetailState(patient: …, patientEditMode: …, …)": every field in declaration order; rows by id.
    QString toString() const;
};
