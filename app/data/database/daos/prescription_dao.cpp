#include "app/data/database/daos/prescription_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

Prescription readRow(const SqlRow& row)
{
    Prescription e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.date = column::optionalInstant(row, u"date"_s);
    e.patientId = column::optionalInteger(row, u"patient_id"_s);
    e.officeId = column::optionalInteger(row, u"office_id"_s);
    e.numberOfAppointments = column::optionalInteger(row, u"number_of_appointments"_s);
    e.insuredType = column::optionalText(row, u"insured_type"_s);
    e.insuranceCompany = column::optionalText(row, u"insurance_company"_s);
    e.firstName = column::optionalText(row, u"first_name"_s);
    e.lastName = column::optionalText(row, u"last_name"_s);
    e.birthDate = column::optionalInstant(row, u"birth_date"_s);
    e.patientStreet = column::optionalText(row, u"patient_street"_s);
    e.patientHouseNumber = column::optionalText(row, u"patient_house_number"_s);
    e.patientZipCode = column::optionalText(row, u"patient_zip_code"_s);
    e.patientCity = column::optionalText(row, u"patient_city"_s);
    e.diagnosis = column::optionalText(row, u"diagnosis"_s);
    e.doctor = column::optionalText(row, u"doctor"_s);
    e.additionalDoctor = column::optionalText(row, u"additional_doctor"_s);
    e.officeName = column::optionalText(row, u"office_name"_s);
    e.officeStreet = column::optionalText(row, u"office_street"_s);
    e.officeHouseNumber = column::optionalText(row, u"office_house_number"_s);
    e.officeZipCode = column::optionalText(row, u"office_zip_code"_s);
    e.officeCity = column::optionalText(row, u"office_city"_s);
    e.officePhone = column::optionalText(row, u"office_phone"_s);
    e.officeFax = column::optionalText(row, u"office_fax"_s);
    e.scanImagePath = column::optionalText(row, u"scan_image_path"_s);
    e.scanImageUrl = column::optionalText(row, u"scan_image_url"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    e.manuallyBillable = column::flag(row, u"manually_billable"_s);
    e.dismissedPatientDiffKeys = column::stringList(row, u"dismissed_patient_diff_keys"_s);
    e.noMoreAppointmentsConfirmedAt = column::optionalInstant(row, u"no_more_appointments_confirmed_at"_s);
    e.confirmNoAppointmentsToken = column::optionalText(row, u"confirm_no_appointments_token"_s);
    e.anamnesisCompletedAt = column::optionalInstant(row, u"anamnesis_completed_at"_s);
    e.billingClosedAt = column::optionalInstant(row, u"billing_closed_at"_s);
    e.type = column::optionalText(row, u"type"_s);
    e.prescriptionCategory = column::optionalText(row, u"prescription_category"_s);
    e.issueDate = column::optionalInstant(row, u"issue_date"_s);
    e.doctorBsnr = column::optionalText(row, u"doctor_bsnr"_s);
    e.doctorLanr = column::optionalText(row, u"doctor_lanr"_s);
    e.indicationKey = column::optionalText(row, u"indication_key"_s);
    e.icd10Code = column::optionalText(row, u"icd10_code"_s);
    e.approvalMark = column::optionalText(row, u"approval_mark"_s);
    e.coPaymentStatus = column::optionalText(row, u"co_payment_status"_s);
    e.formType = column::optionalText(row, u"form_type"_s);
    e.therapyType = column::optionalText(row, u"therapy_type"_s);
    e.accidentDate = column::optionalInstant(row, u"accident_date"_s);
    e.caseNumber = column::optionalText(row, u"case_number"_s);
    e.accidentInsurerId = column::optionalInteger(row, u"accident_insurer_id"_s);
    e.isFollowUp = column::flag(row, u"is_follow_up"_s);
    e.urgent = column::flag(row, u"urgent"_s);
    e.interruptionMark = column::optionalText(row, u"interruption_mark"_s);
    e.frequencyPerWeekMin = column::optionalInteger(row, u"frequency_per_week_min"_s);
    e.frequencyPerWeekMax = column::optionalInteger(row, u"frequency_per_week_max"_s);
    e.coPaymentCollectedCents = column::optionalInteger(row, u"co_payment_collected_cents"_s);
    e.coPaymentCollectedAt = column::optionalInstant(row, u"co_payment_collected_at"_s);
    e.coPaymentReceiptNumber = column::optionalText(row, u"co_payment_receipt_number"_s);
    e.coPaymentReminderSentAt = column::optionalInstant(row, u"co_payment_reminder_sent_at"_s);
    e.coPaymentAttempts = column::optionalText(row, u"co_payment_attempts"_s);
    e.treatmentAbortedAt = column::optionalInstant(row, u"treatment_aborted_at"_s);
    e.abortReason = column::optionalText(row, u"abort_reason"_s);
    e.imported = column::flag(row, u"imported"_s);
    return e;
}

void writeRow(const Prescription& e, SqlArgs& values)
{
    values.reserve(61);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.date));
    values.push_back(column::of(e.patientId));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.numberOfAppointments));
    values.push_back(column::of(e.insuredType));
    values.push_back(column::of(e.insuranceCompany));
    values.push_back(column::of(e.firstName));
    values.push_back(column::of(e.lastName));
    values.push_back(column::of(e.birthDate));
    values.push_back(column::of(e.patientStreet));
    values.push_back(column::of(e.patientHouseNumber));
    values.push_back(column::of(e.patientZipCode));
    values.push_back(column::of(e.patientCity));
    values.push_back(column::of(e.diagnosis));
    values.push_back(column::of(e.doctor));
    values.push_back(column::of(e.additionalDoctor));
    values.push_back(column::of(e.officeName));
    values.push_back(column::of(e.officeStreet));
    values.push_back(column::of(e.officeHouseNumber));
    values.push_back(column::of(e.officeZipCode));
    values.push_back(column::of(e.officeCity));
    values.push_back(column::of(e.officePhone));
    values.push_back(column::of(e.officeFax));
    values.push_back(column::of(e.scanImagePath));
    values.push_back(column::of(e.scanImageUrl));
    values.push_back(column::of(e.deleted));
    values.push_back(column::of(e.manuallyBillable));
    values.push_back(column::of(e.dismissedPatientDiffKeys));
    values.push_back(column::of(e.noMoreAppointmentsConfirmedAt));
    values.push_back(column::of(e.confirmNoAppointmentsToken));
    values.push_back(column::of(e.anamnesisCompletedAt));
    values.push_back(column::of(e.billingClosedAt));
    values.push_back(column::of(e.type));
    values.push_back(column::of(e.prescriptionCategory));
    values.push_back(column::of(e.issueDate));
    values.push_back(column::of(e.doctorBsnr));
    values.push_back(column::of(e.doctorLanr));
    values.push_back(column::of(e.indicationKey));
    values.push_back(column::of(e.icd10Code));
    values.push_back(column::of(e.approvalMark));
    values.push_back(column::of(e.coPaymentStatus));
    values.push_back(column::of(e.formType));
    values.push_back(column::of(e.therapyType));
    values.push_back(column::of(e.accidentDate));
    values.push_back(column::of(e.caseNumber));
    values.push_back(column::of(e.accidentInsurerId));
    values.push_back(column::of(e.isFollowUp));
    values.push_back(column::of(e.urgent));
    values.push_back(column::of(e.interruptionMark));
    values.push_back(column::of(e.frequencyPerWeekMin));
    values.push_back(column::of(e.frequencyPerWeekMax));
    values.push_back(column::of(e.coPaymentCollectedCents));
    values.push_back(column::of(e.coPaymentCollectedAt));
    values.push_back(column::of(e.coPaymentReceiptNumber));
    values.push_back(column::of(e.coPaymentReminderSentAt));
    values.push_back(column::of(e.coPaymentAttempts));
    values.push_back(column::of(e.treatmentAbortedAt));
    values.push_back(column::of(e.abortReason));
    values.push_back(column::of(e.imported));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM prescription WHERE deleted = 0"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM prescription"_s,
        .observeById = u"SELECT * FROM prescription WHERE id = ?1 AND deleted = 0"_s,
        .deleteById = u"DELETE FROM prescription WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM prescription WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Prescription>& PrescriptionDao::mapping()
{
    static const TableMapping<Prescription> instance{
        u"prescription"_s,
        {u"id"_s, u"created_at"_s, u"date"_s, u"patient_id"_s, u"office_id"_s, u"number_of_appointments"_s,
         u"insured_type"_s, u"insurance_company"_s, u"first_name"_s, u"last_name"_s, u"birth_date"_s,
         u"patient_street"_s, u"patient_house_number"_s, u"patient_zip_code"_s, u"patient_city"_s, u"diagnosis"_s,
         u"doctor"_s, u"additional_doctor"_s, u"office_name"_s, u"office_street"_s, u"office_house_number"_s,
         u"office_zip_code"_s, u"office_city"_s, u"office_phone"_s, u"office_fax"_s, u"scan_image_path"_s,
         u"scan_image_url"_s, u"deleted"_s, u"manually_billable"_s, u"dismissed_patient_diff_keys"_s,
         u"no_more_appointments_confirmed_at"_s, u"confirm_no_appointments_token"_s, u"anamnesis_completed_at"_s,
         u"billing_closed_at"_s, u"type"_s, u"prescription_category"_s, u"issue_date"_s, u"doctor_bsnr"_s,
         u"doctor_lanr"_s, u"indication_key"_s, u"icd10_code"_s, u"approval_mark"_s, u"co_payment_status"_s,
         u"form_type"_s, u"therapy_type"_s, u"accident_date"_s, u"case_number"_s, u"accident_insurer_id"_s,
         u"is_follow_up"_s, u"urgent"_s, u"interruption_mark"_s, u"frequency_per_week_min"_s,
         u"frequency_per_week_max"_s, u"co_payment_collected_cents"_s, u"co_payment_collected_at"_s,
         u"co_payment_receipt_number"_s, u"co_payment_reminder_sent_at"_s, u"co_payment_attempts"_s,
         u"treatment_aborted_at"_s, u"abort_reason"_s, u"imported"_s},
        writeRow,
        readRow,
    };
    return instance;
}

PrescriptionDao::PrescriptionDao(const std::shared_ptr<SqliteConnection>& database,
                                 const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

PrescriptionDao::~PrescriptionDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, Prescription);
