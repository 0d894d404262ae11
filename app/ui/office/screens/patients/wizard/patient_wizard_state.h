#pragma once

// The state of the new-patient wizard: which step shows, which steps this run asks, and the prescriptions
// being prepared. The typed texts live beside it in the view model.

#include <optional>

#include <QDebug>
#include <QList>
#include <QString>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/entities/prescription_form_type.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/treatment.h"

// In the order the steps appear.
enum class PatientWizardStep { name, contact, noActivePrescription, prescriptionForm, prescriptions, treatments, therapists, availability };

QString patientWizardStepName(PatientWizardStep step);

struct PatientWizardPrescription {
    // Identity inside the wizard; never reused.
    int key = 0;
    // An existing active prescription; none for one still to be created.
    std::optional<qint64> existingId;
    AppointmentType therapyType = AppointmentType::physiotherapie;
    QString appointmentCount;
    QList<Treatment> treatments;
    // In the order chosen: the planner's priority.
    QList<Therapist> therapists;
    std::optional<PrescriptionFormType> formType;

    // Treatments and therapists compare by id.
    bool operator==(const PatientWizardPrescription& other) const;
};

struct PatientWizardState {
    PatientWizardStep step = PatientWizardStep::name;
    QList<PatientWizardStep> steps;
    bool saving = false;
    bool withoutPrescription = false;
    std::optional<InsuranceType> insuranceType;
    QList<InsuranceType> insuranceTypes;
    bool gkvEnabled = true;
    QList<AppointmentType> therapyTypes;
    QList<PatientWizardPrescription> prescriptions;
    QList<Treatment> allTreatments;
    QString treatmentSearch;
    QList<Therapist> allTherapists;

    // Treatments and therapists compare by id.
    bool operator==(const PatientWizardState& other) const;
};

QDebug operator<<(QDebug debug, const PatientWizardState& state);
