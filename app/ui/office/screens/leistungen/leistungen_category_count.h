#pragma once

#include "app/data/services/appointmentfinder/therapist_role_usage.h"

// The catalogue categories the therapists' roles use but that have no entry yet (0 to 3): the badge of
// the catalogue in the scaffold and on the practice page.
int emptyLeistungenCategoryCount(bool hasServiceBlocks, bool hasSportTherapies, bool hasTreatments,
                                 const TherapistRoleUsage& roleUsage);
