/*
 * Combines, checks and prints the optional fields of an insured person. Two notions of "missing"
 * are at work: the name and usability checks treat a blank text like an absent one, whereas
 * merging and printing look only at whether a value is present.
 */
#include "app/data/services/devices/insured_person_data.h"

#include <QStringList>

namespace {

bool isBlank(const std::optional<QString>& value)
{
    return !value || value->trimmed().isEmpty();
}

QString textOrNull(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("null");
}

// A present value wins even when blank: "Ulm" merged with an empty string gives the empty string.
template<class T>
std::optional<T> preferOther(const std::optional<T>& mine, const std::optional<T>& other)
{
    return other ? other : mine;
}

} // namespace

QString InsuredPersonData::fullName() const
{
    QStringList parts;
    // The list holds pointers, so no optional is copied; `**part` goes through the pointer and
    // then the optional. "Dr.", "Anna", a blank addition and "Meier" give "Dr. Anna Meier".
    for (const auto* part : {&namePrefix, &firstName, &nameAddition, &lastName}) {
        if (!isBlank(*part))
            parts.append(**part);
    }
    return parts.join(QLatin1Char(' '));
}

bool InsuredPersonData::isUsable() const
{
    return !isBlank(lastName) || !isBlank(insuranceNumber);
}

InsuredPersonData InsuredPersonData::mergeWith(const InsuredPersonData& other) const
{
    // A field left out here would still compile and come out absent from every merge, so a new
    // member must be added, in the order of declaration.
    return InsuredPersonData{
        .firstName = preferOther(firstName, other.firstName),
        .lastName = preferOther(lastName, other.lastName),
        .namePrefix = preferOther(namePrefix, other.namePrefix),
        .nameAddition = preferOther(nameAddition, other.nameAddition),
        .birthDate = preferOther(birthDate, other.birthDate),
        .gender = preferOther(gender, other.gender),
        .street = preferOther(street, other.street),
        .houseNumber = preferOther(houseNumber, other.houseNumber),
        .zipCode = preferOther(zipCode, other.zipCode),
        .city = preferOther(city, other.city),
        .countryCode = preferOther(countryCode, other.countryCode),
        .insuranceNumber = preferOther(insuranceNumber, other.insuranceNumber),
        .insurerName = preferOther(insurerName, other.insurerName),
        .insurerId = preferOther(insurerId, other.insurerId),
        .insuredKind = preferOther(insuredKind, other.insuredKind),
        .coverageStart = preferOther(coverageStart, other.coverageStart),
        .coverageEnd = preferOther(coverageEnd, other.coverageEnd),
    };
}

QString InsuredPersonData::toString() const
{
    return QStringLiteral("InsuredPersonData(%1, KVNR: %2, Kasse: %3/%4)")
        .arg(fullName(), textOrNull(insuranceNumber), textOrNull(insurerName), textOrNull(insurerId));
}
