/*
 * Joins separately loaded lists into one aggregate per appointment for display. The function first
 * indexes the lists by id or owner, then finds each patient's first and last counted appointment,
 * and finally walks the appointments again to copy the matching records together. The second walk
 * depends on the first, because the flags come from the pointers it stored. The aggregates hold
 * copies, so they do not depend on the input lists afterwards.
 */
#include "app/data/entities/appointment_with_details.h"

#include <unordered_map>

#include "app/data/entities/complaint_mapper.h"
#include "app/data/entities/detail_index.h"

using detail_index::byId;
using detail_index::groupBy;
using detail_index::groupOf;

namespace {

// (start, id): the order of a patient's appointments.
bool startsEarlier(const Appointment& a, const Appointment& b)
{
    if (!a.start.isAtSameMomentAs(b.start))
        return a.start.isBefore(b.start);
    // Ids decide only between equal instants; a missing id counts as 0. Of ids 3 and 5 at the same
    // moment, 3 is the earlier.
    return a.id.value_or(0) < b.id.value_or(0);
}

} // namespace

AppointmentWithDetails AppointmentWithDetails::copyWith(const Changes& changes) const
{
    AppointmentWithDetails copy = *this;
    if (changes.appointment)
        copy.appointment = *changes.appointment;
    // An empty list that is set replaces the treatments and so removes them all; only an unset one
    // keeps them.
    if (changes.treatments)
        copy.treatments = *changes.treatments;
    return copy;
}

const Patient& blockerPlaceholderPatient()
{
    static const Patient placeholder = [] {
        Patient patient;
        patient.firstName = QStringLiteral("Freier");
        patient.lastName = QStringLiteral("Termin");
        patient.officeId = 0;
        return patient;
    }();
    return placeholder;
}

std::vector<AppointmentWithDetails> combineAppointmentsWithDetails(
    const std::vector<Appointment>& appointments, const std::vector<Therapist>& therapists,
    const std::vector<Patient>& patients, const std::vector<AppointmentTreatment>& links,
    const std::vector<Treatment>& treatments, const std::vector<Complaint>& complaints,
    const std::vector<Room>& rooms, const std::optional<Office>& office)
{
    const auto therapistsById = byId(therapists);
    const auto patientsById = byId(patients);
    const auto treatmentsById = byId(treatments);
    const auto roomsById = byId(rooms);
    const bool roomManagement = office && office->roomManagementEnabled.value_or(false);

    const auto linksByAppointment = groupBy(links, [](const AppointmentTreatment& link) { return link.appointmentId; });
    const auto complaintsByPatient = groupBy(complaints, [](const Complaint& complaint) { return complaint.patientId; });

    // The patient's earliest and latest counted appointment.
    std::unordered_map<qint64, std::pair<const Appointment*, const Appointment*>> firstAndLast;
    // This pass sees every appointment, even those left out below for lack of a therapist or
    // patient.
    for (const Appointment& appointment : appointments) {
        if (appointment.deleted || appointment.wasCanceled() || appointment.blocker)
            continue;
        // A new entry starts with two null pointers, so the patient's first counted appointment
        // becomes both first and last.
        auto& [first, last] = firstAndLast[appointment.patientId];
        if (!first || startsEarlier(appointment, *first))
            first = &appointment;
        if (!last || startsEarlier(*last, appointment))
            last = &appointment;
    }

    std::vector<AppointmentWithDetails> combined;
    combined.reserve(appointments.size());
    for (const Appointment& appointment : appointments) {
        const auto therapist = therapistsById.find(appointment.therapistId);
        if (therapist == therapistsById.end())
            continue;
        // A blocker keeps this placeholder, so its patient id is never looked up.
        const Patient* patient = &blockerPlaceholderPatient();
        if (!appointment.blocker) {
            const auto found = patientsById.find(appointment.patientId);
            if (found == patientsById.end())
                continue;
            patient = found->second;
        }
        AppointmentWithDetails details;
        details.appointment = appointment;
        details.therapist = *therapist->second;
        details.patient = *patient;
        if (appointment.id && !appointment.blocker) {
            for (const AppointmentTreatment* link : groupOf(linksByAppointment, *appointment.id)) {
                // A link to a treatment that is not in the list is skipped; the appointment itself
                // stays.
                if (const auto treatment = treatmentsById.find(link->treatmentId); treatment != treatmentsById.end())
                    details.treatments.push_back(*treatment->second);
            }
        }
        if (!appointment.blocker) {
            const Complaint* newest = nullptr;
            for (const Complaint* complaint : groupOf(complaintsByPatient, appointment.patientId)) {
                // A complaint created exactly at the end still counts.
                if (complaint->createdAt.isAfter(appointment.end))
                    continue;
                if (!newest || complaint->createdAt.isAfter(newest->createdAt))
                    newest = complaint;
            }
            if (newest)
                details.painArea = ComplaintMapper::toPainArea(*newest);
        }
        if (roomManagement && appointment.roomId) {
            if (const auto room = roomsById.find(*appointment.roomId); room != roomsById.end())
                details.room = *room->second;
        }
        if (const auto counted = firstAndLast.find(appointment.patientId);
            counted != firstAndLast.end() && !appointment.blocker) {
            // Compares addresses, not ids, so it also works without an id. Both loops must
            // therefore take the appointments by reference from the same vector.
            details.isFirstAppointment = counted->second.first == &appointment;
            details.isLastAppointment = counted->second.second == &appointment;
        }
        combined.push_back(std::move(details));
    }
    return combined;
}
