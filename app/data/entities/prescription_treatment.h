#pragma once

#include <optional>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// A treatment a prescription prescribes, with the number of units (backend table
// "prescription_treatment"; no encrypted columns, no soft delete, no copyWith).
struct PrescriptionTreatment {
    std::optional<qint64> id;
    DateTime createdAt; // kept in the zone it was read in: UTC stays UTC, local wall time stays local
    qint64 officeId = 0;
    qint64 prescriptionId = 0;
    qint64 treatmentId = 0;
    qint64 count = 1;

    // Throws RowReadError without created_at, office_id, prescription_id or treatment_id.
    static PrescriptionTreatment fromJson(const Row& row);
    Row toJson() const;
};
