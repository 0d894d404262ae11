#pragma once

#include <map>
#include <optional>
#include <vector>

#include "app/data/entities/appointment.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/entities/treatment.h"

// A prescription with its appointments and the treatments linked to it. Never stored.
struct PrescriptionWithDetails {
    Prescription prescription;
    std::vector<Appointment> appointments;
    std::vector<Treatment> treatments;
    // The link's count per treatment id.
    std::map<qint64, qint64> treatmentCounts;

    // Keep-on-null for each; the appointments stay.
    struct Changes {
        std::optional<Prescription> prescription;
        std::optional<std::vector<Treatment>> treatments;
        std::optional<std::map<qint64, qint64>> treatmentCounts;
    };
    PrescriptionWithDetails copyWith(const Changes& changes) const;

    // The appointments that were not cancelled, in the order of `appointments`. The lifecycle status, the
    // billing checks and the appointment planning work on these.
    std::vector<Appointment> activeAppointments() const;
};

// One aggregate per prescription, in the prescriptions' order: its appointments (in list order), the
// treatments of its links (in link order; a link to a treatment not in the list is left out) and each
// link's count by treatment id.
std::vector<PrescriptionWithDetails> combinePrescriptionsWithDetails(
    const std::vector<Prescription>& prescriptions, const std::vector<PrescriptionTreatment>& links,
    const std::vector<Treatment>& treatments, const std::vector<Appointment>& appointments);

// The one prescription with the links of `id`: its appointments (in list order), the linked treatments in
// catalogue order, each once, and every link's count, also for treatments missing from the catalogue. None
// without the prescription.
std::optional<PrescriptionWithDetails> combinePrescriptionWithDetails(
    qint64 id, const std::optional<Prescription>& prescription, const std::vector<PrescriptionTreatment>& links,
    const std::vector<Treatment>& treatments, const std::vector<Appointment>& appointments);
