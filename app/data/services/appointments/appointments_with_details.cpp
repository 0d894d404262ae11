/*
 * Joins eight live queries into one stream of appointment aggregates. The appointment rows lead,
 * the other seven streams travel in a tuple, and observeList runs the lambda on their values.
 * Nothing is kept here between calls: each call asks the services for their streams anew.
 */
#include "app/data/services/appointments/appointments_with_details.h"

#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/room.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/universal/universal_entity_service.h"

Stream<std::vector<AppointmentWithDetails>> observeAppointmentsWithDetails(UniversalEntityService& entities,
                                                                           UniversalAssociationService& links,
                                                                           UniversalDetailsService& details,
                                                                           OfficeService& office)
{
    // The lambda takes its lists by position: first the appointments, then the tuple's entries in
    // order. A table added to the tuple needs its parameter at the same place.
    return details.observeList<AppointmentWithDetails>(
        entities.observe<Appointment>(),
        std::make_tuple(entities.observe<Therapist>(), entities.observe<Patient>(), links.observe<AppointmentTreatment>(),
                        entities.observe<Treatment>(), entities.observe<Complaint>(), entities.observe<Room>(),
                        office.observeOffice()),
        [](const std::vector<Appointment>& appointments, const std::vector<Therapist>& therapists,
           const std::vector<Patient>& patients, const std::vector<AppointmentTreatment>& treatmentLinks,
           const std::vector<Treatment>& treatments, const std::vector<Complaint>& complaints,
           const std::vector<Room>& rooms, const std::optional<Office>& practice) {
            // Documents, signatures, prescriptions and sent emails are not among the inputs, so
            // indicators that depend on them are not worked out on this path.
            return combineAppointmentsWithDetails(appointments, therapists, patients, treatmentLinks, treatments,
                                                  complaints, rooms, practice);
        });
}
