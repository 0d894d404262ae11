/*
 * Converts between the gender enum and text. Reading compares a trimmed, lower-cased copy against
 * fixed words, so those words must be written in lower case here.
 */
#include "app/data/entities/gender_type.h"

namespace {

QString normalized(const QString& value)
{
    return value.trimmed().toLower();
}

} // namespace

QString genderTypeName(GenderType gender)
{
    switch (gender) {
    case GenderType::male:
        return QStringLiteral("male");
    case GenderType::female:
        return QStringLiteral("female");
    case GenderType::diverse:
        return QStringLiteral("diverse");
    case GenderType::notSpecified:
        break;
    }
    return QStringLiteral("notSpecified");
}

bool isFemaleGender(const std::optional<QString>& value)
{
    if (!value)
        return false;
    const QString text = normalized(*value);
    return text == u"female" || text == u"weiblich" || text == u"frau";
}

// Absent and blank texts give none, while an unknown word gives a value: "  Frau " becomes female,
// "x" becomes notSpecified.
std::optional<GenderType> genderTypeFromValue(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    const QString text = normalized(*value);
    if (text.isEmpty())
        return std::nullopt;
    if (isFemaleGender(text))
        return GenderType::female;
    if (text == u"male" || text == u"männlich" || text == u"herr")
        return GenderType::male;
    if (text == u"diverse" || text == u"divers")
        return GenderType::diverse;
    // The stored name "notSpecified" arrives here too, as "notspecified", and so survives a round
    // trip.
    return GenderType::notSpecified;
}
