/*
 * Scans the list once and gives up at the second therapist not deleted; the `active` flag plays no
 * part.
 */
#include "app/data/services/therapists/sole_active_therapist.h"

std::optional<Therapist> soleActiveTherapist(const std::vector<Therapist>& therapists)
{
    std::optional<Therapist> found;
    for (const Therapist& therapist : therapists) {
        if (therapist.deleted)
            continue;
        if (found)
            return std::nullopt;
        found = therapist;
    }
    return found;
}
