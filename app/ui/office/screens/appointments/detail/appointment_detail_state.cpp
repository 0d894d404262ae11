/*
 * Decides whether two snapshots of the page state count as equal. The helpers go from one
 * appointment up to lists and optional records, and operator== joins them with a plain comparison
 * of the switches and fee positions. A field that no helper names does not make two states differ,
 * so a new field that should count has to be added here.
 */
#include "app/ui/office/screens/appointments/detail/appointment_detail_state.h"

namespace {

bool sameAppointment(const Appointment& a, const Appointment& b)
{
    return a.id == b.id && a.officeId == b.officeId && a.patientId == b.patientId && a.therapistId == b.therapistId
           && a.prescriptionId == b.prescriptionId && a.roomId == b.roomId && a.start == b.start && a.end == b.end
           && a.status == b.status && a.type == b.type && a.statusReason == b.statusReason && a.note == b.note
           && a.report == b.report && a.reportUpdatedAt == b.reportUpdatedAt && a.nonBillable == b.nonBillable
           && a.homeVisit == b.homeVisit && a.blocker == b.blocker && a.deleted == b.deleted;
}

// Position and length count: ids 1, 2 against 2, 1 or against 1, 2, 3 are unequal. Two empty lists
// are equal.
template<class T>
bool sameIds(const std::vector<T>& a, const std::vector<T>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const T& x, const T& y) { return x.id == y.id; });
}

bool sameAppointments(const std::vector<Appointment>& a, const std::vector<Appointment>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameAppointment);
}

// Beyond the appointment's own fields, only the ids of therapist, patient and treatments take
// part.
bool sameDetails(const AppointmentWithDetails& a, const AppointmentWithDetails& b)
{
    return sameAppointment(a.appointment, b.appointment) && a.therapist.id == b.therapist.id
           && a.patient.id == b.patient.id && sameIds(a.treatments, b.treatments);
}

// Compares the allowed number of appointments and the appointments' fields besides the ids, so
// moving one appointment makes the prescription differ.
bool samePrescription(const std::optional<PrescriptionWithDetails>& a, const std::optional<PrescriptionWithDetails>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both sides are empty or both are filled here, so an empty a means equal and otherwise b can
    // be dereferenced too.
    return !a
           || (a->prescription.id == b->prescription.id
               && a->prescription.numberOfAppointments == b->prescription.numberOfAppointments
               && sameAppointments(a->appointments, b->appointments) && sameIds(a->treatments, b->treatments));
}

bool samePatient(const std::optional<PatientWithDetails>& a, const std::optional<PatientWithDetails>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // The email takes part besides the id, so a new address for the same patient counts as a
    // change.
    return !a || (a->patient.id == b->patient.id && a->patient.email == b->patient.email);
}

bool sameObserved(const std::optional<Appointment>& a, const std::optional<Appointment>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameAppointment(*a, *b);
}

} // namespace

bool AppointmentDetailState::operator==(const AppointmentDetailState& other) const
{
    return sameDetails(appointment, other.appointment) && sameObserved(observedAppointment, other.observedAppointment)
           && samePrescription(prescription, other.prescription)
           && samePatient(patientWithDetails, other.patientWithDetails) && sameIds(painAreas, other.painAreas)
           && sameIds(complaints, other.complaints) && sameIds(patientImages, other.patientImages)
           && sameIds(signatures, other.signatures) && sameIds(officeDocuments, other.officeDocuments)
           && sameIds(availableTreatments, other.availableTreatments) && sameIds(rooms, other.rooms)
           && roomManagementEnabled == other.roomManagementEnabled && homeVisitsEnabled == other.homeVisitsEnabled
           && isImagesLoading == other.isImagesLoading && heilpraktikerItems == other.heilpraktikerItems
           && heilpraktikerCatalog == other.heilpraktikerCatalog && sameIds(serviceBlocks, other.serviceBlocks);
}
