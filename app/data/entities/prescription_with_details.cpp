#include "app/data/entities/prescription_with_details.h"

#include <unordered_map>

PrescriptionWithDetails PrescriptionWithDetails::copyWith(const Changes& changes) const
{
    PrescriptionWithDetails copy = *this;
    if (changes.prescription)
        copy.prescription = *changes.prescription;
    if (changes.treatments)
        copy.treatments = *changes.treatments;
    if (changes.treatmentCounts)
        copy.treatmentCounts = *changes.treatmentCounts;
    return copy;
}

std::vector<Appointment> PrescriptionWithDetails::activeAppointments() const
{
    std::vector<Appointment> active;
    for (const Appointment& appointment : appointments) {
        if (!appointment.wasCanceled())
            active.push_back(appointment);
    }
    return active;
}

std::vector<PrescriptionWithDetails> combinePrescriptionsWithDetails(
    const std::vector<Prescription>& prescriptions, const std::vector<PrescriptionTreatment>& links,
    const std::vector<Treatment>& treatments, const std::vector<Appointment>& appointments)
{
    std::unordered_map<qint64, const Treatment*> treatmentsById;
    for (const Treatment& treatment : treatments) {
        if (treatment.id)
            treatmentsById.emplace(*treatment.id, &treatment);
    }
    std::unordered_map<qint64, std::vector<const PrescriptionTreatment*>> linksByPrescription;
    for (const PrescriptionTreatment& link : links)
        linksByPrescription[link.prescriptionId].push_back(&link);
    std::unordered_map<qint64, std::vector<const Appointment*>> appointmentsByPrescription;
    for (const Appointment& appointment : appointments) {
        if (appointment.prescriptionId)
            appointmentsByPrescription[*appointment.prescriptionId].push_back(&appointment);
    }

    std::vector<PrescriptionWithDetails> combined;
    combined.reserve(prescriptions.size());
    for (const Prescription& prescription : prescriptions) {
        PrescriptionWithDetails details{prescription, {}, {}, {}};
        if (prescription.id) {
            for (const Appointment* appointment : appointmentsByPrescription[*prescription.id])
                details.appointments.push_back(*appointment);
            for (const PrescriptionTreatment* link : linksByPrescription[*prescription.id]) {
                const auto treatment = treatmentsById.find(link->treatmentId);
                if (treatment == treatmentsById.end())
                    continue;
                details.treatments.push_back(*treatment->second);
                details.treatmentCounts[link->treatmentId] = link->count;
            }
        }
        combined.push_back(std::move(details));
    }
    return combined;
}
