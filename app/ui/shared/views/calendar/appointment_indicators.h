#pragma once

// The small indicators the calendar draws on an appointment's tile. UI-free: the tiles, the navigation
// badge and the prescription's report lists ask the same rules.

#include "app/data/entities/appointment.h"
#include "platform/time/clock.h"

class AppointmentIndicators {
public:
    // Not cancelled, not deleted, no report yet, and completed or still planned after its end. The rule
    // lives with the prescription's report lists (app/data may not look up into the UI).
    static bool appointmentNeedsReport(const Appointment& appointment, const Clock& clock = Clock::system());
};
