/*
 * Joins prescriptions with their treatments, unit counts and appointments from separately loaded
 * lists. The list version builds lookups first and then visits each prescription once; the single
 * version scans the lists directly. Both copy what they find, so the results do not depend on the
 * input lists afterwards.
 */
#include "app/data/entities/prescription_with_details.h"

#include <set>
#include <unordered_map>

#include "app/data/entities/detail_index.h"

using detail_index::groupOf;

// Unset members keep the old value, and the appointments always carry over. Treatments and counts
// are replaced independently, so a caller changing one must pass the other for them to stay in
// step.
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

// Returns copies in the stored order. The only test is wasCanceled(); the loop does not look at
// the deleted flag itself.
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
    const auto treatmentsById = detail_index::byId(treatments);
    const auto linksByPrescription =
        detail_index::groupBy(links, [](const PrescriptionTreatment& link) { return link.prescriptionId; });
    const auto appointmentsByPrescription =
        detail_index::groupBy(appointments, [](const Appointment& appointment) { return appointment.prescriptionId; });

    std::vector<PrescriptionWithDetails> combined;
    combined.reserve(prescriptions.size());
    for (const Prescription& prescription : prescriptions) {
        PrescriptionWithDetails details{prescription, {}, {}, {}};
        // A prescription without an id cannot be referred to, so it stays in the result with empty
        // details.
        if (prescription.id) {
            for (const Appointment* appointment : groupOf(appointmentsByPrescription, *prescription.id))
                details.appointments.push_back(*appointment);
            for (const PrescriptionTreatment* link : groupOf(linksByPrescription, *prescription.id)) {
                const auto treatment = treatmentsById.find(link->treatmentId);
                // A link whose treatment is not in the list adds neither a treatment nor a count.
                // Otherwise treatments follow the order of the links.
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

std::optional<PrescriptionWithDetails> combinePrescriptionWithDetails(
    qint64 id, const std::optional<Prescription>& prescription, const std::vector<PrescriptionTreatment>& links,
    const std::vector<Treatment>& treatments, const std::vector<Appointment>& appointments)
{
    if (!prescription)
        return std::nullopt;
    PrescriptionWithDetails details{*prescription, {}, {}, {}};
    std::set<qint64> treatmentIds;
    for (const PrescriptionTreatment& link : links) {
        // Links are matched against `id` but appointments against the record's own id, so the two
        // must agree.
        if (link.prescriptionId != id)
            continue;
        treatmentIds.insert(link.treatmentId);
        details.treatmentCounts[link.treatmentId] = link.count;
    }
    for (const Appointment& appointment : appointments) {
        // Two unset optionals compare equal, so the id check keeps an unsaved prescription from
        // collecting appointments that have no prescription.
        if (prescription->id && appointment.prescriptionId == prescription->id)
            details.appointments.push_back(appointment);
    }
    for (const Treatment& treatment : treatments) {
        // Erasing the id on its first match lists each treatment once, in the order of
        // `treatments`. Links to 5, 5 and 7 with treatments 7 and 5 give 7, 5, and the count for 5
        // comes from its last link.
        if (treatment.id && treatmentIds.erase(*treatment.id) > 0)
            details.treatments.push_back(treatment);
    }
    return details;
}
