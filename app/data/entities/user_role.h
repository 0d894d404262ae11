#pragma once

#include <optional>

#include <QString>

// The role of a user of the practice (the profile's `role` text).
enum class UserRole { admin, therapist, receptionist };

// The stored text, the value's name: "admin", "therapist", "receptionist".
QString dbValue(UserRole role);
// "Admin", "Therapeut", "Empfang".
QString label(UserRole role);
// The role the text names, trimmed and lower-cased. None and any other text give `admin`: the access
// rules decide elsewhere what an unknown role may do.
UserRole userRoleFromValue(const std::optional<QString>& text);
