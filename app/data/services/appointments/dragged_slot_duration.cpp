/*
 * Holds one pending slot length that can be read once: request sets or clears minutes and start
 * together, and consumeFor empties both.
 */
#include "app/data/services/appointments/dragged_slot_duration.h"

void DraggedSlotDuration::request(std::optional<int> minutes, std::optional<DateTime> start)
{
    if (!minutes || !start || *minutes <= 0) {
        minutes_.reset();
        start_.reset();
        return;
    }
    minutes_ = minutes;
    start_ = start;
}

std::optional<int> DraggedSlotDuration::consumeFor(const DateTime& start)
{
    std::optional<int> found;
    // Compared as instants, so a UTC and a local value match.
    if (start_ && minutes_ && start_->microsecondsSinceEpoch() == start.microsecondsSinceEpoch())
        found = minutes_;
    minutes_.reset();
    start_.reset();
    return found;
}
