#pragma once

#include <optional>

#include <QString>

// Which kinds of insurance the practice serves (the practice's `insurance_scope` text).
enum class InsuranceScope { both, privateOnly, statutoryOnly };

// The stored text: "both", "private_only", "statutory_only".
QString dbValue(InsuranceScope scope);
// The scope the stored text names (trimmed, lower-cased); for none or another text, `privateOnly` when
// statutory billing is off (false), else `both` (also when the flag is unset).
InsuranceScope insuranceScopeFromValue(const std::optional<QString>& text, std::optional<bool> statutoryBillingEnabled);
