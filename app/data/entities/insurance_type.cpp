#include "app/data/entities/insurance_type.h"

#include <array>

namespace {

constexpr std::array kAll = {InsuranceType::private_, InsuranceType::law, InsuranceType::professionalAssociation,
                             InsuranceType::selfPayer, InsuranceType::other};

} // namespace

QString dbValue(InsuranceType type)
{
    switch (type) {
    case InsuranceType::private_:
        return QStringLiteral("private");
    case InsuranceType::law:
        return QStringLiteral("law");
    case InsuranceType::professionalAssociation:
        return QStringLiteral("professionalAssociation");
    case InsuranceType::selfPayer:
        return QStringLiteral("selfPayer");
    case InsuranceType::other:
        break;
    }
    return QStringLiteral("other");
}

QString insuranceTypeLabel(InsuranceType type)
{
    switch (type) {
    case InsuranceType::private_:
        return QStringLiteral("Privat");
    case InsuranceType::law:
        return QStringLiteral("Gesetzlich");
    case InsuranceType::professionalAssociation:
        return QStringLiteral("Berufsgenossenschaft");
    case InsuranceType::selfPayer:
        return QStringLiteral("Selbstzahler");
    case InsuranceType::other:
        break;
    }
    return QStringLiteral("Sonstige");
}

std::optional<InsuranceType> insuranceTypeFromDbValue(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    for (const InsuranceType type : kAll) {
        if (dbValue(type) == *text)
            return type;
    }
    return std::nullopt;
}

bool isStatutoryInsurance(const std::optional<QString>& text)
{
    return insuranceTypeFromDbValue(text) == InsuranceType::law;
}

QList<InsuranceType> selectableInsuranceTypes(bool statutoryAllowed, bool privateAllowed,
                                              std::optional<InsuranceType> current)
{
    QList<InsuranceType> types;
    for (const InsuranceType type : kAll) {
        const bool allowed = (type != InsuranceType::law || statutoryAllowed)
            && (type != InsuranceType::private_ || privateAllowed);
        if (allowed || type == current)
            types.append(type);
    }
    return types;
}
