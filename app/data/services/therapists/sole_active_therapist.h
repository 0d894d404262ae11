#pragma once

#include <optional>
#include <vector>

#include "app/data/entities/therapist.h"

// The only therapist of the list that is not deleted; none when there is none or there are several. A
// practice with one therapist hides the therapist columns and pills.
std::optional<Therapist> soleActiveTherapist(const std::vector<Therapist>& therapists);
