#pragma once

#include <optional>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// Links an appointment to a treatment of the catalogue (backend table "appointment_treatment"; no
// encrypted columns, no copyWith).
struct AppointmentTreatment {
    std::optional<qint64> id;
    DateTime createdAt; // kept in the zone it was read in
    qint64 officeId = 0;
    qint64 appointmentId = 0;
    qint64 treatmentId = 0;

    // Throws RowReadError without created_at, office_id, appointment_id or treatment_id.
    static AppointmentTreatment fromJson(const Row& row);
    Row toJson() const;
};
