/*
 * Turns a gender into its German label, with the optional overload handing a present value to the
 * plain one.
 */
#include "app/data/entities/gender_label.h"

using namespace Qt::StringLiterals;

QString genderTypeLabel(GenderType gender)
{
    switch (gender) {
    case GenderType::male:
        return u"männlich"_s;
    case GenderType::female:
        return u"weiblich"_s;
    case GenderType::diverse:
        return u"divers"_s;
    case GenderType::notSpecified:
        break;
    }
    // Also catches a number cast to the enum that matches no enumerator.
    return u"Keine Angabe"_s;
}

QString genderTypeLabel(const std::optional<GenderType>& gender, const QString& unset)
{
    return gender ? genderTypeLabel(*gender) : unset;
}
