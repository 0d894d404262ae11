/*
 * Sorts a prescription's appointments by whether their report is written or still owed, and builds
 * the heading that names the prescription. The two lists need not cover everything: an appointment
 * that is not yet due and has no report is in neither, and a cancelled one appears only if it has
 * a report.
 */
#include "app/data/services/prescriptions/prescription_reports.h"

#include <algorithm>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/utils/date_time_formatting.h"

namespace {

bool hasReport(const Appointment& appointment)
{
    return appointment.report && !appointment.report->trimmed().isEmpty();
}

// Sorts its own copy, so the caller's order is untouched. Appointments with the same start keep
// their incoming order.
std::vector<Appointment> byStart(std::vector<Appointment> appointments)
{
    std::stable_sort(appointments.begin(), appointments.end(),
                     [](const Appointment& a, const Appointment& b) { return a.start.isBefore(b.start); });
    return appointments;
}

} // namespace

bool appointmentReportMissing(const Appointment& appointment, const Clock& clock)
{
    // A completed appointment is due at once, even if its planned time has not passed. Cancelled
    // and deleted ones are not filtered here; appointmentNeedsReport does that first.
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
    // Works on the unfiltered list because appointmentNeedsReport already rejects deleted
    // appointments.
    std::copy_if(appointments.begin(), appointments.end(), std::back_inserter(without),
                 [&](const Appointment& appointment) { return appointmentNeedsReport(appointment, clock); });
    return byStart(std::move(without));
}

QString reportContextLabelFor(const AppointmentWithDetails& appointment,
                              const std::vector<PrescriptionWithDetails>& prescriptions)
{
    const std::optional<qint64> prescriptionId = appointment.appointment.prescriptionId;
    const PrescriptionWithDetails* found = nullptr;
    // Needed because two empty optionals compare equal: without this test, an appointment with no
    // prescription would match an entry that has no id.
    if (prescriptionId) {
        for (const PrescriptionWithDetails& entry : prescriptions) {
            if (entry.prescription.id == prescriptionId) {
                found = &entry;
                break;
            }
        }
    }
    // An id that is not in the list gets the same label as no prescription at all.
    if (!found || found->prescription.isOrphan())
        return QStringLiteral("Ohne Rezept");
    // The therapy label always comes first; without a prescription date it stands alone, with no
    // separator.
    QStringList parts{label(appointmentTypeFromValue(found->prescription.therapyType))};
    if (found->prescription.date)
        parts << QStringLiteral("Rezept vom ") + DateTimeFormatting::formattedDate(*found->prescription.date);
    return parts.join(QStringLiteral(" · "));
}
