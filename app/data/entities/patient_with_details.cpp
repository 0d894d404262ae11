/*
 * Joins patients with their therapist and next appointment in memory. One pass over the
 * appointments picks the earliest future one per patient; a second pass over the patients copies
 * the matches into the result. The lookups hold pointers into the caller's lists, so they are
 * valid only during the call, while the returned aggregates own copies.
 */
#include "app/data/entities/patient_with_details.h"

#include <unordered_map>

#include "app/data/entities/detail_index.h"

PatientWithDetails PatientWithDetails::copyWith(Patient newPatient, std::optional<Therapist> newTherapist) const
{
    PatientWithDetails copy = *this;
    copy.patient = std::move(newPatient);
    // None means keep, so this method can replace a therapist but not remove one.
    if (newTherapist)
        copy.therapist = std::move(newTherapist);
    return copy;
}

std::vector<PatientWithDetails> combinePatientsWithDetails(const std::vector<Patient>& patients,
                                                           const std::vector<Therapist>& therapists,
                                                           const std::vector<Appointment>& appointments,
                                                           const DateTime& now)
{
    const auto therapistsById = detail_index::byId(therapists);
    std::unordered_map<qint64, const Appointment*> nextByPatient;
    for (const Appointment& appointment : appointments) {
        if (appointment.deleted || appointment.appointmentStatus() != AppointmentStatus::planned
            || !appointment.start.isAfter(now))
            continue;
        // The first lookup for a patient inserts a null pointer, and the reference lets the
        // assignment below write into the map. With `now` 10:00 and starts 09:00, 12:00 and 11:00,
        // it goes from null to 12:00 to 11:00.
        const Appointment*& next = nextByPatient[appointment.patientId];
        if (!next || appointment.start.isBefore(next->start))
            next = &appointment;
    }

    std::vector<PatientWithDetails> combined;
    combined.reserve(patients.size());
    for (const Patient& patient : patients) {
        PatientWithDetails details{patient, std::nullopt, std::nullopt};
        if (patient.therapistId) {
            if (const auto found = therapistsById.find(*patient.therapistId); found != therapistsById.end())
                details.therapist = *found->second;
        }
        if (patient.id) {
            if (const auto found = nextByPatient.find(*patient.id); found != nextByPatient.end())
                details.nextAppointment = *found->second;
        }
        combined.push_back(std::move(details));
    }
    return combined;
}
