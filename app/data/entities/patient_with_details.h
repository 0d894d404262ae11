#pragma once

#include <optional>
#include <vector>

#include "app/data/entities/appointment.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/therapist.h"
#include "platform/values/date_time.h"

// A patient with the therapist and the next appointment the patient lists show. Never stored.
struct PatientWithDetails {
    Patient patient;
    std::optional<Therapist> therapist;
    std::optional<Appointment> nextAppointment;

    // Takes the new patient, and the new therapist when one is given; keeps the next appointment.
    PatientWithDetails copyWith(Patient newPatient, std::optional<Therapist> newTherapist = std::nullopt) const;
};

// One aggregate per patient, in the patients' order: the therapist whose id is the patient's therapist id,
// and among the patient's appointments that are not deleted, are planned and start after `now`, the one
// that starts first (the earlier in the list on equal starts).
std::vector<PatientWithDetails> combinePatientsWithDetails(const std::vector<Patient>& patients,
                                                           const std::vector<Therapist>& therapists,
                                                           const std::vector<Appointment>& appointments,
                                                           const DateTime& now);
