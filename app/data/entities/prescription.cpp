/*
 * Converts prescription rows to records and back through one table of columns. Each entry ties a
 * field to its row key and a read rule and, where needed, to a write rule and a member of
 * `Changes`. The conversions and `copyWith` only hand their work to that table, so a field's
 * treatment is decided there. Two small queries interpret the stored type and therapy texts.
 */
#include "app/data/entities/prescription.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

// The function-local static is built once, at the first call, and C++ makes concurrent first calls
// wait for it. Callers share the one constant table by reference. A field added to the struct also
// needs an entry here, since the table knows only the fields it lists.
template<>
const TableSpec<Prescription>& tableOf<Prescription>()
{
    // Entries stand in the order of the struct's fields, which is the key order toJson promises.
    // `created_at` is the one timestamp with a fallback to the clock, because its field is not
    // optional. `birth_date`, `accident_date` and `issue_date` are read alike, but the first two
    // are written as date text and `issue_date` as local-midnight text. `copiedFrom` names the
    // `Changes` member that can replace a field, so a new member there needs it on its column as
    // well.
    static const TableSpec<Prescription> description{QStringLiteral("prescription"), {
        col(&Prescription::id, "id", u"id", ReadAs::lenientInt),
        col(&Prescription::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&Prescription::date, "date", u"date", ReadAs::lenientTimestamp, WriteAs::utcTimestamp),
        col(&Prescription::patientId, "patient_id", u"patient_id", ReadAs::lenientInt),
        col(&Prescription::officeId, "office_id", u"office_id", ReadAs::lenientInt),
        col(&Prescription::numberOfAppointments, "number_of_appointments", u"number_of_appointments", ReadAs::lenientInt),
        col(&Prescription::insuredType, "insured_type", u"insured_type", ReadAs::anyText),
        col(&Prescription::insuranceCompany, "insurance_company", u"insurance_company", ReadAs::anyText),
        col(&Prescription::firstName, "first_name", u"first_name", ReadAs::anyText),
        col(&Prescription::lastName, "last_name", u"last_name", ReadAs::anyText),
        col(&Prescription::birthDate, "birth_date", u"birth_date", ReadAs::calendarDate, WriteAs::dateText),
        col(&Prescription::patientStreet, "patient_street", u"patient_street", ReadAs::anyText),
        col(&Prescription::patientHouseNumber, "patient_house_number", u"patient_house_number", ReadAs::anyText),
        col(&Prescription::patientZipCode, "patient_zip_code", u"patient_zip_code", ReadAs::anyText),
        col(&Prescription::patientCity, "patient_city", u"patient_city", ReadAs::anyText),
        col(&Prescription::diagnosis, "diagnosis", u"diagnosis", ReadAs::anyText),
        col(&Prescription::doctor, "doctor", u"doctor", ReadAs::anyText),
        col(&Prescription::additionalDoctor, "additional_doctor", u"additional_doctor", ReadAs::anyText),
        col(&Prescription::officeName, "office_name", u"office_name", ReadAs::anyText),
        col(&Prescription::officeStreet, "office_street", u"office_street", ReadAs::anyText),
        col(&Prescription::officeHouseNumber, "office_house_number", u"office_house_number", ReadAs::anyText),
        col(&Prescription::officeZipCode, "office_zip_code", u"office_zip_code", ReadAs::anyText),
        col(&Prescription::officeCity, "office_city", u"office_city", ReadAs::anyText),
        col(&Prescription::officePhone, "office_phone", u"office_phone", ReadAs::anyText),
        col(&Prescription::officeFax, "office_fax", u"office_fax", ReadAs::anyText),
        col(&Prescription::scanImagePath, "scan_image_path", u"scan_image_path", ReadAs::anyText),
        col(&Prescription::scanImageUrl, "scan_image_url", u"scan_image_url", ReadAs::anyText),
        col(&Prescription::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
        col(&Prescription::manuallyBillable, "manually_billable", u"manually_billable", ReadAs::flagOr(false),
            copiedFrom<&Prescription::Changes::manuallyBillable>),
        col(&Prescription::dismissedPatientDiffKeys, "dismissed_patient_diff_keys", u"dismissed_patient_diff_keys", ReadAs::own(textListOrEmpty),
            copiedFrom<&Prescription::Changes::dismissedPatientDiffKeys>),
        col(&Prescription::noMoreAppointmentsConfirmedAt, "no_more_appointments_confirmed_at", u"no_more_appointments_confirmed_at", ReadAs::lenientTimestamp, WriteAs::utcTimestamp),
        col(&Prescription::confirmNoAppointmentsToken, "confirm_no_appointments_token", u"confirm_no_appointments_token", ReadAs::anyText),
        col(&Prescription::anamnesisCompletedAt, "anamnesis_completed_at", u"anamnesis_completed_at", ReadAs::lenientTimestamp, WriteAs::utcTimestamp),
        col(&Prescription::billingClosedAt, "billing_closed_at", u"billing_closed_at", ReadAs::lenientTimestamp, WriteAs::utcTimestamp,
            copiedFrom<&Prescription::Changes::billingClosedAt>),
        col(&Prescription::type, "type", u"type", ReadAs::anyText),
        col(&Prescription::prescriptionCategory, "prescription_category", u"prescription_category", ReadAs::anyText),
        col(&Prescription::issueDate, "issue_date", u"issue_date", ReadAs::calendarDate, WriteAs::localMidnightText),
        col(&Prescription::doctorBsnr, "doctor_bsnr", u"doctor_bsnr", ReadAs::anyText),
        col(&Prescription::doctorLanr, "doctor_lanr", u"doctor_lanr", ReadAs::anyText),
        col(&Prescription::indicationKey, "indication_key", u"indication_key", ReadAs::anyText),
        col(&Prescription::icd10Code, "icd10_code", u"icd10_code", ReadAs::anyText),
        col(&Prescription::approvalMark, "approval_mark", u"approval_mark", ReadAs::anyText),
        col(&Prescription::coPaymentStatus, "co_payment_status", u"co_payment_status", ReadAs::anyText),
        col(&Prescription::formType, "form_type", u"form_type", ReadAs::anyText),
        col(&Prescription::therapyType, "therapy_type", u"therapy_type", ReadAs::anyText),
        col(&Prescription::accidentDate, "accident_date", u"accident_date", ReadAs::calendarDate, WriteAs::dateText),
        col(&Prescription::caseNumber, "case_number", u"case_number", ReadAs::anyText),
        col(&Prescription::accidentInsurerId, "accident_insurer_id", u"accident_insurer_id", ReadAs::numericInt),
        col(&Prescription::isFollowUp, "is_follow_up", u"is_follow_up", ReadAs::flagOr(false),
            copiedFrom<&Prescription::Changes::isFollowUp>),
        col(&Prescription::urgent, "urgent", u"urgent", ReadAs::flagOr(false)),
        col(&Prescription::interruptionMark, "interruption_mark", u"interruption_mark", ReadAs::anyText),
        col(&Prescription::frequencyPerWeekMin, "frequency_per_week_min", u"frequency_per_week_min", ReadAs::lenientInt),
        col(&Prescription::frequencyPerWeekMax, "frequency_per_week_max", u"frequency_per_week_max", ReadAs::lenientInt),
        col(&Prescription::coPaymentCollectedCents, "co_payment_collected_cents", u"co_payment_collected_cents", ReadAs::lenientInt,
            copiedFrom<&Prescription::Changes::coPaymentCollectedCents>),
        col(&Prescription::coPaymentCollectedAt, "co_payment_collected_at", u"co_payment_collected_at", ReadAs::lenientTimestamp, WriteAs::utcTimestamp,
            copiedFrom<&Prescription::Changes::coPaymentCollectedAt>),
        col(&Prescription::coPaymentReceiptNumber, "co_payment_receipt_number", u"co_payment_receipt_number", ReadAs::anyText,
            copiedFrom<&Prescription::Changes::coPaymentReceiptNumber>),
        col(&Prescription::coPaymentReminderSentAt, "co_payment_reminder_sent_at", u"co_payment_reminder_sent_at", ReadAs::lenientTimestamp, WriteAs::utcTimestamp,
            copiedFrom<&Prescription::Changes::coPaymentReminderSentAt>),
        col(&Prescription::coPaymentAttempts, "co_payment_attempts", u"co_payment_attempts", ReadAs::anyText,
            copiedFrom<&Prescription::Changes::coPaymentAttempts>),
        col(&Prescription::treatmentAbortedAt, "treatment_aborted_at", u"treatment_aborted_at", ReadAs::lenientTimestamp, WriteAs::utcTimestamp,
            copiedFrom<&Prescription::Changes::treatmentAbortedAt>),
        col(&Prescription::abortReason, "abort_reason", u"abort_reason", ReadAs::anyText,
            copiedFrom<&Prescription::Changes::abortReason>),
        col(&Prescription::imported, "imported", u"imported", ReadAs::trueTest),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

// The clock supplies `created_at` when the row has no usable one. Reading such a row at 09:00 and
// again at 09:05 therefore gives two different creation times.
Prescription Prescription::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<Prescription>().fromJson(row, clock);
}

// Uses the same entries as fromJson, so a key changed in the table changes in both directions.
// Calendar dates have write rules of their own because conversion to UTC can shift the day: local
// midnight on 1 May at UTC+2 is 22:00 on 30 April in UTC.
Row Prescription::toJson() const
{
    return tableOf<Prescription>().toJson(*this);
}

// Only columns with a `copiedFrom` can differ from this record; the id, the patient data and the
// scan paths carry over. For clearable members, unset and null are separate cases: leaving out
// `billingClosedAt` keeps the time, while passing null removes it. `isFollowUp` has no such third
// state and is reset with an explicit false.
Prescription Prescription::copyWith(const Changes& c) const
{
    return tableOf<Prescription>().copyWith(*this, c);
}

// An unset type is compared as empty text and gives false, while " Orphan " gives true. The field
// keeps its stored spelling, so comparing `type` directly can give another answer than this
// method.
bool Prescription::isOrphan() const
{
    return type.value_or(QString()).trimmed().toLower() == u"orphan";
}

// Passes the optional text on unchanged, so the lookup's fallback settles the unset and the
// unknown case alike. The result cannot tell these from a stored physiotherapy; only `therapyType`
// can.
AppointmentType Prescription::appointmentType() const
{
    return appointmentTypeFromValue(therapyType);
}
