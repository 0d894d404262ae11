/*
 * Builds a callable that starts a fresh coroutine on each call. The coroutine loads eight lists in
 * sequence and hands them to combineAppointmentsWithDetails, which produces the result. Nothing is
 * cached between calls, so each call reads the tables again.
 */
#include "app/data/billing/appointment_details_source.h"

#include <optional>

#include "app/data/database/daos/appointment_treatment_dao.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/office.h"
#include "app/data/entities/room.h"
#include "app/data/services/universal/universal_entity_service.h"

namespace {

// Both pointers are taken by value, so the coroutine frame owns a share of each service. The
// services stay alive across every suspension, even if the source function that started the read
// is destroyed meanwhile.
QCoro::Task<std::vector<AppointmentWithDetails>> readAppointmentsWithDetails(
    std::shared_ptr<UniversalEntityService> entities, std::shared_ptr<AppointmentTreatmentDao> links)
{
    // A QCoro task starts when it is called, not when it is awaited. Awaiting each one before
    // calling the next keeps the reads one at a time.
    QCoro::Task<std::vector<Appointment>> readingAppointments = entities->getAll<Appointment>();
    const std::vector<Appointment> appointments = co_await readingAppointments;
    QCoro::Task<std::vector<Therapist>> readingTherapists = entities->getAll<Therapist>();
    const std::vector<Therapist> therapists = co_await readingTherapists;
    QCoro::Task<std::vector<Patient>> readingPatients = entities->getAll<Patient>();
    const std::vector<Patient> patients = co_await readingPatients;
    QCoro::Task<std::vector<AppointmentTreatment>> readingLinks = links->getAll();
    const std::vector<AppointmentTreatment> appointmentTreatments = co_await readingLinks;
    QCoro::Task<std::vector<Treatment>> readingTreatments = entities->getAll<Treatment>();
    const std::vector<Treatment> treatments = co_await readingTreatments;
    QCoro::Task<std::vector<Complaint>> readingComplaints = entities->getAll<Complaint>();
    const std::vector<Complaint> complaints = co_await readingComplaints;
    QCoro::Task<std::vector<Room>> readingRooms = entities->getAll<Room>();
    const std::vector<Room> rooms = co_await readingRooms;
    // This list can be empty, and front() on an empty vector is undefined, so the result is turned
    // into an optional first.
    QCoro::Task<std::vector<Office>> readingOffices = entities->getAll<Office>();
    const std::vector<Office> offices = co_await readingOffices;
    // The local table holds the current practice only.
    const std::optional<Office> office = offices.empty() ? std::nullopt : std::optional<Office>(offices.front());
    co_return combineAppointmentsWithDetails(appointments, therapists, patients, appointmentTreatments, treatments,
                                             complaints, rooms, office);
}

} // namespace

AppointmentsWithDetailsSource localAppointmentsWithDetailsSource(std::shared_ptr<UniversalEntityService> entities,
                                                                std::shared_ptr<AppointmentTreatmentDao> links)
{
    // The captures keep both services alive as long as a copy of this source exists. The lambda is
    // a plain function that passes copies on, so the running coroutine doesn't depend on the
    // captures.
    return [entities = std::move(entities), links = std::move(links)] {
        return readAppointmentsWithDetails(entities, links);
    };
}
