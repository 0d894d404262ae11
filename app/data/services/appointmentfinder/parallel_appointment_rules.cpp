/*
 * Decides from the therapist's role and the status of the overlapped appointments whether a
 * parallel appointment is allowed, stopping at the first one that forbids it.
 */
#include "app/data/services/appointmentfinder/parallel_appointment_rules.h"

#include <algorithm>

bool parallelAllowedOver(const std::vector<Appointment>& overlapped, const Therapist& therapist)
{
    if (therapist.isSportTherapist())
        return true;
    // Stays false when the list is empty or holds only deleted appointments.
    bool any = false;
    for (const Appointment& appointment : overlapped) {
        if (appointment.deleted)
            continue;
        any = true;
        const AppointmentStatus status = appointment.appointmentStatus();
        if (status != AppointmentStatus::didNotShowUp && status != AppointmentStatus::canceledLate)
            return false;
    }
    return any;
}
