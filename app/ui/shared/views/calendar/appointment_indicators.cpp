#include "app/ui/shared/views/calendar/appointment_indicators.h"

#include "app/data/services/prescriptions/prescription_reports.h"

bool AppointmentIndicators::appointmentNeedsReport(const Appointment& appointment, const Clock& clock)
{
    return ::appointmentNeedsReport(appointment, clock);
}
