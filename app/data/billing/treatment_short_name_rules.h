#pragma once

// The standard short names of the German remedy catalogue ("KG", "MT", "MLD-45" …) for free treatment
// names. The rules are searched in order and the first match wins, so the specific names come before the
// general ones ("schlingentischextension" before "extension", "hausbesuchsozial" before "hausbesuch").

#include <optional>
#include <span>

#include <QString>

struct TreatmentShortNameRule {
    const char16_t* matchKey; // lower-case ASCII letters and digits
    const char16_t* shortName;

    // A key of at most three characters matches only a whole key ("mld" is not found in "mlda"); a longer
    // one anywhere inside it.
    bool matches(const QString& key) const;
};

// The 83 rules in search order.
std::span<const TreatmentShortNameRule> treatmentShortNameRules();

// The short name of the first rule matching the name's compactTreatmentKey; none for an empty key or when
// no rule matches.
std::optional<QString> standardTreatmentShortNameFor(const QString& name);
