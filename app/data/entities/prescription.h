#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/clearable.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One prescription of a patient (backend table "prescription"): the data printed on the form, its scan and
// the practice's workflow state. Form type and therapy type are held as the stored texts (see
// prescription_form_type.h).
struct Prescription {
    std::optional<qint64> id;
    DateTime createdAt;
    std::optional<DateTime> date;
    std::optional<qint64> patientId;
    std::optional<qint64> officeId;
    std::optional<qint64> numberOfAppointments;
    std::optional<QString> insuredType;
    std::optional<QString> insuranceCompany;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<DateTime> birthDate; // local midnight
    std::optional<QString> patientStreet;
    std::optional<QString> patientHouseNumber;
    std::optional<QString> patientZipCode;
    std::optional<QString> patientCity;
    std::optional<QString> diagnosis;
    std::optional<QString> doctor;
    std::optional<QString> additionalDoctor;
    std::optional<QString> officeName;
    std::optional<QString> officeStreet;
    std::optional<QString> officeHouseNumber;
    std::optional<QString> officeZipCode;
    std::optional<QString> officeCity;
    std::optional<QString> officePhone;
    std::optional<QString> officeFax;
    std::optional<QString> scanImagePath;
    std::optional<QString> scanImageUrl;
    bool deleted = false;
    bool manuallyBillable = false;
    QStringList dismissedPatientDiffKeys;
    std::optional<DateTime> noMoreAppointmentsConfirmedAt;
    std::optional<QString> confirmNoAppointmentsToken;
    std::optional<DateTime> anamnesisCompletedAt;
    std::optional<DateTime> billingClosedAt;
    std::optional<QString> type; // "orphan" for the placeholder of appointments without a prescription
    std::optional<QString> prescriptionCategory;
    std::optional<DateTime> issueDate; // local midnight
    std::optional<QString> doctorBsnr;
    std::optional<QString> doctorLanr;
    std::optional<QString> indicationKey;
    std::optional<QString> icd10Code;
    std::optional<QString> approvalMark;
    std::optional<QString> coPaymentStatus;
    std::optional<QString> formType;
    std::optional<QString> therapyType;
    std::optional<DateTime> accidentDate; // local midnight
    std::optional<QString> caseNumber;
    std::optional<qint64> accidentInsurerId;
    bool isFollowUp = false;
    bool urgent = false;
    std::optional<QString> interruptionMark;
    std::optional<qint64> frequencyPerWeekMin;
    std::optional<qint64> frequencyPerWeekMax;
    std::optional<qint64> coPaymentCollectedCents;
    std::optional<DateTime> coPaymentCollectedAt;
    std::optional<QString> coPaymentReceiptNumber;
    std::optional<DateTime> coPaymentReminderSentAt;
    std::optional<QString> coPaymentAttempts;
    std::optional<DateTime> treatmentAbortedAt;
    std::optional<QString> abortReason;
    bool imported = false;

    // In field order. The workflow timestamps and co-payment fields are clearable (null reverts them);
    // the flags and the dismissed keys keep on null.
    struct Changes {
        std::optional<bool> manuallyBillable;
        std::optional<QStringList> dismissedPatientDiffKeys;
        Clearable<DateTime> billingClosedAt;
        std::optional<bool> isFollowUp;
        Clearable<qint64> coPaymentCollectedCents;
        Clearable<DateTime> coPaymentCollectedAt;
        Clearable<QString> coPaymentReceiptNumber;
        Clearable<DateTime> coPaymentReminderSentAt;
        Clearable<QString> coPaymentAttempts;
        Clearable<DateTime> treatmentAbortedAt;
        Clearable<QString> abortReason;
    };

    // Decrypts the encrypted columns first. Ids and counts read leniently (numeric texts count; other
    // texts give null); a missing or unparsable "created_at" gives the clock's current time. Throws
    // RowReadError only for a flag of the wrong kind, FormatError for an undecryptable value.
    static Prescription fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included; always encrypted.
    Row toJson() const;
    Prescription copyWith(const Changes& changes) const;

    // `type` trimmed and lower-cased is "orphan".
    bool isOrphan() const;
    // The appointment type of `therapyType` (`physiotherapie` when unset or unknown).
    AppointmentType appointmentType() const;
};
