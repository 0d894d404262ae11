#pragma once

// The German labels of the gender choice, shared by every form and card that shows one.

#include <optional>

#include <QString>

#include "app/data/entities/gender_type.h"

// "männlich", "weiblich", "divers"; "Keine Angabe" for notSpecified.
QString genderTypeLabel(GenderType gender);
// As above; `unset` when no gender is given.
QString genderTypeLabel(const std::optional<GenderType>& gender, const QString& unset);
