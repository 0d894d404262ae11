#pragma once

// Names the therapist page shows for roles and palette colours.

#include <optional>
#include <vector>

#include <QColor>
#include <QString>

#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_role.h"

namespace therapist_detail {

// The roles in the order the page lists them.
const std::vector<TherapistRole>& allTherapistRoles();
// "Physiotherapeut" / "Physiotherapeutin", ...
QString roleLabel(TherapistRole role, bool female);
QString roleDescription(TherapistRole role);
// The masculine label the toasts use.
QString roleToastLabel(TherapistRole role);

// The first letters of first and last name (each when present), upper-cased.
QString therapistInitials(const Therapist& therapist);

// The palette indices offered in the picker and handed to new therapists (1 and 2 are kept, never given).
const std::vector<int>& offeredColorIndices();
// The palette's names for 0 to 9; "Farbe " + (index + 1) beyond.
QString colorName(qint64 index);
// "#4FA571": the RGB digits in upper case.
QString colorHexText(const QColor& color);
// The palette index of exactly this colour; none for a colour outside the palette.
std::optional<int> paletteIndexOf(const QColor& color);

} // namespace therapist_detail
