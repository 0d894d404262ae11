#pragma once

// Which required fields of a prescription are still missing. The checks read a copy of the fields
// (PrescriptionCompletenessInput), so the same rules judge a saved prescription and an unsaved edit form.

#include <optional>
#include <vector>

#include <QString>

#include "app/data/entities/insurance_type.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_form_type.h"
#include "app/data/services/prescriptions/prescription_status.h"
#include "platform/values/date_time.h"

enum class PrescriptionRequiredField {
    scan,
    date,
    numberOfAppointments,
    insuranceType,
    insuranceCompany,
    diagnosis,
    patientName,
    birthDate,
    patientAddress,
    doctor,
    doctorPhone,
    doctorAddress,
    gkvPrescriptionCategory,
    gkvCoPayment,
    gkvBsnr,
    gkvLanr,
    gkvIcd10,
};

// The German name shown in the completeness banner and the field lists ("Rezept-Scan", "Arzt-Telefon" …).
QString label(PrescriptionRequiredField field);

// Whether a prescription is handled as statutory (its statutory section and checks apply): never without
// statutory billing; else by the form type (the statutory group, dentist and discharge forms), or, without
// a form type, exactly for statutory insurance.
bool isStatutoryPrescription(std::optional<PrescriptionFormType> formType, std::optional<InsuranceType> insuranceType,
                             bool gkvEnabled);

// The patient's data as a prescription shows it and is judged by it.
struct PrescriptionPatientData {
    QString firstName;
    QString lastName;
    std::optional<DateTime> birthDate;
    QString street;
    QString houseNumber;
    QString zipCode;
    QString city;

    bool operator==(const PrescriptionPatientData&) const = default;
};

// The prescription's own copy of the patient, and where that copy is empty (a prescription stored without
// it) the patient's row: each name on its own, the birth date, the address as a whole (the copy's when it
// has any part, never a mix of both).
PrescriptionPatientData prescriptionPatientData(const PrescriptionPatientData& own, const Patient& patient);

struct PrescriptionCompletenessInput {
    bool hasScan = false;
    std::optional<DateTime> date;
    std::optional<qint64> numberOfAppointments;
    std::optional<InsuranceType> insuranceType;
    std::optional<QString> insuranceCompany;
    std::optional<QString> diagnosis;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<DateTime> birthDate;
    std::optional<QString> patientStreet;
    std::optional<QString> patientHouseNumber;
    std::optional<QString> patientZipCode;
    std::optional<QString> patientCity;
    std::optional<QString> doctor;
    std::optional<QString> officePhone;
    std::optional<QString> officeStreet;
    std::optional<QString> officeHouseNumber;
    std::optional<QString> officeZipCode;
    std::optional<QString> officeCity;
    bool isGkv = false;
    bool hasPrescriptionCategory = false;
    bool hasCoPaymentStatus = false;
    std::optional<QString> doctorBsnr;
    std::optional<QString> doctorLanr;
    std::optional<QString> icd10Code;
    std::optional<QString> indicationKey;

    // `isGkv`: never without statutory billing (`gkvEnabled`, the practice's switch, absent counting as
    // on); else by the form type (the statutory group, dentist and discharge forms), or, without a readable
    // form type, exactly for statutory insurance.
    static PrescriptionCompletenessInput fromPrescription(const Prescription& prescription, bool gkvEnabled,
                                                          const Patient* patient = nullptr);

    // The patient's fields as prescriptionPatientData fills them from `patient`.
    PrescriptionCompletenessInput withPatientRow(const Patient& patient) const;
};

struct PrescriptionCompletenessCheck {
    PrescriptionRequiredField field;
    bool satisfied = false;
    bool operator==(const PrescriptionCompletenessCheck&) const = default;
};

// In field order: twelve general checks (the insurer only for private and statutory insurance), then the
// five statutory ones when `isGkv`. A text counts as filled when it is not empty after trimming.
std::vector<PrescriptionCompletenessCheck> prescriptionCompletenessChecks(const PrescriptionCompletenessInput& input);

// With `patient`, its row fills the gaps of the prescription's copy of the patient (as the card shows it).
// False for an orphan; else whether any check fails.
bool isPrescriptionIncomplete(const Prescription& prescription, bool gkvEnabled, const Patient* patient = nullptr);
// 0 for an orphan; else the number of failing checks.
int prescriptionMissingFieldCount(const Prescription& prescription, bool gkvEnabled, const Patient* patient = nullptr);
// Never once the prescription is settled, closed, or closed for billing by hand; else whether it is
// incomplete. `status` is none for an orphan.
bool showsIncompletePill(const Prescription& prescription, bool gkvEnabled, std::optional<PrescriptionStatus> status,
                         const Patient* patient = nullptr);
