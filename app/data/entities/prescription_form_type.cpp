/*
 * Translates prescription form types to and from stored texts, recognises them in scanned text,
 * and relates them to insurance types. Stored texts are defined once, in the enum-to-text switch,
 * and parsing searches the type list for a match, so the two directions cannot drift apart.
 * Scanned values try that exact match first and then German keywords. The functions keep no state,
 * and unrecognised text gives none instead of a guess.
 */
#include "app/data/entities/prescription_form_type.h"

#include <array>
#include <initializer_list>

namespace {

// Both the parser and the selection list walk this array. A type left out could be stored but
// neither read back nor offered, and the order here is the order of the choices.
constexpr std::array kAll = {
    PrescriptionFormType::statutory,       PrescriptionFormType::statutoryBlanko,
    PrescriptionFormType::dentist,         PrescriptionFormType::dischargeManagement,
    PrescriptionFormType::private_,        PrescriptionFormType::professionalAssociation,
    PrescriptionFormType::other,
};

// The default branch puts a newly added type outside the group, so it would be offered even
// without statutory billing until it is listed here.
bool isStatutoryGroup(PrescriptionFormType type)
{
    switch (type) {
    case PrescriptionFormType::statutory:
    case PrescriptionFormType::statutoryBlanko:
    case PrescriptionFormType::dentist:
    case PrescriptionFormType::dischargeManagement:
        return true;
    default:
        return false;
    }
}

bool containsAny(const QString& text, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* word : words) {
        if (text.contains(QStringView(word)))
            return true;
    }
    return false;
}

} // namespace

QString dbValue(PrescriptionFormType type)
{
    switch (type) {
    case PrescriptionFormType::statutory:
        return QStringLiteral("statutory");
    case PrescriptionFormType::statutoryBlanko:
        return QStringLiteral("statutory_blanko");
    case PrescriptionFormType::dentist:
        return QStringLiteral("dentist");
    case PrescriptionFormType::dischargeManagement:
        return QStringLiteral("discharge_management");
    case PrescriptionFormType::private_:
        return QStringLiteral("private");
    case PrescriptionFormType::professionalAssociation:
        return QStringLiteral("professional_association");
    case PrescriptionFormType::other:
        break;
    }
    // Reached by `other`, and also by a type that has no case above, which would then be stored as
    // "other".
    return QStringLiteral("other");
}

std::optional<PrescriptionFormType> prescriptionFormTypeFromDbValue(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString normalized = text->trimmed().toLower();
    for (const PrescriptionFormType type : kAll) {
        if (dbValue(type) == normalized)
            return type;
    }
    return std::nullopt;
}

std::optional<PrescriptionFormType> prescriptionFormTypeFromScanValue(const Row& value)
{
    if (value.is_null())
        return std::nullopt;
    const QString text = textForm(value).trimmed().toLower();
    if (text.isEmpty())
        return std::nullopt;
    // Needed before the keywords: stored texts such as "statutory" and "dentist" contain none of
    // the German words and would otherwise give none.
    if (const auto stored = prescriptionFormTypeFromDbValue(text))
        return stored;
    // Order matters: a "Kassenrezept blanko" is a blank statutory form.
    if (containsAny(text, {u"blanko"}))
        return PrescriptionFormType::statutoryBlanko;
    if (containsAny(text, {u"zahn"}))
        return PrescriptionFormType::dentist;
    if (containsAny(text, {u"entlass"}))
        return PrescriptionFormType::dischargeManagement;
    if (containsAny(text, {u"berufsgenossenschaft", u"unfallversicherung", u"bg"}))
        return PrescriptionFormType::professionalAssociation;
    // Has to precede the "kasse" test: "Private Krankenkasse" contains both words and gives
    // `private_`.
    if (containsAny(text, {u"privat"}))
        return PrescriptionFormType::private_;
    if (containsAny(text, {u"kasse", u"gesetzlich", u"muster 13"}))
        return PrescriptionFormType::statutory;
    if (containsAny(text, {u"sonstig", u"bundeswehr"}))
        return PrescriptionFormType::other;
    return std::nullopt;
}

std::optional<InsuranceType> defaultInsuranceType(PrescriptionFormType type)
{
    switch (type) {
    case PrescriptionFormType::statutory:
    case PrescriptionFormType::statutoryBlanko:
    case PrescriptionFormType::dentist:
    case PrescriptionFormType::dischargeManagement:
        return InsuranceType::law;
    case PrescriptionFormType::private_:
        return InsuranceType::private_;
    case PrescriptionFormType::professionalAssociation:
        return InsuranceType::professionalAssociation;
    case PrescriptionFormType::other:
        break;
    }
    return std::nullopt;
}

// Narrower than the statutory group: `dentist` belongs to that group but gives false here.
bool showsIcd10(PrescriptionFormType type)
{
    return type == PrescriptionFormType::statutory || type == PrescriptionFormType::statutoryBlanko
        || type == PrescriptionFormType::dischargeManagement;
}

QList<PrescriptionFormType> selectablePrescriptionFormTypes(bool statutoryBillingEnabled,
                                                            std::optional<PrescriptionFormType> current)
{
    QList<PrescriptionFormType> types;
    for (const PrescriptionFormType type : kAll) {
        // An unset `current` equals no type. With billing off and `dentist` as the current choice,
        // the result is dentist, private_, professionalAssociation, other, so an existing record's
        // value stays selectable.
        if (statutoryBillingEnabled || !isStatutoryGroup(type) || type == current)
            types.append(type);
    }
    return types;
}

// Not the inverse of defaultInsuranceType: `dentist` implies `law`, which leads back to
// `statutory`. Self-payers share `other` with the insurance type of that name, whereas a missing
// insurance gives none.
std::optional<PrescriptionFormType> defaultPrescriptionFormTypeFor(std::optional<InsuranceType> insurance)
{
    if (!insurance)
        return std::nullopt;
    switch (*insurance) {
    case InsuranceType::private_:
        return PrescriptionFormType::private_;
    case InsuranceType::law:
        return PrescriptionFormType::statutory;
    case InsuranceType::professionalAssociation:
        return PrescriptionFormType::professionalAssociation;
    case InsuranceType::selfPayer:
    case InsuranceType::other:
        break;
    }
    return PrescriptionFormType::other;
}
