#pragma once

#include <optional>

#include "platform/values/date_time_range.h"

// A slot the user confirmed in the planner: taken by the plan, not booked yet.
struct ConfirmedSlot {
    DateTimeRange range;
    qint64 therapistId = 0;
    std::optional<qint64> prescriptionId; // none for a plan without prescription

    friend bool operator==(const ConfirmedSlot&, const ConfirmedSlot&) = default;
};
