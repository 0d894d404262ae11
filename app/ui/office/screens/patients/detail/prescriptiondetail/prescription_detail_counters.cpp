/*
 * Derives the prescription page's status and warning counts from the view model's state, its
 * patient lists and the clock. Nothing is cached, so each call follows the current state. The
 * report and appointment counts feed upward: appointmentIssueCount goes into overviewBadgeCount,
 * which adds missing fields and patient differences.
 */
#include <algorithm>

#include "app/data/services/prescriptions/prescription_patient_diff.h"
#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"

std::optional<PrescriptionStatus> PrescriptionDetailViewModel::lifecycleStatus() const
{
    const std::optional<PrescriptionWithDetails>& shown = state().prescription;
    if (!shown)
        return std::nullopt;
    // The shown prescription can be an edited copy, so the entry with the same id in
    // patientPrescriptions_ wins; one without an id or a match is judged as shown.
    const PrescriptionWithDetails* fresh = &*shown;
    if (shown->prescription.id) {
        for (const PrescriptionWithDetails& entry : patientPrescriptions_) {
            if (entry.prescription.id == shown->prescription.id) {
                fresh = &entry;
                break;
            }
        }
    }
    return resolvePrescriptionStatus(patientPrescriptions_, invoices_, *fresh, *dependencies_.clock);
}

std::vector<Appointment> PrescriptionDetailViewModel::appointmentsWithoutReport() const
{
    std::vector<Appointment> active;
    active.reserve(state().appointments.size());
    for (const AppointmentWithDetails& entry : state().appointments)
        active.push_back(entry.appointment);
    // The leading :: reaches the free function; without it the name would find this method, which
    // takes no arguments.
    return ::appointmentsWithoutReport(active, *dependencies_.clock);
}

int PrescriptionDetailViewModel::missingReportCount() const
{
    return int(appointmentsWithoutReport().size());
}

int PrescriptionDetailViewModel::appointmentIssueCount() const
{
    const std::optional<PrescriptionWithDetails>& shown = state().prescription;
    if (!shown)
        return 0;
    const Prescription& prescription = shown->prescription;
    const auto& appointments = state().appointments;
    int issues = 0;
    if (!prescription.isOrphan() && !prescription.manuallyBillable) {
        // A missing or negative number becomes 0, which keeps the clamp's upper bound from falling
        // below its lower one.
        const qint64 prescribed = std::max<qint64>(0, prescription.numberOfAppointments.value_or(0));
        // With 6 prescribed and 4 appointments this adds 2; with 8 appointments the difference of
        // -2 is clamped to 0.
        issues += int(std::clamp<qint64>(prescribed - qint64(appointments.size()), 0, prescribed));
    }
    for (const AppointmentWithDetails& entry : appointments) {
        // Both tests run for each appointment, so one that meets both adds 2.
        if (entry.appointment.isPastPlanned(*dependencies_.clock))
            ++issues;
        if (appointmentReportMissing(entry.appointment, *dependencies_.clock))
            ++issues;
    }
    return issues;
}

int PrescriptionDetailViewModel::overviewBadgeCount() const
{
    const std::optional<PrescriptionWithDetails>& shown = state().prescription;
    if (!shown)
        return 0;
    return prescriptionMissingFieldCount(shown->prescription, gkvEnabled_, &state().patient.patient)
           + patient_diff::diffCount(state().patient.patient, shown->prescription) + appointmentIssueCount();
}
