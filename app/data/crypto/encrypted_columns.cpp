/*
 * Holds the fixed table that decides which backend columns the row encryption touches. A lookup by
 * table name returns a reference into a map built once, or to a shared empty entry, which makes
 * the row functions pass the row through unencrypted. A column left out here is therefore written
 * as plain text.
 */
#include "app/data/crypto/encrypted_columns.h"

#include <QHash>

namespace {

const QHash<QString, EncryptedColumns>& encryptedTables()
{
    // In each entry the first list holds text columns and the second JSON columns: for "patient",
    // "previous_names" is parsed back into a structure after decryption, while "notes" stays a
    // string. List a column once per table, because decryptedColumns appends without checking for
    // duplicates. Dropping a column leaves its stored "enc1:" values undecrypted on reading.
    static const QHash<QString, EncryptedColumns> tables = {
        {QStringLiteral("patient"),
         {{"first_name", "last_name", "birth_date", "street", "house_number", "city", "zip", "location",
           "phone_number", "email", "insurance_company", "insurance_number", "insured_person", "doctor", "notes",
           "availability"},
          {"previous_names"}}},
        {QStringLiteral("prescription"),
         {{"first_name", "last_name", "birth_date", "patient_street", "patient_house_number", "patient_zip_code",
           "patient_city", "insurance_company", "doctor", "additional_doctor", "doctor_bsnr", "doctor_lanr",
           "diagnosis", "icd10_code", "accident_date", "case_number", "abort_reason"},
          {}}},
        {QStringLiteral("pain_areas"), {{"description"}, {"pain_character", "data"}}},
        {QStringLiteral("appointment"), {{"notes", "note", "report", "status_reason"}, {}}},
        {QStringLiteral("patient_images"), {{"title", "note"}, {}}},
        {QStringLiteral("patient_signature"), {{}, {"proposed_data"}}},
        {QStringLiteral("patient_referral"), {{"name", "phone", "email"}, {}}},
        {QStringLiteral("patient_review_feedback"), {{"message"}, {}}},
        {QStringLiteral("waitlist_entries"), {{"note", "availability_text"}, {"availability_slots"}}},
        {QStringLiteral("sent_email"), {{"recipient_email", "subject", "body", "error_message"}, {"metadata"}}},
        {QStringLiteral("invoice"), {{"notes"}, {}}},
        {QStringLiteral("invoice_item"), {{"description"}, {}}},
        {QStringLiteral("letter_dispatch"), {{"recipient_name"}, {}}},
        {QStringLiteral("pending_booking"),
         {{"first_name", "last_name", "email", "phone", "birth_date"}, {"prescription"}}},
        {QStringLiteral("calendar_day_note"), {{"note"}, {}}},
        {QStringLiteral("therapist_absence"), {{"reason"}, {}}},
        {QStringLiteral("therapist"), {{"last_name", "email", "phone_number"}, {}}},
        {QStringLiteral("office"),
         {{"street", "house_number", "zip", "city", "phone_number", "fax", "email", "invoice_owner_name",
           "invoice_tax_number", "invoice_vat_id", "invoice_bank_name", "invoice_iban", "invoice_bic"},
          {}}},
        {QStringLiteral("office_signup_request"), {{"first_name", "last_name", "email", "phone_number"}, {}}},
    };
    return tables;
}

} // namespace

// The match is exact and case-sensitive, so "Patient" gets the empty entry.
const EncryptedColumns& encryptedColumnsFor(const QString& table)
{
    // Static because the function returns a reference, which must outlive the call.
    static const EncryptedColumns none;
    const auto& tables = encryptedTables();
    const auto it = tables.constFind(table);
    // Both branches are const lvalues of the same type, so no temporary copy is made that the
    // returned reference would outlive.
    return it == tables.constEnd() ? none : *it;
}
