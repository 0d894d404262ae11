#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "app/data/entities/insurance_type.h"
#include "platform/values/row.h"

// The form a prescription was written on (the prescription's `form_type` text). The first four form the
// statutory group. `private` is a C++ keyword, hence `private_`.
enum class PrescriptionFormType {
    statutory,
    statutoryBlanko,
    dentist,
    dischargeManagement,
    private_,
    professionalAssociation,
    other,
};

// The stored text: "statutory", "statutory_blanko", "dentist", "discharge_management", "private",
// "professional_association", "other".
QString dbValue(PrescriptionFormType type);
// The type whose stored text equals the text trimmed and lower-cased; none for none, "" and other texts.
std::optional<PrescriptionFormType> prescriptionFormTypeFromDbValue(const std::optional<QString>& text);
// The type a scanned value names: a stored text, else the first keyword found in its text form
// ("blanko", "zahn", "entlass", "berufsgenossenschaft"/"unfallversicherung"/"bg", "privat",
// "kasse"/"gesetzlich"/"muster 13", "sonstig"/"bundeswehr"); none for null and when nothing matches.
std::optional<PrescriptionFormType> prescriptionFormTypeFromScanValue(const Row& value);

// The insurance a form type implies; none for `other`.
std::optional<InsuranceType> defaultInsuranceType(PrescriptionFormType type);
// The statutory information section shows and edits the ICD-10 code only for these types.
bool showsIcd10(PrescriptionFormType type);
// All types in declaration order; without statutory billing the statutory group is left out, except the
// current choice.
QList<PrescriptionFormType> selectablePrescriptionFormTypes(bool statutoryBillingEnabled,
                                                            std::optional<PrescriptionFormType> current = std::nullopt);
// The form type an insurance usually comes with; none for none.
std::optional<PrescriptionFormType> defaultPrescriptionFormTypeFor(std::optional<InsuranceType> insurance);
