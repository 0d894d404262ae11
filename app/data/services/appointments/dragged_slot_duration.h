#pragma once

// The length of a slot the user dragged in the calendar, handed over to the screen that books the slot
// (the patient selection, the new-patient wizard). One instance per process, kept in the service locator.

#include <optional>

#include "platform/values/date_time.h"

class DraggedSlotDuration {
public:
    // Remembers both for the next booking of the slot; with either missing or minutes not above 0 it
    // forgets what it had instead.
    void request(std::optional<int> minutes, std::optional<DateTime> start);
    // The remembered minutes when `start` is the remembered instant; forgets them in any case.
    std::optional<int> consumeFor(const DateTime& start);

private:
    std::optional<int> minutes_;
    std::optional<DateTime> start_;
};
