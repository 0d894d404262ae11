#pragma once

#include <optional>

#include <QString>

// Whether therapists work by fixed weekly working hours or by a duty roster of dated shifts (the practice's
// and a therapist's `scheduling_mode` text).
enum class SchedulingMode { fixed, roster };

// The stored text: "fixed", "roster".
QString dbValue(SchedulingMode mode);
// "roster" (trimmed, any case) is `roster`; none and every other text `fixed`.
SchedulingMode schedulingModeFromStored(const std::optional<QString>& stored);
