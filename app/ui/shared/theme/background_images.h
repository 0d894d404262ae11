#pragma once

#include <QString>

// The background pictures of the patient, therapist and appointment detail screens: the female picture or
// the male one. The screens tell which from the person's gender (isFemaleGender); the theme knows no entity.
QString patientBackgroundImage(bool femalePatient);
QString therapistBackgroundImage(bool femaleTherapist);
// The therapist's word comes first in the file name, although the patient comes first in the arguments.
QString appointmentBackgroundImage(bool femalePatient, bool femaleTherapist);
