#pragma once

// What the prescription record shows: the patient, the saved prescription (none while new), the edit
// mode and the form values that are not plain text (dates, types, treatments), the live lists the form
// offers, and the appointments of the prescription.

#include <map>
#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

#include "app/data/entities/accident_insurer.h"
#include "app/data/entities/appointment_type.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_form_type.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/treatment.h"
#include "app/data/services/patients/address_suggestion.h"
#include "platform/values/date_time.h"

struct PrescriptionDetailState {
    PatientWithDetails patient;
    std::optional<PrescriptionWithDetails> prescription;
    bool prescriptionEditMode = false;
    std::optional<DateTime> date;
    std::optional<DateTime> birthDate;
    std::optional<QString> firstNameSuggestion;
    std::optional<InsuranceType> insuranceType;
    std::optional<PrescriptionFormType> formType;
    std::optional<AppointmentType> therapyType;
    std::optional<DateTime> accidentDate;
    std::optional<qint64> accidentInsurerId;
    std::vector<AccidentInsurer> accidentInsurers;
    std::vector<Locality> localitySuggestions;
    std::vector<Street> streetSuggestions;
    QList<Treatment> allTreatments;
    QList<Treatment> selectedTreatments;
    std::map<qint64, qint64> selectedTreatmentCounts;
    // Neither blockers nor cancelled.
    std::vector<AppointmentWithDetails> appointments;
    std::vector<AppointmentWithDetails> canceledAppointments;
    QStringList insuranceSuggestions;
    bool editWarning = false;
    bool showScanCarryoverBanner = false;

    // The entities have no equality of their own: rows compare by id (and a prescription also by its
    // treatments and counts), which is what a re-render needs to know.
    bool operator==(const PrescriptionDetailState& other) const;
    // "PrescriptionDetailState(" and every field as "name: value", in declaration order.
    QString toString() const;
};
