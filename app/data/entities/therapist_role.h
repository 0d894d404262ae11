#pragma once

#include <optional>

#include <QList>
#include <QString>

// A kind of treatment a therapist gives (the therapist's `roles` text lists them).
enum class TherapistRole { physiotherapist, heilpraktiker, sportTherapist };

// The stored value: "physiotherapist", "heilpraktiker", "sport_therapist".
QString dbValue(TherapistRole role);
// The role whose stored value equals the text trimmed and lower-cased; none otherwise.
std::optional<TherapistRole> therapistRoleFromValue(const QString& text);
// The roles of a comma-separated stored list in text order, duplicates kept, unknown parts dropped; none
// or a blank text give no roles.
QList<TherapistRole> parseTherapistRoleList(const std::optional<QString>& text);
// The stored values joined by "," without blanks, first occurrence of each kept; none for no roles.
std::optional<QString> encodeTherapistRoleList(const QList<TherapistRole>& roles);
