#include "app/ui/shared/theme/background_images.h"

#include "app/data/entities/gender_type.h"

namespace {

QString genderWord(const std::optional<QString>& gender)
{
    return isFemaleGender(gender) ? QStringLiteral("female") : QStringLiteral("male");
}

const QString kBackgroundFolder = QStringLiteral("assets/images/background");

} // namespace

QString patientBackgroundImage(const std::optional<QString>& patientGender)
{
    return kBackgroundFolder + QStringLiteral("/patient_") + genderWord(patientGender) + QStringLiteral(".webp");
}

QString therapistBackgroundImage(const std::optional<QString>& therapistGender)
{
    return kBackgroundFolder + QStringLiteral("/therapist_") + genderWord(therapistGender) + QStringLiteral(".webp");
}

QString appointmentBackgroundImage(const std::optional<QString>& patientGender,
                                   const std::optional<QString>& therapistGender)
{
    return kBackgroundFolder + QStringLiteral("/appointment_") + genderWord(therapistGender) + QLatin1Char('_')
           + genderWord(patientGender) + QStringLiteral(".webp");
}
