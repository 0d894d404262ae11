/*
 * Judges which required fields a prescription still lacks. A Prescription is copied into a
 * PrescriptionCompletenessInput, gaps in its patient data are filled from the patient's row when
 * one is given, and the input is turned into a list of checks. The missing count, the yes/no
 * answer and the pill all derive from that one list, so a rule changed there reaches them all. The
 * functions keep no state between calls.
 */
#include "app/data/services/prescriptions/prescription_completeness.h"

#include <algorithm>

#include "app/data/billing/gkv/gkv_deadlines.h"
#include "app/data/entities/prescription_form_type.h"

using namespace Qt::StringLiterals;

namespace {

// An absent text and one of blanks only are both unfilled, so callers need not care which of the
// two a source delivers.
bool filled(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

// Takes pointers because an initializer list copies its elements, which would copy each optional
// string. The pointed-to fields need to live only for the call. An empty list would count as
// filled.
bool allFilled(std::initializer_list<const std::optional<QString>*> texts)
{
    return std::all_of(texts.begin(), texts.end(), [](const std::optional<QString>* text) { return filled(*text); });
}

} // namespace

QString label(PrescriptionRequiredField field)
{
    using F = PrescriptionRequiredField;
    // Without a default branch the compiler can warn when a new enumerator has no label here.
    switch (field) {
    case F::scan:
        return u"Rezept-Scan"_s;
    case F::date:
        return u"Datum"_s;
    case F::numberOfAppointments:
        return u"Anzahl Termine"_s;
    case F::insuranceType:
        return u"Versichert"_s;
    case F::insuranceCompany:
        return u"Versicherung"_s;
    case F::diagnosis:
        return u"Befund"_s;
    case F::patientName:
        return u"Name"_s;
    case F::birthDate:
        return u"Geburtsdatum"_s;
    case F::patientAddress:
        return u"Adresse"_s;
    case F::doctor:
        return u"Hauptarzt"_s;
    case F::doctorPhone:
        return u"Arzt-Telefon"_s;
    case F::doctorAddress:
        return u"Praxisadresse"_s;
    case F::gkvPrescriptionCategory:
        return u"Rezeptart"_s;
    case F::gkvCoPayment:
        return u"Zuzahlung"_s;
    case F::gkvBsnr:
        return u"BSNR"_s;
    case F::gkvLanr:
        return u"LANR"_s;
    case F::gkvIcd10:
        return u"ICD-10 / Indikation"_s;
    }
    // Reached only for a value outside the enumerators; the label is then a null string.
    return {};
}

PrescriptionPatientData prescriptionPatientData(const PrescriptionPatientData& own, const Patient& patient)
{
    // Trimming only decides which side is used; the chosen text is returned with its blanks.
    const auto either = [](const QString& mine, const QString& row) { return mine.trimmed().isEmpty() ? row : mine; };
    PrescriptionPatientData shown = own;
    shown.firstName = either(own.firstName, patient.firstName);
    shown.lastName = either(own.lastName, patient.lastName);
    if (!shown.birthDate)
        shown.birthDate = patient.birthDate;
    // The four parts are joined so that a single non-blank one keeps the whole own address. With
    // only the city "Bonn" on the prescription and a full address in the row, the result is "Bonn"
    // without a street, and the address check then fails.
    const bool ownAddress = !(own.street + own.houseNumber + own.zipCode + own.city).trimmed().isEmpty();
    if (!ownAddress) {
        shown.street = patient.street.value_or(QString());
        shown.houseNumber = patient.houseNumber.value_or(QString());
        shown.zipCode = patient.zip.value_or(QString());
        shown.city = patient.city.value_or(QString());
    }
    return shown;
}

PrescriptionCompletenessInput PrescriptionCompletenessInput::withPatientRow(const Patient& patient) const
{
    // Absent texts become empty strings on the way through PrescriptionPatientData and stay empty
    // strings in the result. The checks don't notice, because filled treats both alike.
    const PrescriptionPatientData shown = prescriptionPatientData({.firstName = firstName.value_or(QString()),
                                                                   .lastName = lastName.value_or(QString()),
                                                                   .birthDate = birthDate,
                                                                   .street = patientStreet.value_or(QString()),
                                                                   .houseNumber = patientHouseNumber.value_or(QString()),
                                                                   .zipCode = patientZipCode.value_or(QString()),
                                                                   .city = patientCity.value_or(QString())},
                                                                  patient);
    // Starts from a full copy, so the doctor, insurance and statutory fields pass through
    // unchanged and only the patient's seven fields are replaced.
    PrescriptionCompletenessInput input = *this;
    input.firstName = shown.firstName;
    input.lastName = shown.lastName;
    input.birthDate = shown.birthDate;
    input.patientStreet = shown.street;
    input.patientHouseNumber = shown.houseNumber;
    input.patientZipCode = shown.zipCode;
    input.patientCity = shown.city;
    return input;
}

PrescriptionCompletenessInput PrescriptionCompletenessInput::fromPrescription(const Prescription& prescription,
                                                                              bool gkvEnabled, const Patient* patient)
{
    PrescriptionCompletenessInput input;
    // One stored location is enough, either the URL or the path.
    input.hasScan = filled(prescription.scanImageUrl) || filled(prescription.scanImagePath);
    input.date = prescription.date;
    input.numberOfAppointments = prescription.numberOfAppointments;
    input.insuranceType = insuranceTypeFromDbValue(prescription.insuredType);
    input.insuranceCompany = prescription.insuranceCompany;
    input.diagnosis = prescription.diagnosis;
    input.firstName = prescription.firstName;
    input.lastName = prescription.lastName;
    input.birthDate = prescription.birthDate;
    input.patientStreet = prescription.patientStreet;
    input.patientHouseNumber = prescription.patientHouseNumber;
    input.patientZipCode = prescription.patientZipCode;
    input.patientCity = prescription.patientCity;
    input.doctor = prescription.doctor;
    input.officePhone = prescription.officePhone;
    input.officeStreet = prescription.officeStreet;
    input.officeHouseNumber = prescription.officeHouseNumber;
    input.officeZipCode = prescription.officeZipCode;
    input.officeCity = prescription.officeCity;
    // Reads input.insuranceType, so it has to come after that field is set above.
    input.isGkv = isStatutoryPrescription(prescriptionFormTypeFromDbValue(prescription.formType), input.insuranceType,
                                          gkvEnabled);
    input.hasPrescriptionCategory = prescription.prescriptionCategory.has_value();
    input.hasCoPaymentStatus = prescription.coPaymentStatus.has_value();
    input.doctorBsnr = prescription.doctorBsnr;
    input.doctorLanr = prescription.doctorLanr;
    input.icd10Code = prescription.icd10Code;
    input.indicationKey = prescription.indicationKey;
    // The row is merged last, over the finished input. It touches only name, birth date and
    // address, so it cannot change isGkv.
    return patient ? input.withPatientRow(*patient) : input;
}

bool isStatutoryPrescription(std::optional<PrescriptionFormType> formType, std::optional<InsuranceType> insuranceType,
                             bool gkvEnabled)
{
    if (!gkvEnabled)
        return false;
    // A known form type wins over the insurance: a statutory form makes the prescription statutory
    // even with private insurance. With neither known the result is false, since an empty optional
    // never equals law.
    return formType ? isGkvFormType(*formType) : insuranceType == InsuranceType::law;
}

std::vector<PrescriptionCompletenessCheck> prescriptionCompletenessChecks(const PrescriptionCompletenessInput& input)
{
    using F = PrescriptionRequiredField;
    // An absent number of appointments is read as 0, so absent, zero and negative numbers all fail
    // the same check.
    std::vector<PrescriptionCompletenessCheck> checks{
        {F::scan, input.hasScan},
        {F::date, input.date.has_value()},
        {F::numberOfAppointments, input.numberOfAppointments.value_or(0) > 0},
        {F::insuranceType, input.insuranceType.has_value()},
    };
    // Without an insurance type the insurer is not asked for, so that gap counts once and not
    // twice. A statutory form without an insurance type thus gives 11 general and 5 statutory
    // checks, 16 in all, against 17 with statutory insurance.
    if (input.insuranceType == InsuranceType::private_ || input.insuranceType == InsuranceType::law)
        checks.push_back({F::insuranceCompany, filled(input.insuranceCompany)});
    checks.push_back({F::diagnosis, filled(input.diagnosis)});
    checks.push_back({F::patientName, allFilled({&input.firstName, &input.lastName})});
    checks.push_back({F::birthDate, input.birthDate.has_value()});
    // The address is one check: whether one part or all four are missing, it adds 1 to the missing
    // count.
    checks.push_back({F::patientAddress, allFilled({&input.patientStreet, &input.patientHouseNumber,
                                                    &input.patientZipCode, &input.patientCity})});
    checks.push_back({F::doctor, filled(input.doctor)});
    checks.push_back({F::doctorPhone, filled(input.officePhone)});
    checks.push_back({F::doctorAddress, allFilled({&input.officeStreet, &input.officeHouseNumber, &input.officeZipCode,
                                                   &input.officeCity})});
    if (input.isGkv) {
        checks.push_back({F::gkvPrescriptionCategory, input.hasPrescriptionCategory});
        checks.push_back({F::gkvCoPayment, input.hasCoPaymentStatus});
        checks.push_back({F::gkvBsnr, filled(input.doctorBsnr)});
        checks.push_back({F::gkvLanr, filled(input.doctorLanr)});
        // Either the diagnosis code or the indication key satisfies this check.
        checks.push_back({F::gkvIcd10, filled(input.icd10Code) || filled(input.indicationKey)});
    }
    return checks;
}

int prescriptionMissingFieldCount(const Prescription& prescription, bool gkvEnabled, const Patient* patient)
{
    // A placeholder has no form to fill in, so it leaves before any check is built; otherwise its
    // empty fields would all count as missing.
    if (prescription.isOrphan())
        return 0;
    const auto checks =
        prescriptionCompletenessChecks(PrescriptionCompletenessInput::fromPrescription(prescription, gkvEnabled, patient));
    return int(std::count_if(checks.begin(), checks.end(),
                             [](const PrescriptionCompletenessCheck& check) { return !check.satisfied; }));
}

bool isPrescriptionIncomplete(const Prescription& prescription, bool gkvEnabled, const Patient* patient)
{
    return prescriptionMissingFieldCount(prescription, gkvEnabled, patient) > 0;
}

// The two early exits only suppress the pill; the missing count of a settled or closed
// prescription stays as it is. An absent status equals neither value and falls through to the
// checks, where an orphan yields 0 and so no pill.
bool showsIncompletePill(const Prescription& prescription, bool gkvEnabled, std::optional<PrescriptionStatus> status,
                         const Patient* patient)
{
    if (status == PrescriptionStatus::settled || status == PrescriptionStatus::closed)
        return false;
    if (prescription.billingClosedAt)
        return false;
    return isPrescriptionIncomplete(prescription, gkvEnabled, patient);
}
