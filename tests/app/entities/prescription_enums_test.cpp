/*
 * Checks the conversions between stored texts and the enums for prescription forms, insurance
 * types, insurance scopes and scan engines, and the rules that link forms with insurances. Most
 * tests run a table through free functions that take a value and return one, so no key, clock or
 * fixture is needed. The readers differ in strictness: some ignore case and blanks, others want
 * the exact text, and they also differ in whether unknown text gives no value or a default.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/data/entities/insurance_scope.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/entities/prescription_form_type.h"
#include "app/data/entities/prescription_scan_engine.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using Form = PrescriptionFormType;
using Insurance = InsuranceType;

// The order matters: the selection tests compare whole lists against this one, and list equality
// includes the order of the entries. A new form type belongs here at the place where it should be
// offered.
const Form kAllForms[] = {Form::statutory,
                          Form::statutoryBlanko,
                          Form::dentist,
                          Form::dischargeManagement,
                          Form::private_,
                          Form::professionalAssociation,
                          Form::other};
// Used both as the expected full selection, where the order counts, and for the round trip of the
// stored texts.
const Insurance kAllInsurances[] = {Insurance::private_, Insurance::law, Insurance::professionalAssociation,
                                    Insurance::selfPayer, Insurance::other};

} // namespace

TEST(PrescriptionFormTypes, StoredTextsAndDerivedValues)
{
    struct Case {
        Form type;
        const char* stored;
        std::optional<Insurance> insurance;
        bool icd10;
    };
    // Statutory insurance and the ICD-10 field do not go hand in hand: the dentist form implies
    // Insurance::law but shows no code. Form::other implies no insurance at all.
    const Case cases[] = {
        {Form::statutory, "statutory", Insurance::law, true},
        {Form::statutoryBlanko, "statutory_blanko", Insurance::law, true},
        {Form::dentist, "dentist", Insurance::law, false},
        {Form::dischargeManagement, "discharge_management", Insurance::law, true},
        {Form::private_, "private", Insurance::private_, false},
        {Form::professionalAssociation, "professional_association", Insurance::professionalAssociation, false},
        {Form::other, "other", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(dbValue(c.type), QString::fromLatin1(c.stored));
        EXPECT_EQ(prescriptionFormTypeFromDbValue(QString::fromLatin1(c.stored)), c.type);
        EXPECT_EQ(defaultInsuranceType(c.type), c.insurance);
        EXPECT_EQ(showsIcd10(c.type), c.icd10);
    }
}

TEST(PrescriptionFormTypes, FromDbValueIgnoresCaseAndBlanksOnly)
{
    struct Case {
        std::optional<QString> text;
        std::optional<Form> want;
    };
    // Only the stored spelling counts once case and outer blanks are removed. The enumerator's
    // name "statutoryBlanko" lacks the underscore, and "privat" is a scan keyword but not a stored
    // text, so both give no value.
    const Case cases[] = {
        {u" Statutory_Blanko "_s, Form::statutoryBlanko},
        {u"PRIVATE"_s, Form::private_},
        {u"statutoryBlanko"_s, std::nullopt},
        {u"privat"_s, std::nullopt},
        {u""_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(prescriptionFormTypeFromDbValue(c.text), c.want);
    }
}

TEST(PrescriptionFormTypes, FromScanValue)
{
    struct Case {
        const char* name;
        Row value;
        std::optional<Form> want;
    };
    // Stored texts are recognised first in form, then keywords anywhere in the text, and several
    // keywords can match at once. "Kassenrezept blanko" must yield the blanko form although it
    // contains "kasse", and "Gesetzliche Unfallversicherung" the professional association although
    // it contains "gesetzlich". Even the "bg" inside "Rezeptabgabe" counts. Changing the order of
    // the checks changes these results. A value that is not text gives no type, so the number 13
    // is not read as "Muster 13".
    const Case cases[] = {
        {"stored text", " Dentist ", Form::dentist},
        {"muster 13", "Muster 13", Form::statutory},
        {"kasse", "Kassenrezept", Form::statutory},
        {"gesetzlich", "Gesetzliche Krankenversicherung", Form::statutory},
        {"privat", "Privatrezept", Form::private_},
        {"zahn", "Zahnarzt", Form::dentist},
        {"entlass", "Entlassmanagement", Form::dischargeManagement},
        {"bg", "BG Klinik", Form::professionalAssociation},
        {"unfallversicherung", "Gesetzliche Unfallversicherung", Form::professionalAssociation},
        {"blanko comes first", "Kassenrezept blanko", Form::statutoryBlanko},
        {"bg anywhere in a word", "Rezeptabgabe", Form::professionalAssociation},
        {"bundeswehr", "Bundeswehr", Form::other},
        {"sonstig", "Sonstige", Form::other},
        {"no keyword", "Heilmittelverordnung", std::nullopt},
        {"blank", "  ", std::nullopt},
        {"null", nullptr, std::nullopt},
        {"number", 13, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prescriptionFormTypeFromScanValue(c.value), c.want);
    }
}

TEST(PrescriptionFormTypes, Selectable)
{
    struct Case {
        const char* name;
        bool statutoryBilling;
        std::optional<Form> current;
        QList<Form> want;
    };
    // Without statutory billing the statutory forms disappear, except one that is already chosen,
    // so that an existing prescription can still show its type. It keeps its usual place, which
    // puts dentist first here. A current type that is offered anyway must not appear twice.
    const Case cases[] = {
        {"statutory billing", true, std::nullopt, QList<Form>(std::begin(kAllForms), std::end(kAllForms))},
        {"no statutory billing", false, std::nullopt, {Form::private_, Form::professionalAssociation, Form::other}},
        {"current statutory type stays", false, Form::dentist,
         {Form::dentist, Form::private_, Form::professionalAssociation, Form::other}},
        {"current non-statutory type", false, Form::other, {Form::private_, Form::professionalAssociation, Form::other}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectablePrescriptionFormTypes(c.statutoryBilling, c.current), c.want);
    }
}

TEST(InsuranceTypes, StoredTextsAreExact)
{
    struct Case {
        std::optional<QString> text;
        std::optional<Insurance> want;
    };
    // Unlike the form types, these texts are matched exactly: "Law" and " law" give no value. The
    // stored text here is "professionalAssociation", while the form type stores
    // "professional_association", so the two cannot be swapped.
    const Case cases[] = {
        {u"law"_s, Insurance::law},
        {u"professionalAssociation"_s, Insurance::professionalAssociation},
        {u"selfPayer"_s, Insurance::selfPayer},
        {u"Law"_s, std::nullopt},
        {u" law"_s, std::nullopt},
        {u"professional_association"_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(insuranceTypeFromDbValue(c.text), c.want);
        // The check takes the raw text and must agree with the reader, so text that reads as no
        // type is not statutory either.
        EXPECT_EQ(isStatutoryInsurance(c.text), c.want == Insurance::law);
    }
    for (const Insurance type : kAllInsurances)
        EXPECT_EQ(insuranceTypeFromDbValue(dbValue(type)), type);
}

TEST(InsuranceTypes, DefaultFormTypes)
{
    struct Case {
        std::optional<Insurance> insurance;
        std::optional<Form> want;
    };
    // This is not the reverse of defaultInsuranceType: selfPayer leads to Form::other, but
    // Form::other leads back to no insurance.
    const Case cases[] = {
        {Insurance::private_, Form::private_},
        {Insurance::law, Form::statutory},
        {Insurance::professionalAssociation, Form::professionalAssociation},
        {Insurance::selfPayer, Form::other},
        {Insurance::other, Form::other},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultPrescriptionFormTypeFor(c.insurance), c.want);
}

TEST(InsuranceTypes, Selectable)
{
    struct Case {
        const char* name;
        bool statutory, privately;
        std::optional<Insurance> current;
        QList<Insurance> want;
    };
    // The two flags remove law and private_ independently; the other three types stay on offer.
    // With Insurance::law already chosen and statutory billing off, law returns to its usual
    // second place, so the result equals the full list.
    const Case cases[] = {
        {"all allowed", true, true, std::nullopt, QList<Insurance>(std::begin(kAllInsurances), std::end(kAllInsurances))},
        {"no statutory", false, true, std::nullopt,
         {Insurance::private_, Insurance::professionalAssociation, Insurance::selfPayer, Insurance::other}},
        {"no statutory but chosen", false, true, Insurance::law, QList<Insurance>(std::begin(kAllInsurances), std::end(kAllInsurances))},
        {"no private", true, false, std::nullopt,
         {Insurance::law, Insurance::professionalAssociation, Insurance::selfPayer, Insurance::other}},
        {"neither", false, false, Insurance::other, {Insurance::professionalAssociation, Insurance::selfPayer, Insurance::other}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectableInsuranceTypes(c.statutory, c.privately, c.current), c.want);
    }
}

TEST(InsuranceScopes, FromValue)
{
    struct Case {
        std::optional<QString> text;
        std::optional<bool> statutoryBilling;
        InsuranceScope want;
    };
    // A recognised text wins over the billing flag, so "private_only" stays private even when the
    // flag is true. The flag decides only when the text is missing or unknown: false gives
    // privateOnly, true or unset gives both. "privateOnly" is such an unknown text, which is why
    // its result changes with the flag.
    const Case cases[] = {
        {std::nullopt, false, InsuranceScope::privateOnly},
        {std::nullopt, std::nullopt, InsuranceScope::both},
        {std::nullopt, true, InsuranceScope::both},
        {u"STATUTORY_ONLY"_s, false, InsuranceScope::statutoryOnly},
        {u" statutory_only "_s, std::nullopt, InsuranceScope::statutoryOnly},
        {u"private_only"_s, true, InsuranceScope::privateOnly},
        {u"both"_s, false, InsuranceScope::both},
        {u"privateOnly"_s, false, InsuranceScope::privateOnly},
        {u"privateOnly"_s, true, InsuranceScope::both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(insuranceScopeFromValue(c.text, c.statutoryBilling), c.want);
    }
    EXPECT_EQ(dbValue(InsuranceScope::statutoryOnly), u"statutory_only"_s);
}

TEST(PrescriptionScanEngines, FromValueIsExact)
{
    // Only the exact text "ocr" selects OCR. Other spellings and a missing value fall back to ai,
    // so this reader returns an engine and not an optional.
    EXPECT_EQ(prescriptionScanEngineFromValue(u"ocr"_s), PrescriptionScanEngine::ocr);
    EXPECT_EQ(prescriptionScanEngineFromValue(u"ai"_s), PrescriptionScanEngine::ai);
    EXPECT_EQ(prescriptionScanEngineFromValue(u"OCR"_s), PrescriptionScanEngine::ai);
    EXPECT_EQ(prescriptionScanEngineFromValue(std::nullopt), PrescriptionScanEngine::ai);
    EXPECT_EQ(value(PrescriptionScanEngine::ocr), u"ocr"_s);
    EXPECT_EQ(label(PrescriptionScanEngine::ai), u"KI (Standard)"_s);
    EXPECT_EQ(label(PrescriptionScanEngine::ocr), u"Texterkennung (OCR)"_s);
}
