/*
 * Converts the insurance scope to and from its stored text, with the older on/off flag deciding
 * when the text names no scope.
 */
#include "app/data/entities/insurance_scope.h"

QString dbValue(InsuranceScope scope)
{
    switch (scope) {
    case InsuranceScope::both:
        return QStringLiteral("both");
    case InsuranceScope::privateOnly:
        return QStringLiteral("private_only");
    case InsuranceScope::statutoryOnly:
        break;
    }
    return QStringLiteral("statutory_only");
}

InsuranceScope insuranceScopeFromValue(const std::optional<QString>& text, std::optional<bool> statutoryBillingEnabled)
{
    if (text) {
        const QString normalized = text->trimmed().toLower();
        for (const InsuranceScope scope : {InsuranceScope::both, InsuranceScope::privateOnly, InsuranceScope::statutoryOnly}) {
            if (dbValue(scope) == normalized)
                return scope;
        }
    }
    // Comparing the optional with false is true only for a flag that is set to false;
    // `!statutoryBillingEnabled` would instead test whether it is unset.
    return statutoryBillingEnabled == false ? InsuranceScope::privateOnly : InsuranceScope::both;
}
