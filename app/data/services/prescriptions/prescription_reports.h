#pragma once

// Which of a prescription's appointments carry a therapy report and which still need one. Reports are
// due once an appointment took place, or is still planned although it is over (its status was forgotten).

#include <vector>

#include <QString>

#include "app/data/entities/appointment.h"
#include "platform/time/clock.h"

struct AppointmentWithDetails;
struct PrescriptionWithDetails;

// Still planned after its end, or completed, and the report is blank; the deleted mark is not looked at.
bool appointmentReportMissing(const Appointment& appointment, const Clock& clock = Clock::system());
// As appointmentReportMissing, but never for a cancelled or deleted appointment. The calendar's report
// indicator asks the same rule.
bool appointmentNeedsReport(const Appointment& appointment, const Clock& clock = Clock::system());

// The appointments that are not deleted, in the given order.
std::vector<Appointment> visibleReportAppointments(const std::vector<Appointment>& appointments);
// The visible appointments with a report that is not blank, by start.
std::vector<Appointment> appointmentsWithReport(const std::vector<Appointment>& appointments);
// The appointments that need a report, by start.
std::vector<Appointment> appointmentsWithoutReport(const std::vector<Appointment>& appointments,
                                                   const Clock& clock = Clock::system());

// What a report is about, shown beside it: the therapy type of the appointment's prescription and the
// prescription's date ("Physiotherapie · Rezept vom 01.03.2025"), "Ohne Rezept" when the appointment has
// none among `prescriptions` or only the holder of appointments without one.
QString reportContextLabelFor(const AppointmentWithDetails& appointment,
                              const std::vector<PrescriptionWithDetails>& prescriptions);
