// Which required fields of a prescription are missing, per insurance and form type.
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "app/data/services/prescriptions/prescription_completeness.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using Field = PrescriptionRequiredField;

// Every field the checks read filled in.
Prescription complete(const QString& insuredType, std::optional<QString> formType)
{
    // The scan path and the indication key stay unset on purpose: the image URL and the ICD-10
    // code satisfy those checks alone, and the cases below swap one for the other.
    Prescription p;
    p.id = 1;
    p.scanImageUrl = u"https://example.invalid/scan.jpg"_s;
    p.date = DateTime::local(2026, 3, 2);
    p.numberOfAppointments = 6;
    p.insuredType = insuredType;
    p.insuranceCompany = u"Debeka"_s;
    p.diagnosis = u"Lumbalgie"_s;
    p.firstName = u"Erika"_s;
    p.lastName = u"Mustermann"_s;
    p.birthDate = DateTime::local(1958, 3, 12);
    p.patientStreet = u"Heidestraße"_s;
    p.patientHouseNumber = u"17"_s;
    p.patientZipCode = u"10557"_s;
    p.patientCity = u"Berlin"_s;
    p.doctor = u"Dr. med. Hans Beispiel"_s;
    p.officePhone = u"030 1234567"_s;
    p.officeStreet = u"Parkstraße"_s;
    p.officeHouseNumber = u"5a"_s;
    p.officeZipCode = u"10115"_s;
    p.officeCity = u"Berlin"_s;
    p.formType = std::move(formType);
    p.prescriptionCategory = u"first"_s;
    p.coPaymentStatus = u"due"_s;
    p.doctorBsnr = u"123456789"_s;
    p.doctorLanr = u"987654321"_s;
    p.icd10Code = u"M54.5"_s;
    return p;
}

// Takes the value by copy and returns it, so a table entry can state its one difference inline and
// shared objects such as row stay as they were.
template<class Value, class Change>
Value changed(Value value, Change change)
{
    change(value);
    return value;
}

// Keeps the labels in the order of the checks, so comparing with a list also pins that order.
QStringList missingLabels(const Prescription& prescription, bool gkvEnabled = true)
{
    QStringList labels;
    for (const auto& check :
         prescriptionCompletenessChecks(PrescriptionCompletenessInput::fromPrescription(prescription, gkvEnabled))) {
        if (!check.satisfied)
            labels.append(label(check.field));
    }
    return labels;
}

} // namespace

