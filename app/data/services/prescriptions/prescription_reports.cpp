#include "app/data/services/prescriptions/prescription_reports.h"

#include <algorithm>

namespace {

bool hasReport(const Appointment& appointment)
{
    return appointment.report && !appointment.report->trimmed().isEmpty();
}

std::vector<Appointment> byStart(std::vector<Appointment> appointments)
{
    std::stable_sort(appointments.begin(), appointments.end(),
                     [](const Appointment& a, const Appointment& b) { return a.start.isBefore(b.start); });
    return appointments;
}

} // namespace

bool appointmentReportMissing(const Appointment& appointment, const Clock& clock)
{
    const bool due =
        appointment.isPastPlanned(clock) || appointment.appointmentStatus() == AppointmentStatus::completed;
    return due && !hasReport(appointment);
}

bool appointmentNeedsReport(const Appointment& appointment, const Clock& clock)
{
    if (appointment.wasCanceled() || appointment.deleted)
        return false;
    return appointmentReportMissing(appointment, clock);
}

std::vector<Appointment> visibleReportAppointments(const std::vector<Appointment>& appointments)
{
    std::vector<Appointment> visible;
    std::copy_if(appointments.begin(), appointments.end(), std::back_inserter(visible),
                 [](const Appointment& appointment) { return !appointment.deleted; });
    return visible;
}

std::vector<Appointment> appointmentsWithReport(const std::vector<Appointment>& appointments)
{
    std::vector<Appointment> withReport;
    for (const Appointment& appointment : visibleReportAppointments(appointments)) {
        if (hasReport(appointment))
            withReport.push_back(appointment);
    }
    return byStart(std::move(withReport));
}

std::vector<Appointment> appointmentsWithoutReport(const std::vector<Appointment>& appointments, const Clock& clock)
{
    std::vector<Appointment> without;
    std::copy_if(appointments.begin(), appointments.end(), std::back_inserter(without),
                 [&](const Appointment& appointment) { return appointmentNeedsReport(appointment, clock); });
    return byStart(std::move(without));
}
