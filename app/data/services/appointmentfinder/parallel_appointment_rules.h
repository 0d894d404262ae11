#pragma once

#include <vector>

#include "app/data/entities/appointment.h"
#include "app/data/entities/therapist.h"

// Whether a new appointment of `therapist` may overlap `overlapped`: always for a sport therapist; otherwise
// only when every non-deleted one among them did not take place with the patient at fault (did not show up,
// cancelled late), and never over nothing.
bool parallelAllowedOver(const std::vector<Appointment>& overlapped, const Therapist& therapist);
