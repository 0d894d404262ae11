/*
 * Parses the salutation texts and resolves the form of address for one patient. In both classes
 * tryParse reports an unknown text as none, while fromString falls back to informal. The resolving
 * functions rely on that difference: they read the patient's value with tryParse and the policy
 * with fromString.
 */
#include "app/data/services/patients/salutation.h"

using namespace Qt::StringLiterals;

namespace {

QString normalized(const std::optional<QString>& text)
{
    // None becomes an empty text, which matches no keyword, so the parsers need no separate case
    // for it.
    return text ? text->trimmed().toLower() : QString();
}

} // namespace

Salutation Salutation::fromString(const std::optional<QString>& text)
{
    return normalized(text) == u"formal" ? formal : informal;
}

std::optional<Salutation> Salutation::tryParse(const std::optional<QString>& text)
{
    const QString value = normalized(text);
    if (value == u"formal")
        return Salutation(formal);
    if (value == u"informal")
        return Salutation(informal);
    return std::nullopt;
}

QString Salutation::name() const
{
    return value_ == formal ? u"formal"_s : u"informal"_s;
}

SalutationPolicy SalutationPolicy::fromString(const std::optional<QString>& text)
{
    return tryParse(text).value_or(SalutationPolicy(informal));
}

std::optional<SalutationPolicy> SalutationPolicy::tryParse(const std::optional<QString>& text)
{
    const QString value = normalized(text);
    if (value == u"formal")
        return SalutationPolicy(formal);
    if (value == u"ask")
        return SalutationPolicy(ask);
    if (value == u"informal")
        return SalutationPolicy(informal);
    return std::nullopt;
}

QString SalutationPolicy::name() const
{
    switch (value_) {
    case formal:
        return u"formal"_s;
    case ask:
        return u"ask"_s;
    case informal:
        break;
    }
    return u"informal"_s;
}

Salutation resolveSalutation(const std::optional<QString>& policyText, const std::optional<QString>& patientValue)
{
    // Comes before the policy, so a patient's own "informal" holds even under a formal one.
    if (const std::optional<Salutation> own = Salutation::tryParse(patientValue))
        return *own;
    // The policy "ask" ends as informal here for as long as the patient has no known choice.
    const bool formal = SalutationPolicy::fromString(policyText) == SalutationPolicy::formal;
    return formal ? Salutation::formal : Salutation::informal;
}

bool salutationQuestionPending(const std::optional<QString>& policyText, const std::optional<QString>& patientValue)
{
    // An unknown patient text counts as not chosen, so the question stays open.
    return SalutationPolicy::fromString(policyText) == SalutationPolicy::ask && !Salutation::tryParse(patientValue);
}
