/*
 * Answers all questions about insurance types from one constant table: stored text, label, parsing
 * and the choices offered. Adding a type means extending the enum and this table, including the
 * array size.
 */
#include "app/data/entities/insurance_type.h"

#include "app/data/entities/enum_texts.h"

namespace {

// The order here is also the order of the choices in selectableInsuranceTypes.
constexpr std::array<EnumText<InsuranceType>, 5> kTypes{{
    {InsuranceType::private_, u"private", u"Privat"},
    {InsuranceType::law, u"law", u"Gesetzlich"},
    {InsuranceType::professionalAssociation, u"professionalAssociation", u"Berufsgenossenschaft"},
    {InsuranceType::selfPayer, u"selfPayer", u"Selbstzahler"},
    {InsuranceType::other, u"other", u"Sonstige"},
}};

} // namespace

QString dbValue(InsuranceType type)
{
    return storedText(kTypes, type);
}

QString insuranceTypeLabel(InsuranceType type)
{
    return labelText(kTypes, type);
}

std::optional<InsuranceType> insuranceTypeFromDbValue(const std::optional<QString>& text)
{
    return text ? enumFromStored(kTypes, *text) : std::nullopt;
}

bool isStatutoryInsurance(const std::optional<QString>& text)
{
    // An absent or unknown text yields none, which never equals `law`, so the result is false.
    return insuranceTypeFromDbValue(text) == InsuranceType::law;
}

QList<InsuranceType> selectableInsuranceTypes(bool statutoryAllowed, bool privateAllowed,
                                              std::optional<InsuranceType> current)
{
    QList<InsuranceType> types;
    for (const EnumText<InsuranceType>& entry : kTypes) {
        const InsuranceType type = entry.value;
        const bool allowed = (type != InsuranceType::law || statutoryAllowed)
            && (type != InsuranceType::private_ || privateAllowed);
        // Keeps a current value that is no longer allowed: with both flags false and current
        // `law`, the result is law, professionalAssociation, selfPayer, other.
        if (allowed || type == current)
            types.append(type);
    }
    return types;
}
