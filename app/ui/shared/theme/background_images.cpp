/*
 * Composes the file paths of the detail screens' background pictures from one folder, a screen
 * word and the gender word of each person involved.
 */
#include "app/ui/shared/theme/background_images.h"

namespace {

QString genderWord(bool female)
{
    return female ? QStringLiteral("female") : QStringLiteral("male");
}

const QString kBackgroundFolder = QStringLiteral("assets/images/background");

} // namespace

QString patientBackgroundImage(bool femalePatient)
{
    return kBackgroundFolder + QStringLiteral("/patient_") + genderWord(femalePatient) + QStringLiteral(".webp");
}

QString therapistBackgroundImage(bool femaleTherapist)
{
    return kBackgroundFolder + QStringLiteral("/therapist_") + genderWord(femaleTherapist) + QStringLiteral(".webp");
}

// A female patient treated by a male therapist gives "appointment_male_female.webp"; swapping the
// two words would pick the wrong picture without any error.
QString appointmentBackgroundImage(bool femalePatient, bool femaleTherapist)
{
    return kBackgroundFolder + QStringLiteral("/appointment_") + genderWord(femaleTherapist) + QLatin1Char('_')
           + genderWord(femalePatient) + QStringLiteral(".webp");
}
