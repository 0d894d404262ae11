#pragma once

#include <vector>

#include "app/data/entities/appointment_with_details.h"
#include "platform/reactive/stream.h"

class OfficeService;
class UniversalAssociationService;
class UniversalDetailsService;
class UniversalEntityService;

// Every live appointment with its therapist, patient, treatments, complaint, room and practice, anew on every
// change of one of them.
Stream<std::vector<AppointmentWithDetails>> observeAppointmentsWithDetails(UniversalEntityService& entities,
                                                                           UniversalAssociationService& links,
                                                                           UniversalDetailsService& details,
                                                                           OfficeService& office);
