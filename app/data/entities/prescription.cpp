#include "app/data/entities/prescription.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("prescription");

// A JSON list gives its elements' text forms; anything else the empty list.
QStringList textList(const Row& row, const char* key)
{
    QStringList texts;
    const auto it = row.find(key);
    if (it == row.end() || !it->is_array())
        return texts;
    for (const Row& element : *it)
        texts.append(textForm(element));
    return texts;
}

} // namespace

Prescription Prescription::fromJson(const Row& encryptedRow, const Clock& clock)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    Prescription p;
    p.id = rd::lenientInt(row, "id").get();
    p.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(DateTime::now(clock));
    p.date = rd::lenientTimestamp(row, "date").get();
    p.patientId = rd::lenientInt(row, "patient_id").get();
    p.officeId = rd::lenientInt(row, "office_id").get();
    p.numberOfAppointments = rd::lenientInt(row, "number_of_appointments").get();
    p.insuredType = rd::anyText(row, "insured_type").get();
    p.insuranceCompany = rd::anyText(row, "insurance_company").get();
    p.firstName = rd::anyText(row, "first_name").get();
    p.lastName = rd::anyText(row, "last_name").get();
    p.birthDate = rd::calendarDate(row, "birth_date").get();
    p.patientStreet = rd::anyText(row, "patient_street").get();
    p.patientHouseNumber = rd::anyText(row, "patient_house_number").get();
    p.patientZipCode = rd::anyText(row, "patient_zip_code").get();
    p.patientCity = rd::anyText(row, "patient_city").get();
    p.diagnosis = rd::anyText(row, "diagnosis").get();
    p.doctor = rd::anyText(row, "doctor").get();
    p.additionalDoctor = rd::anyText(row, "additional_doctor").get();
    p.officeName = rd::anyText(row, "office_name").get();
    p.officeStreet = rd::anyText(row, "office_street").get();
    p.officeHouseNumber = rd::anyText(row, "office_house_number").get();
    p.officeZipCode = rd::anyText(row, "office_zip_code").get();
    p.officeCity = rd::anyText(row, "office_city").get();
    p.officePhone = rd::anyText(row, "office_phone").get();
    p.officeFax = rd::anyText(row, "office_fax").get();
    p.scanImagePath = rd::anyText(row, "scan_image_path").get();
    p.scanImageUrl = rd::anyText(row, "scan_image_url").get();
    p.deleted = rd::flagWithDefault(row, "deleted", false);
    p.manuallyBillable = rd::flagWithDefault(row, "manually_billable", false);
    p.dismissedPatientDiffKeys = textList(row, "dismissed_patient_diff_keys");
    p.noMoreAppointmentsConfirmedAt = rd::lenientTimestamp(row, "no_more_appointments_confirmed_at").get();
    p.confirmNoAppointmentsToken = rd::anyText(row, "confirm_no_appointments_token").get();
    p.anamnesisCompletedAt = rd::lenientTimestamp(row, "anamnesis_completed_at").get();
    p.billingClosedAt = rd::lenientTimestamp(row, "billing_closed_at").get();
    p.type = rd::anyText(row, "type").get();
    p.prescriptionCategory = rd::anyText(row, "prescription_category").get();
    p.issueDate = rd::calendarDate(row, "issue_date").get();
    p.doctorBsnr = rd::anyText(row, "doctor_bsnr").get();
    p.doctorLanr = rd::anyText(row, "doctor_lanr").get();
    p.indicationKey = rd::anyText(row, "indication_key").get();
    p.icd10Code = rd::anyText(row, "icd10_code").get();
    p.approvalMark = rd::anyText(row, "approval_mark").get();
    p.coPaymentStatus = rd::anyText(row, "co_payment_status").get();
    p.formType = rd::anyText(row, "form_type").get();
    p.therapyType = rd::anyText(row, "therapy_type").get();
    p.accidentDate = rd::calendarDate(row, "accident_date").get();
    p.caseNumber = rd::anyText(row, "case_number").get();
    p.accidentInsurerId = rd::numericInt(row, "accident_insurer_id").get();
    p.isFollowUp = rd::flagWithDefault(row, "is_follow_up", false);
    p.urgent = rd::flagWithDefault(row, "urgent", false);
    p.interruptionMark = rd::anyText(row, "interruption_mark").get();
    p.frequencyPerWeekMin = rd::lenientInt(row, "frequency_per_week_min").get();
    p.frequencyPerWeekMax = rd::lenientInt(row, "frequency_per_week_max").get();
    p.coPaymentCollectedCents = rd::lenientInt(row, "co_payment_collected_cents").get();
    p.coPaymentCollectedAt = rd::lenientTimestamp(row, "co_payment_collected_at").get();
    p.coPaymentReceiptNumber = rd::anyText(row, "co_payment_receipt_number").get();
    p.coPaymentReminderSentAt = rd::lenientTimestamp(row, "co_payment_reminder_sent_at").get();
    p.coPaymentAttempts = rd::anyText(row, "co_payment_attempts").get();
    p.treatmentAbortedAt = rd::lenientTimestamp(row, "treatment_aborted_at").get();
    p.abortReason = rd::anyText(row, "abort_reason").get();
    p.imported = rd::trueTest(row, "imported");
    return p;
}

