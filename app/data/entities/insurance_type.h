#pragma once

#include <optional>

#include <QList>
#include <QString>

// A patient's insurance (the patient's `insurance_type` text). `law` is the statutory health insurance.
// `private` is a C++ keyword, hence `private_`.
enum class InsuranceType { private_, law, professionalAssociation, selfPayer, other };

// The stored text: "private", "law", "professionalAssociation", "selfPayer", "other".
QString dbValue(InsuranceType type);
// The German label: "Privat", "Gesetzlich", "Berufsgenossenschaft", "Selbstzahler", "Sonstige".
QString insuranceTypeLabel(InsuranceType type);
// The type whose stored text equals the text exactly (case and blanks matter); none otherwise.
std::optional<InsuranceType> insuranceTypeFromDbValue(const std::optional<QString>& text);
// True exactly when the stored text reads as `law`.
bool isStatutoryInsurance(const std::optional<QString>& text);
// All types in declaration order, without `law` when statutory insurance may not be chosen and without
// `private_` when private insurance may not be chosen; the current choice always stays.
QList<InsuranceType> selectableInsuranceTypes(bool statutoryAllowed, bool privateAllowed,
                                              std::optional<InsuranceType> current = std::nullopt);
