#pragma once

// What the appointment planner shows: the patient, the active plan's choices in its own fields, the other
// plans, the typed availability's windows, the suggestions and the slots the user accepted.

#include <optional>
#include <vector>

#include <QDebug>
#include <QList>

#include "app/ui/office/screens/appointments/planner/planner_rules.h"

struct AddAppointmentState {
    bool loading = false;
    std::optional<Patient> selectedPatient;
    std::vector<Therapist> therapists;
    std::optional<Therapist> selectedTherapist;
    std::vector<Therapist> selectedTherapists;
    std::optional<AppointmentFrequency> selectedFrequency;
    std::optional<AppointmentsAmount> selectedAmount;
    std::optional<int> selectedDuration;
    std::optional<QList<DateTimeRange>> availableSlots;
    std::vector<PlannerSlot> confirmedSlots;
    QList<DateTimeRange> suggestions;
    std::vector<PlannerSlot> pairedSuggestions;
    int slotLength = 20;
    int showWeeks = 20;
    bool availabilityCommited = false;
    int openingHour = 7;
    int closingHour = 18;
    std::vector<Treatment> treatments;
    std::vector<Treatment> selectedTreatments;
    std::optional<PrescriptionWithDetails> selectedPrescription;
    std::vector<FinderPlan> plans;
    int activePlanIndex = 0;
    bool pairAppointments = true;
    QList<qint64> planOrder;

    std::optional<qint64> activePrescriptionId() const;
    bool operator==(const AddAppointmentState& other) const;
};

QDebug operator<<(QDebug debug, const AddAppointmentState& state);
