#pragma once

#include <optional>

#include <QString>

// The background pictures of the patient, therapist and appointment detail screens, by gender: the female
// picture when isFemaleGender holds, else the male one.
QString patientBackgroundImage(const std::optional<QString>& patientGender);
QString therapistBackgroundImage(const std::optional<QString>& therapistGender);
// The therapist's word comes first in the file name, although the patient's gender is the first argument.
QString appointmentBackgroundImage(const std::optional<QString>& patientGender,
                                   const std::optional<QString>& therapistGender);
