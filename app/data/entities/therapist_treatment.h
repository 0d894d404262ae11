#pragma once

#include <optional>

#include "platform/values/row.h"

// Links a therapist to a treatment of the catalogue that the therapist gives (backend table
// "therapist_treatment"; no encrypted columns, no copyWith).
struct TherapistTreatment {
    std::optional<qint64> id;
    qint64 therapistId = 0;
    qint64 treatmentId = 0;
    qint64 officeId = 0;

    // Throws RowReadError without therapist_id, treatment_id or office_id, or when one is no integer.
    static TherapistTreatment fromJson(const Row& row);
    Row toJson() const;
};
