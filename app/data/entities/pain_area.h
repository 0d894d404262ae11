#pragma once

#include <optional>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// The drawing of one complaint without the rest of its row (body-map overlays, the statistics heat map);
// made by ComplaintMapper::toPainArea, never read from a row.
struct PainArea {
    std::optional<qint64> id;
    qint64 patientId = 0;
    qint64 officeId = 0;
    DateTime createdAt;
    Row data = Row::object();

    // "id", "patient_id", "office_id", "created_at" and "data" of a "pain_areas" row; encrypted.
    Row toJson() const;
};
