#include "app/data/entities/prescription_with_details.h"

#include <unordered_map>
#include <unordered_set>

#include "app/data/entities/detail_index.h"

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
    // The list is rebuilt on every change of four tables, so each row is looked up once and copied once
    // straight into its aggregate, whose lists are sized by a counting pass first.
    const auto treatmentsById = detail_index::byId(treatments);
    std::vector<PrescriptionWithDetails> combined;
    combined.reserve(prescriptions.size());
    std::unordered_map<qint64, std::size_t> positionById;
    positionById.reserve(prescriptions.size());
    // A prescription whose id an earlier one has gets that one's details (position of the first).
    std::vector<std::pair<std::size_t, std::size_t>> repeated;
    for (const Prescription& prescription : prescriptions) {
        const std::size_t position = combined.size();
        combined.push_back(PrescriptionWithDetails{prescription, {}, {}, {}});
        if (!prescription.id)
            continue;
        const auto [found, inserted] = positionById.emplace(*prescription.id, position);
        if (!inserted)
            repeated.emplace_back(position, found->second);
    }
    const auto positionOf = [&](std::optional<qint64> id) -> const std::size_t* {
        if (!id)
            return nullptr;
        const auto found = positionById.find(*id);
        return found == positionById.end() ? nullptr : &found->second;
    };

    std::vector<std::size_t> appointmentCounts(combined.size(), 0);
    for (const Appointment& appointment : appointments) {
        if (const std::size_t* position = positionOf(appointment.prescriptionId))
            ++appointmentCounts[*position];
    }
    for (std::size_t i = 0; i < combined.size(); ++i)
        combined[i].appointments.reserve(appointmentCounts[i]);
    for (const Appointment& appointment : appointments) {
        if (const std::size_t* position = positionOf(appointment.prescriptionId))
            combined[*position].appointments.push_back(appointment);
    }
    for (const PrescriptionTreatment& link : links) {
        const std::size_t* position = positionOf(link.prescriptionId);
        if (!position)
            continue;
        const auto treatment = treatmentsById.find(link.treatmentId);
        if (treatment == treatmentsById.end())
            continue;
        PrescriptionWithDetails& details = combined[*position];
        details.treatments.push_back(*treatment->second);
        details.treatmentCounts[link.treatmentId] = link.count;
    }
    for (const auto& [position, first] : repeated) {
        combined[position].appointments = combined[first].appointments;
        combined[position].treatments = combined[first].treatments;
        combined[position].treatmentCounts = combined[first].treatmentCounts;
    }
    return combined;
}

std::optional<PrescriptionWithDetails> combinePrescriptionWithDetails(
    const std::optional<Prescription>& prescription, const std::vector<PrescriptionTreatment>& links,
    const std::vector<Treatment>& treatments, const std::vector<Appointment>& appointments)
{
    if (!prescription)
        return std::nullopt;
    PrescriptionWithDetails details{*prescription, {}, {}, {}};
    if (!prescription->id)
        return details;
    const qint64 id = *prescription->id;
    std::unordered_set<qint64> linked;
    for (const PrescriptionTreatment& link : links) {
        if (link.prescriptionId != id)
            continue;
        linked.insert(link.treatmentId);
        details.treatmentCounts[link.treatmentId] = link.count;
    }
    for (const Appointment& appointment : appointments) {
        if (appointment.prescriptionId == id)
            details.appointments.push_back(appointment);
    }
    for (const Treatment& treatment : treatments) {
        if (treatment.id && linked.contains(*treatment.id))
            details.treatments.push_back(treatment);
    }
    return details;
}