Row Prescription::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["date"] = wr::utcTimestamp(date);
    row["patient_id"] = wr::asIs(patientId);
    row["office_id"] = wr::asIs(officeId);
    row["number_of_appointments"] = wr::asIs(numberOfAppointments);
    row["insured_type"] = wr::asIs(insuredType);
    row["insurance_company"] = wr::asIs(insuranceCompany);
    row["first_name"] = wr::asIs(firstName);
    row["last_name"] = wr::asIs(lastName);
    row["birth_date"] = wr::dateText(birthDate);
    row["patient_street"] = wr::asIs(patientStreet);
    row["patient_house_number"] = wr::asIs(patientHouseNumber);
    row["patient_zip_code"] = wr::asIs(patientZipCode);
    row["patient_city"] = wr::asIs(patientCity);
    row["diagnosis"] = wr::asIs(diagnosis);
    row["doctor"] = wr::asIs(doctor);
    row["additional_doctor"] = wr::asIs(additionalDoctor);
    row["office_name"] = wr::asIs(officeName);
    row["office_street"] = wr::asIs(officeStreet);
    row["office_house_number"] = wr::asIs(officeHouseNumber);
    row["office_zip_code"] = wr::asIs(officeZipCode);
    row["office_city"] = wr::asIs(officeCity);
    row["office_phone"] = wr::asIs(officePhone);
    row["office_fax"] = wr::asIs(officeFax);
    row["scan_image_path"] = wr::asIs(scanImagePath);
    row["scan_image_url"] = wr::asIs(scanImageUrl);
    row["deleted"] = wr::asIs(deleted);
    row["manually_billable"] = wr::asIs(manuallyBillable);
    row["dismissed_patient_diff_keys"] = wr::asIs(dismissedPatientDiffKeys);
    row["no_more_appointments_confirmed_at"] = wr::utcTimestamp(noMoreAppointmentsConfirmedAt);
    row["confirm_no_appointments_token"] = wr::asIs(confirmNoAppointmentsToken);
    row["anamnesis_completed_at"] = wr::utcTimestamp(anamnesisCompletedAt);
    row["billing_closed_at"] = wr::utcTimestamp(billingClosedAt);
    row["type"] = wr::asIs(type);
    row["prescription_category"] = wr::asIs(prescriptionCategory);
    row["issue_date"] = wr::localMidnightText(issueDate);
    row["doctor_bsnr"] = wr::asIs(doctorBsnr);
    row["doctor_lanr"] = wr::asIs(doctorLanr);
    row["indication_key"] = wr::asIs(indicationKey);
    row["icd10_code"] = wr::asIs(icd10Code);
    row["approval_mark"] = wr::asIs(approvalMark);
    row["co_payment_status"] = wr::asIs(coPaymentStatus);
    row["form_type"] = wr::asIs(formType);
    row["therapy_type"] = wr::asIs(therapyType);
    row["accident_date"] = wr::dateText(accidentDate);
    row["case_number"] = wr::asIs(caseNumber);
    row["accident_insurer_id"] = wr::asIs(accidentInsurerId);
    row["is_follow_up"] = wr::asIs(isFollowUp);
    row["urgent"] = wr::asIs(urgent);
    row["interruption_mark"] = wr::asIs(interruptionMark);
    row["frequency_per_week_min"] = wr::asIs(frequencyPerWeekMin);
    row["frequency_per_week_max"] = wr::asIs(frequencyPerWeekMax);
    row["co_payment_collected_cents"] = wr::asIs(coPaymentCollectedCents);
    row["co_payment_collected_at"] = wr::utcTimestamp(coPaymentCollectedAt);
    row["co_payment_receipt_number"] = wr::asIs(coPaymentReceiptNumber);
    row["co_payment_reminder_sent_at"] = wr::utcTimestamp(coPaymentReminderSentAt);
    row["co_payment_attempts"] = wr::asIs(coPaymentAttempts);
    row["treatment_aborted_at"] = wr::utcTimestamp(treatmentAbortedAt);
    row["abort_reason"] = wr::asIs(abortReason);
    row["imported"] = wr::asIs(imported);
    return encryptEntityJson(kTable, std::move(row));
}

Prescription Prescription::copyWith(const Changes& c) const
{
    Prescription p = *this;
    p.manuallyBillable = keepOnNull(manuallyBillable, c.manuallyBillable);
    p.dismissedPatientDiffKeys = keepOnNull(dismissedPatientDiffKeys, c.dismissedPatientDiffKeys);
    p.billingClosedAt = c.billingClosedAt.applyTo(billingClosedAt);
    p.isFollowUp = keepOnNull(isFollowUp, c.isFollowUp);
    p.coPaymentCollectedCents = c.coPaymentCollectedCents.applyTo(coPaymentCollectedCents);
    p.coPaymentCollectedAt = c.coPaymentCollectedAt.applyTo(coPaymentCollectedAt);
    p.coPaymentReceiptNumber = c.coPaymentReceiptNumber.applyTo(coPaymentReceiptNumber);
    p.coPaymentReminderSentAt = c.coPaymentReminderSentAt.applyTo(coPaymentReminderSentAt);
    p.coPaymentAttempts = c.coPaymentAttempts.applyTo(coPaymentAttempts);
    p.treatmentAbortedAt = c.treatmentAbortedAt.applyTo(treatmentAbortedAt);
    p.abortReason = c.abortReason.applyTo(abortReason);
    return p;
}

bool Prescription::isOrphan() const
{
    return type.value_or(QString()).trimmed().toLower() == u"orphan";
}

AppointmentType Prescription::appointmentType() const
{
    return appointmentTypeFromValue(therapyType);
}