// The counts build on 11 checks that apply even without an insurance type. The insurer check makes
// 12, and five more for statutory forms make 17. Self-payers and the accident-insurance form have
// no insurer check and stay at 11. If the form type is missing or unknown, the insurance type
// decides. With statutory billing off the five are dropped, but the insurer check remains, hence
// 12.
TEST(PrescriptionCompleteness, ChecksPerInsuranceAndFormType)
{
    struct Case {
        const char* name;
        Prescription prescription;
        bool gkvEnabled;
        std::size_t checks;
    };
    const Case cases[] = {
        {"statutory form", complete(u"law"_s, u"statutory"_s), true, 17},
        {"dentist form", complete(u"law"_s, u"dentist"_s), true, 17},
        {"private form", complete(u"private"_s, u"private"_s), true, 12},
        {"self-payer on a private form: no insurer check", complete(u"selfPayer"_s, u"private"_s), true, 11},
        {"accident-insurance form", complete(u"professionalAssociation"_s, u"professional_association"_s), true, 11},
        {"no form type, statutory insurance", complete(u"law"_s, std::nullopt), true, 17},
        {"unreadable form type, statutory insurance", complete(u"law"_s, u"muster13"_s), true, 17},
        {"no form type, private insurance", complete(u"private"_s, std::nullopt), true, 12},
        {"statutory billing off: statutory form", complete(u"law"_s, u"statutory"_s), false, 12},
        {"statutory billing off: no form type", complete(u"law"_s, std::nullopt), false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checks =
            prescriptionCompletenessChecks(PrescriptionCompletenessInput::fromPrescription(c.prescription, c.gkvEnabled));
        EXPECT_EQ(checks.size(), c.checks);
        // The prescription is filled in completely, so nothing may be missing however many checks
        // apply.
        EXPECT_EQ(prescriptionMissingFieldCount(c.prescription, c.gkvEnabled), 0);
        EXPECT_FALSE(isPrescriptionIncomplete(c.prescription, c.gkvEnabled));
    }

    // With nothing filled in, not even an insurance type, only the common checks are left. The
    // scan has to come first among them.
    const auto statutory =
        prescriptionCompletenessChecks(PrescriptionCompletenessInput::fromPrescription(Prescription{}, true));
    ASSERT_EQ(statutory.size(), 11u) << "no insurance type: no insurer check, no statutory checks";
    EXPECT_EQ(label(statutory.front().field), u"Rezept-Scan"_s);
}

// Starts from a complete prescription in each case and takes fields away, so each expected label
// comes from the change shown beside it.
TEST(PrescriptionCompleteness, NamesExactlyTheMissingFields)
{
    struct Case {
        const char* name;
        Prescription prescription;
        QStringList missing;
    };
    const Case cases[] = {
        {"private without practice phone",
         changed(complete(u"private"_s, u"private"_s), [](Prescription& p) { p.officePhone.reset(); }),
         {u"Arzt-Telefon"_s}},
        {"blank texts count as missing",
         changed(complete(u"private"_s, u"private"_s),
                 [](Prescription& p) {
                     p.diagnosis = u"  "_s;
                     // One empty part is enough to make the address missing, and it is reported
                     // once as a whole, not part by part.
                     p.patientCity = u""_s;
                 }),
         {u"Befund"_s, u"Adresse"_s}},
        {"the scan path alone is a scan",
         changed(complete(u"private"_s, u"private"_s),
                 [](Prescription& p) {
                     // A blank URL counts as none, so this case passes only because of the path
                     // set next.
                     p.scanImageUrl = u" "_s;
                     p.scanImagePath = u"scans/1.jpg"_s;
                 }),
         {}},
        {"the indication key alone satisfies the ICD-10 check",
         changed(complete(u"law"_s, u"statutory"_s),
                 [](Prescription& p) {
                     // The ICD-10 code and the indication key share one check; it fails only when
                     // both are missing, as in the next case.
                     p.icd10Code.reset();
                     p.indicationKey = u"WS2"_s;
                 }),
         {}},
        {"statutory without codes, category and co-payment",
         changed(complete(u"law"_s, u"statutory_blanko"_s),
                 [](Prescription& p) {
                     p.icd10Code.reset();
                     p.prescriptionCategory.reset();
                     p.coPaymentStatus.reset();
                     // A blank LANR is missing just like one that is not set. The BSNR stays
                     // filled in and so does not appear among the expected labels.
                     p.doctorLanr = u" "_s;
                 }),
         {u"Rezeptart"_s, u"Zuzahlung"_s, u"LANR"_s, u"ICD-10 / Indikation"_s}},
        {"no appointment count, a first name only",
         changed(complete(u"private"_s, u"private"_s),
                 [](Prescription& p) {
                     // A count of 0 is treated as no count at all.
                     p.numberOfAppointments = 0;
                     // The first name is still there, so this shows that the name check needs both
                     // parts.
                     p.lastName.reset();
                     p.insuranceCompany.reset();
                 }),
         {u"Anzahl Termine"_s, u"Versicherung"_s, u"Name"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(missingLabels(c.prescription), c.missing);
        EXPECT_EQ(prescriptionMissingFieldCount(c.prescription, true), c.missing.size());
    }
}

// An orphan has nothing to complete: even with all its fields empty it counts 0 missing. For other
// prescriptions the pill depends on the status as well as on the fields, so an empty one shows it
// while current or awaiting payment and no longer once settled or closed.
TEST(PrescriptionCompleteness, OrphansAndFinishedPrescriptionsShowNoIncompletePill)
{
    Prescription orphan;
    orphan.type = u"orphan"_s;
    EXPECT_FALSE(isPrescriptionIncomplete(orphan, true));
    EXPECT_EQ(prescriptionMissingFieldCount(orphan, true), 0);
    EXPECT_FALSE(showsIncompletePill(orphan, true, std::nullopt));

    const Prescription empty;
    EXPECT_TRUE(showsIncompletePill(empty, true, PrescriptionStatus::current));
    EXPECT_TRUE(showsIncompletePill(empty, true, PrescriptionStatus::awaitingPayment));
    EXPECT_FALSE(showsIncompletePill(empty, true, PrescriptionStatus::settled));
    EXPECT_FALSE(showsIncompletePill(empty, true, PrescriptionStatus::closed));
    // A closing date for the billing hides the pill even though the status passed in is still
    // current.
    EXPECT_FALSE(showsIncompletePill(changed(empty, [](Prescription& p) { p.billingClosedAt = DateTime::local(2026, 1, 1); }),
                                     true, PrescriptionStatus::current));
}

// The patient card shows the patient row where the prescription's own copy is empty; the checks judge the
// same data: name by name, the birth date, the address as a whole.
TEST(PrescriptionCompleteness, ThePatientRowFillsTheGapsOfThePrescriptionsCopy)
{
    Patient row;
    row.firstName = u"Erika"_s;
    row.lastName = u"Mustermann"_s;
    row.birthDate = DateTime::local(1958, 3, 12);
    row.street = u"Heidestraße"_s;
    row.houseNumber = u"17"_s;
    row.zip = u"10557"_s;
    row.city = u"Berlin"_s;
    const auto withoutCopy = [](Prescription& p) {
        p.firstName.reset();
        // Blank instead of reset, so that the cases also cover a blank text in the copy being
        // filled from the row.
        p.lastName = u" "_s;
        p.birthDate.reset();
        p.patientStreet.reset();
        p.patientHouseNumber.reset();
        p.patientZipCode.reset();
        p.patientCity.reset();
    };
    struct Case {
        const char* name;
        Prescription prescription;
        Patient patient;
        QStringList missing;
    };
    // Names are filled one by one: in the third case the row has no first name, so the pair is
    // complete only by taking the first name from the copy and the last name from the row. The
    // address is taken from one side as a whole, and whichever side is used must have all its
    // parts.
    const Case cases[] = {
        {"stored without a copy: all from the row", changed(complete(u"private"_s, u"private"_s), withoutCopy), row, {}},
        {"no copy and an empty row", changed(complete(u"private"_s, u"private"_s), withoutCopy), Patient{},
         {u"Name"_s, u"Geburtsdatum"_s, u"Adresse"_s}},
        {"only the last name from the row",
         changed(complete(u"private"_s, u"private"_s), [](Prescription& p) { p.lastName.reset(); }),
         changed(row, [](Patient& p) { p.firstName.clear(); }), {}},
        {"a partial own address is not mixed with the row's",
         changed(complete(u"private"_s, u"private"_s),
                 [](Prescription& p) {
                     // The zip code and city remain, so the copy still has an address of its own.
                     // The row's street and house number are not borrowed, and the address is
                     // reported missing.
                     p.patientStreet.reset();
                     p.patientHouseNumber.reset();
                 }),
         row, {u"Adresse"_s}},
        {"a row without a house number leaves the address missing",
         changed(complete(u"private"_s, u"private"_s), withoutCopy),
         changed(row, [](Patient& p) { p.houseNumber.reset(); }), {u"Adresse"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Collected here because missingLabels() passes no patient row.
        QStringList labels;
        for (const auto& check :
             prescriptionCompletenessChecks(PrescriptionCompletenessInput::fromPrescription(c.prescription, true, &c.patient))) {
            if (!check.satisfied)
                labels.append(label(check.field));
        }
        EXPECT_EQ(labels, c.missing);
        EXPECT_EQ(prescriptionMissingFieldCount(c.prescription, true, &c.patient), c.missing.size());
        // The status is current throughout, so the pill must appear exactly when at least one
        // field is missing.
        EXPECT_EQ(showsIncompletePill(c.prescription, true, PrescriptionStatus::current, &c.patient), !c.missing.isEmpty());
    }
    // Without the row only the copy counts.
    EXPECT_EQ(missingLabels(changed(complete(u"private"_s, u"private"_s), withoutCopy)),
              (QStringList{u"Name"_s, u"Geburtsdatum"_s, u"Adresse"_s}));

    // The same merge seen directly. "Muster" from the copy wins over the row's last name, while
    // the first name and birth date come from the row. The city alone already makes an address of
    // the copy's own, so street, house number and zip code stay empty and are not taken from the
    // row.
    const PrescriptionPatientData shown = prescriptionPatientData({.lastName = u"Muster"_s, .city = u"Potsdam"_s}, row);
    EXPECT_EQ(shown, (PrescriptionPatientData{.firstName = u"Erika"_s, .lastName = u"Muster"_s,
                                              .birthDate = DateTime::local(1958, 3, 12), .city = u"Potsdam"_s}));
}
