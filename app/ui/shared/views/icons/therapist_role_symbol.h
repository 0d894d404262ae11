#pragma once

// The icon of a therapist role wherever roles are drawn: a standing figure, a leaf, a dumbbell.

#include "app/data/entities/therapist_role.h"
#include "app/ui/shared/views/icons/symbol.h"

inline Symbol therapistRoleSymbol(TherapistRole role)
{
    switch (role) {
    case TherapistRole::physiotherapist:
        return Symbol{0xE92C};
    case TherapistRole::heilpraktiker:
        return Symbol{0xEB4C};
    case TherapistRole::sportTherapist:
        return Symbol{0xEB43};
    }
    return Symbols::info;
}
