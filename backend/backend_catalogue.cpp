/*
 * Turns compact text declarations of the backend's tables into one shared, read-only catalogue of
 * columns, foreign keys, unique keys and row policies. Two arrays hold the declarations; the first
 * call of standard() parses each one, sets policies and unique keys by table name, derives the
 * foreign keys from the column names and keeps the result for the rest of the process. Order
 * matters while a table is built: its name, columns and parent column must be in place before
 * addReferences runs. Lookups hand out pointers into the finished catalogue, valid as long as it
 * lives, and answer an unknown name with null.
 */
#include "backend/backend_catalogue.h"

#include <algorithm>

#include "platform/errors/errors.h"

namespace {

// A synchronised table: 'E' entity, 'S' soft-deleted child, 'H' hard-deleted child, 'L' link.
struct SyncedTable {
    // standard() compares this name with literals to pick the policy of `office` and
    // `user_profile` and the unique key of `sent_email`. A table renamed here but not there falls
    // back to the Practice policy or loses its key without any error.
    const char* name;
    // Used only while the table is built; TableDef does not keep it. 'H' and 'S' lead to the same
    // definition here, a cascading key on the parent column, while 'L' also cascades from
    // `treatment_id` and gets a unique key.
    char kind;
    // Null for entities. Otherwise it has to be one of the table's own `columns` and also appear
    // in `references`, because the cascading foreign key arises only where both match.
    const char* parentColumn;
    // The adjacent literals are joined without a separator, so every line but the last must end in
    // a space. Without it "fax:text" and "email:text" would become "fax:textemail:text", whose
    // type "textemail:text" is unknown, and building the catalogue would throw.
    const char* columns;
};

// Columns as the entities read and write them, plus the backend-only columns the services use directly.
// Every synchronised table also carries `created_at` and `updated_at` (incremental loads and the echo
// filter read them), and soft-deleted ones `deleted`.
const SyncedTable syncedTables[] = {
    {"office", 'E', nullptr,
     "id:int appointment_slot_length:int name:text street:text house_number:text zip:text city:text "
     "phone_number:text fax:text email:text website:text image_url:text email_footer_html:text "
     "invoice_logo_url:text invoice_owner_name:text invoice_tax_number:text invoice_vat_id:text "
     "invoice_bank_name:text invoice_iban:text invoice_bic:text brand_color:text show_weekends:bool "
     "appointment_duration_preset:text auto_send_payment_reminders:bool "
     "payment_reminder_after_days:int dunning_after_reminder_days:int invoice_dunning_after_days:int "
     "auto_send_dunning:bool dunning_fee_cents:int patient_salutation:text "
     "room_management_enabled:bool home_visits_enabled:bool home_visit_fee_cents:int "
     "no_show_fee_mode:text no_show_fee_cents:int no_show_fee_percent:int scan_engine:text=ocr "
     "questionnaire_pin_hash:text questionnaire_pin_salt:text online_booking_enabled:bool "
     "online_booking_auto_confirm:bool created_at:instant bank_connection_status:text "
     "bank_connection_started_at:date email_domain:text email_domain_status:text scheduling_mode:text "
     "ik:text gkv_enabled:bool insurance_scope:text uses_own_letter_stationery:bool "
     "google_maps_url:text data_reset_at:date import_running_since:date onboarding_completed_at:date "
     "letter_service_enabled:bool letter_service_mode:text letter_service_types:json "
     "letter_service_dunning_registered:text role_permissions:json invoice_number_next:int "
     "federal_state:text messaging_enabled:bool appointment_reminder_enabled:bool "
     "birthday_greeting_enabled:bool wrong_amount_notice_enabled:bool "
     "auto_send_payment_reminder_mails:bool auto_send_dunning_mails:bool "
     "auto_send_open_appointments_mails:bool auto_send_recall_mails:bool auto_send_birthday_mails:bool "
     "auto_send_review_request_mails:bool open_appointments_reminder_enabled:bool "
     "review_request_enabled:bool review_request_after_days:int recall_enabled:bool "
     "recall_after_days:int datev_consultant_number:int datev_client_number:int datev_revenue_account:int "
     "deleted:bool updated_at:instant"},
    {"user_profile", 'E', nullptr,
     "id:int uuid:text office_id:int email:text first_name:text last_name:text image_url:text "
     "role:text unlock_pin_hash:text unlock_pin_salt:text unlock_pin_updated_at:date "
     "created_at:instant confirm_active_prescription:bool deleted:bool updated_at:instant"},
    {"office_invitation", 'E', nullptr,
     "id:int office_id:int email:text created_at:instant accepted_at:date deleted:bool "
     "updated_at:instant"},
    {"therapist", 'E', nullptr,
     "id:int first_name:text last_name:text color:int image_url:text phone_number:text email:text "
     "vacation_days:int unlock_pin_hash:text unlock_pin_salt:text unlock_pin_updated_at:date "
     "office_id:int created_at:instant roles:text service_block_ids:text scheduling_mode:text "
     "gender:text calendar_feed_token:text rotation_weeks:int rotation_anchor_date:date active:bool "
     "deleted:bool updated_at:instant"},
    {"treatment", 'E', nullptr,
     "id:int name:text short_name:text duration:int office_id:int duration_private:int price_cents:int "
     "bg_price_cents:int self_pay_price_cents:int position_number:text initial_consultation:bool "
     "therapy_type:text without_therapist:bool deleted:bool created_at:instant updated_at:instant"},
    {"heilpraktiker_service_block", 'E', nullptr,
     "id:int name:text office_id:int deleted:bool created_at:instant updated_at:instant"},
    {"patient", 'E', nullptr,
     "id:int title:text gender:text location:text first_name:text last_name:text office_id:int "
     "street:text house_number:text zip:text city:text phone_number:text email:text notes:text "
     "insurance_type:text availability:text therapist_id:int birth_date:text doctor:text "
     "insurance_company:text insurance_number:text insurer_id:int insured_status:text "
     "co_payment_exempt:bool co_payment_exempt_until:date beihilfe:bool insured_person:text "
     "image_url:text preferred_therapist_gender:text birthday_greetings_enabled:bool "
     "appointment_reminders_enabled:bool review_requests_enabled:bool recall_emails_enabled:bool "
     "newsletter_enabled:bool postal_dispatch:bool anamnesis_form_id:int salutation:text "
     "previous_names:json deleted:bool created_at:instant email_hash:text updated_at:instant"},
    {"patient_images", 'E', nullptr,
     "id:int office_id:int patient_id:int created_at:instant title:text note:text image_path:text "
     "image_url:text media_type:text deleted:bool updated_at:instant"},
    {"prescription", 'E', nullptr,
     "id:int created_at:instant date:date patient_id:int office_id:int number_of_appointments:int "
     "insured_type:text insurance_company:text first_name:text last_name:text birth_date:text "
     "patient_street:text patient_house_number:text patient_zip_code:text patient_city:text "
     "diagnosis:text doctor:text additional_doctor:text office_name:text office_street:text "
     "office_house_number:text office_zip_code:text office_city:text office_phone:text office_fax:text "
     "scan_image_path:text scan_image_url:text deleted:bool manually_billable:bool "
     "dismissed_patient_diff_keys:json no_more_appointments_confirmed_at:date "
     "confirm_no_appointments_token:text anamnesis_completed_at:date billing_closed_at:date type:text "
     "prescription_category:text issue_date:date doctor_bsnr:text doctor_lanr:text indication_key:text "
     "icd10_code:text approval_mark:text co_payment_status:text form_type:text therapy_type:text "
     "accident_date:text case_number:text accident_insurer_id:int is_follow_up:bool urgent:bool "
     "interruption_mark:text frequency_per_week_min:int frequency_per_week_max:int "
     "co_payment_collected_cents:int co_payment_collected_at:date co_payment_receipt_number:text "
     "co_payment_reminder_sent_at:date co_payment_attempts:text treatment_aborted_at:date "
     "abort_reason:text imported:bool updated_at:instant"},
    {"appointment", 'E', nullptr,
     "id:int office_id:int patient_id:int therapist_id:int prescription_id:int room_id:int start:date "
     "end:date status:text type:text status_reason:text note:text report:text report_updated_at:date "
     "created_at:instant non_billable:bool home_visit:bool blocker:bool deleted:bool notes:text "
     "updated_at:instant"},
    {"invoice", 'E', nullptr,
     "id:int office_id:int patient_id:int prescription_id:int created_at:instant "
     "public_invoice_number:text payer_type:text type:text status:text currency:text total_cents:int "
     "notes:text datev_exported_at:date issued_at:date service_dates:json deleted:bool "
     "updated_at:instant"},
    {"bank_transaction", 'E', nullptr,
     "id:int created_at:instant updated_at:instant office_id:int external_id:text invoice_id:int "
     "matched_invoice_id:int matched_public_invoice_number:text matching_status:text amount:num "
     "currency:text purpose:text booking_text:text counterparty_name:text counterparty_iban:text "
     "booking_date:date value_date:date hash:text deleted:bool"},
    {"calendar_day_note", 'E', nullptr,
     "id:int office_id:int date:date note:text created_at:instant updated_at:instant deleted:bool"},
    {"email_templates", 'E', nullptr,
     "id:int office_id:int identifier:text title:text body:text deleted:bool created_at:instant "
     "updated_at:instant"},
    {"office_document", 'E', nullptr,
     "id:int office_id:int type:text title:text file_url:text content:text version:text "
     "created_at:instant updated_at:instant deleted:bool"},
    {"patient_signature", 'E', nullptr,
     "id:int office_id:int patient_id:int document_type:text document_version:text storage_path:text "
     "document_pdf_path:text proposed_data:json review_status:text signed_at:date created_at:instant "
     "deleted:bool updated_at:instant"},
    {"sent_email", 'E', nullptr,
     "id:int created_at:instant updated_at:instant sent_at:date office_id:int patient_id:int "
     "appointment_id:int prescription_id:int template_identifier:text template_title:text "
     "recipient_email:text sender_email:text subject:text body:text status:text provider:text "
     "provider_message_id:text error_message:text metadata:json job_key:text deleted:bool"},
    {"pain_areas", 'E', nullptr,
     "id:int patient_id:int office_id:int description:text complaint_duration:text pain_level:int "
     "pain_character:json data:json is_completed:bool operated:bool created_at:instant "
     "updated_at:instant deleted:bool"},
    {"room", 'E', nullptr,
     "id:int name:text office_id:int deleted:bool created_at:instant updated_at:instant"},
    {"accident_insurer", 'E', nullptr,
     "id:int office_id:int name:text ik:text street:text house_number:text zip:text city:text "
     "email:text deleted:bool created_at:instant updated_at:instant"},
    {"anamnesis_form", 'E', nullptr,
     "id:int office_id:int name:text fields:json show_complaints:bool default_for_type:text "
     "created_at:instant updated_at:instant deleted:bool"},
    {"waitlist_entries", 'E', nullptr,
     "id:int created_at:instant office_id:int patient_id:int preferred_therapist_id:int urgency:text "
     "duration_days:int appointment_minutes:int note:text availability_text:text "
     "availability_slots:json deleted:bool updated_at:instant"},
    {"letter_dispatch", 'E', nullptr,
     "id:int created_at:instant office_id:int patient_id:int sent_email_id:int invoice_id:int "
     "letter_type:text subject:text recipient_name:text pages:int registered:text cost_cents:int "
     "price_cents:int status:text provider_job_id:text provider_mode:text error_message:text "
     "billed_period:text deleted:bool updated_at:instant"},
    {"patient_referral", 'E', nullptr,
     "id:int created_at:instant office_id:int patient_id:int name:text phone:text email:text "
     "contacted:bool deleted:bool updated_at:instant"},
    {"health_insurer", 'E', nullptr,
     "id:int office_id:int name:text ik:text data_acceptance_point_ik:text vknr:text payer_group:text "
     "valid_from:date valid_to:date deleted:bool created_at:instant updated_at:instant"},
    {"gkv_tariff", 'E', nullptr,
     "id:int office_id:int position_number:text insurer_ik:text region:text description:text "
     "price_cents:int co_payment_applicable:bool valid_from:date deleted:bool created_at:instant "
     "updated_at:instant"},
    {"gkv_billing_run", 'E', nullptr,
     "id:int office_id:int created_at:instant insurer_name:text insurer_ik:text prescription_ids:json "
     "total_cents:int co_payment_cents:int status:text deleted:bool updated_at:instant"},
    {"therapist_treatment", 'L', "therapist_id",
     "id:int therapist_id:int treatment_id:int office_id:int created_at:instant updated_at:instant"},
    {"prescription_treatment", 'L', "prescription_id",
     "id:int created_at:instant office_id:int prescription_id:int treatment_id:int count:int "
     "updated_at:instant"},
    {"appointment_treatment", 'L', "appointment_id",
     "id:int created_at:instant office_id:int appointment_id:int treatment_id:int updated_at:instant"},
    {"therapist_working_hours", 'H', "therapist_id",
     "id:int created_at:instant therapist_id:int weekday:int start_time:text end_time:text "
     "office_id:int week_index:int updated_at:instant"},
    {"therapist_shifts", 'H', "therapist_id",
     "id:int created_at:instant therapist_id:int date:date start_time:text end_time:text office_id:int "
     "updated_at:instant"},
    {"therapist_absence", 'S', "therapist_id",
     "id:int therapist_id:int office_id:int created_at:instant start_date:date end_date:date "
     "reason:text status:text deleted:bool updated_at:instant"},
    {"therapist_meetings", 'S', "therapist_id",
     "id:int created_at:instant therapist_id:int office_id:int title:text weekday:int start_time:text "
     "end_time:text deleted:bool updated_at:instant"},
    {"invoice_item", 'H', "invoice_id",
     "id:int invoice_id:int office_id:int appointment_id:int description:text quantity:int "
     "unit_price_cents:int total_cents:int created_at:instant deleted:bool updated_at:instant"},
    {"heilpraktiker_service_block_item", 'H', "block_id",
     "id:int block_id:int office_id:int type:text code:text name:text price_cents:int is_analog:bool "
     "sort_order:int deleted:bool created_at:instant updated_at:instant"},
    {"appointment_heilpraktiker_item", 'H', "appointment_id",
     "id:int appointment_id:int office_id:int type:text code:text name:text price_cents:int "
     "is_analog:bool sort_order:int deleted:bool created_at:instant updated_at:instant"},
};

// Further tables the application reads or writes directly.
struct OtherTable {
    // Also compared with literals in standard(), which choose the unique key; a new name gets none
    // until a branch is added there.
    const char* name;
    // Stated for each table, since nothing is derived from the name here as it is for the
    // synchronised ones.
    RowPolicy policy;
    // Same format as in SyncedTable, including the space needed at the end of each continued line.
    const char* columns;
};

// These tables keep `audited` false, so their writes are not meant to leave rows in `audit_log`.
// They have no parent column either, so none of their foreign keys cascades: an `office_device`
// row holds on to its practice instead of going with it.
const OtherTable otherTables[] = {
    {"office_device", RowPolicy::Practice,
     "id:int office_id:int user_uuid:text device_key:text device_name:text platform:text app_version:text "
     "app_role:text last_seen_at:date sign_out_requested_at:date sign_out_at:date created_at:instant "
     "updated_at:instant"},
    {"audit_log", RowPolicy::ReadOnlyPractice,
     "id:int office_id:int table_name:text record_id:int operation:text subject_label:text changes:json "
     "actor_id:text actor_name:text actor_role:text source:text created_at:instant"},
    {"app_version", RowPolicy::PublicRead,
     "id:int platform:text latest_version:text min_version:text download_url:text message:text "
     "created_at:instant updated_at:instant"},
    {"tracking_event", RowPolicy::InsertOnly,
     "id:int event:text properties:json platform:text app_version:text app_role:text created_at:instant"},
    {"feedback", RowPolicy::InsertOnly,
     "id:int message:text source:text user_email:text screen:text image_url:text office_id:int "
     "created_at:instant"},
    {"default_treatment", RowPolicy::PublicRead,
     "id:int name:text short_name:text duration:num duration_private:num price_cents:num "
     "without_therapist:bool deleted:bool created_at:instant updated_at:instant"},
    // Practice-independent corrections and additions to the built-in fee catalogue of non-medical
    // practitioners.
    {"default_heilpraktiker_service", RowPolicy::PublicRead,
     "id:int type:text code:text name:text short_name:text price_min_cents:num price_max_cents:num "
     "deleted:bool created_at:instant updated_at:instant"},
    {"plz_geocache", RowPolicy::PublicRead, "id:int zip:text latitude:num longitude:num created_at:instant"},
    {"ai_field_input", RowPolicy::Practice, "id:int office_id:int source:text input:text created_at:instant"},
    {"patient_review_feedback", RowPolicy::Practice,
     "id:int office_id:int message:text deleted:bool created_at:instant updated_at:instant"},
    // When the practice's mailing jobs last ran and how many mails they prepared. Each run first writes the
    // practice's row, so runners sharing one database take their turns instead of racing.
    {"mail_job_run", RowPolicy::Practice, "id:int office_id:int ran_at:date prepared:int created_at:instant updated_at:instant"},
    {"bank_sync_state", RowPolicy::Practice,
     "id:int office_id:int last_fetched_at:date last_error:text created_at:instant updated_at:instant"},
    // Test answers of the bank interface, newest read first. The bank import takes them for the bank's
    // own answer, so only a practice's administrators may write them.
    {"bank_api_dummy_response", RowPolicy::PracticeAdminWrite, "id:int office_id:int payload:json created_at:instant"},
    // Where the practice's mails leave: its mail server, the login there and the sender. Every member's
    // device reads it (each prepares mails); only administrators set it. The password is no setting: only
    // the devices given it hold it.
    {"office_mail_settings", RowPolicy::PracticeAdminWrite,
     "id:int office_id:int server:text port:int user_name:text sender:text ca_file:text created_at:instant "
     "updated_at:instant"},
    // The readable copies of unlock PINs ("unlock_pin"), per therapist or user profile row.
    {"unlock_pin_copy", RowPolicy::BackendOnly,
     "id:int office_id:int kind:text row_id:int pin:text created_at:instant updated_at:instant"},
    // The public configuration flags of a practice ("get_lumrik_public_config").
    {"public_config", RowPolicy::BackendOnly,
     "id:int office_id:int is_test_practice:bool created_at:instant updated_at:instant"},
    // Practices whose last user with a login deleted their account ("delete_own_account"); carried out by
    // the operators, never by the backend itself.
    {"office_deletion_request", RowPolicy::BackendOnly,
     "id:int office_id:int requested_by:text requested_by_email:text created_at:instant updated_at:instant"},
};

// Parent tables by the column that refers to them. Child and link rows go with their parent; any other
// reference keeps the parent from being deleted.
struct Reference {
    // Matched against the whole column name. `matched_invoice_id` or `preferred_therapist_id`
    // therefore yields no foreign key, although `invoice_id` and `therapist_id` do.
    const char* column;
    // Has to be the name of a declared table; it is copied into the foreign key without a check
    // that such a table exists.
    const char* table;
};
// A column name means the same parent in every table that has it, so a new column called `room_id`
// gets a foreign key to `room` with no further declaration. The order here is also the order of
// each table's foreign keys.
const Reference references[] = {
    {"office_id", "office"},
    {"patient_id", "patient"},
    {"therapist_id", "therapist"},
    {"prescription_id", "prescription"},
    {"appointment_id", "appointment"},
    {"treatment_id", "treatment"},
    {"invoice_id", "invoice"},
    {"block_id", "heilpraktiker_service_block"},
    {"room_id", "room"},
};

// Maps the short type word of a declaration to its ColumnType. Throwing instead of falling back to
// text makes a typo in a declaration stop the whole catalogue at its first use, before any table
// is served with a wrong type.
ColumnType columnTypeNamed(QStringView name)
{
    if (name == u"int")
        return ColumnType::Integer;
    if (name == u"num")
        return ColumnType::Number;
    if (name == u"bool")
        return ColumnType::Bool;
    if (name == u"text")
        return ColumnType::Text;
    if (name == u"json")
        return ColumnType::Json;
    if (name == u"instant")
        return ColumnType::Instant;
    if (name == u"date")
        return ColumnType::DateText;
    // The comparison is exact, so "Int" ends here, and so does the empty type of an item such as
    // "a:".
    throw ArgumentError(QStringLiteral("unknown column type \"%1\"").arg(name));
}

// `kind` as in SyncedTable, 'O' for the other tables.
void addReferences(TableDef& table, char kind)
{
    // Goes by the columns the table really has, which is why they must be parsed first; on an
    // empty column list no key would be found. For `appointment_treatment`, a link table with
    // parent `appointment_id`, this yields three keys: `office_id` without cascade,
    // `appointment_id` and `treatment_id` with it. `invoice_item` cascades from `invoice_id` only,
    // so its `appointment_id` keeps a billed appointment from being deleted.
    for (const Reference& reference : references) {
        const QString column = QString::fromLatin1(reference.column);
        const QString target = QString::fromLatin1(reference.table);
        if (target == table.name || !table.hasColumn(column))
            continue;
        // Only the parent column of a child table and both linked columns of a link table cascade.
        const bool cascade = (kind == 'L' && (column == table.parentColumn || column == u"treatment_id"))
                             || ((kind == 'H' || kind == 'S') && column == table.parentColumn);
        // Keys are appended, never replaced, so a second call for the same table would enter each
        // of them twice.
        table.foreignKeys.push_back(ForeignKey{column, target, cascade});
    }
}

} // namespace

// Splits the text at spaces and each item at its first colon and, if there is one, the first
// equals sign after it. Columns keep the order of the text, which is how "id" comes first in the
// built-in tables. Duplicate names are not looked for, and an empty text gives an empty list. The
// first bad item throws, so no partial list is returned.
std::vector<ColumnDef> parseColumnDeclaration(const QString& declaration)
{
    std::vector<ColumnDef> columns;
    // Skipping empty parts makes doubled or trailing spaces harmless. The space being the
    // separator also means that a default value cannot contain one.
    for (const QString& item : declaration.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(u':');
        // Zero is refused along with -1: an item such as ":int" has a type but no name.
        if (colon <= 0)
            throw ArgumentError(QStringLiteral("column \"%1\" has no type").arg(item));
        const QString name = item.left(colon);
        // The search starts at the colon and takes the first match, so a default may itself
        // contain an equals sign: "c:text=a=b" defaults to "a=b".
        const qsizetype equals = item.indexOf(u'=', colon);
        // In "scan_engine:text=ocr" the colon is at 11 and the equals sign at 16, so the type is
        // the 4 characters from 12, "text", and the default starts at 17, "ocr". Without a default
        // the length -1 takes the rest of the item. The view points into `item` and is read only
        // while that lives.
        const QStringView type = QStringView(item).mid(colon + 1, equals < 0 ? -1 : equals - colon - 1);
        // The name is stored twice, as QString for lookups and SQL and as std::string for rows, so
        // that a row access needs no conversion. Both must stay equal.
        ColumnDef column{name, columnTypeNamed(type), name.toStdString()};
        if (equals >= 0) {
            // An empty `textDefault` stands for "no default", so "c:text=" could not be told from
            // "c:text" later on; it is refused here for that reason, with the same message as a
            // default on a column of another type.
            column.textDefault = item.mid(equals + 1);
            if (column.type != ColumnType::Text || column.textDefault.isEmpty())
                throw ArgumentError(QStringLiteral("column \"%1\" has a default that is not a text").arg(name));
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

// A linear search by exact, case-sensitive name; if a name were declared twice, the first one
// would win. The pointer leads into `columns` and becomes invalid once that vector grows or the
// table is moved from or destroyed.
const ColumnDef* TableDef::column(const QString& columnName) const
{
    for (const ColumnDef& def : columns) {
        if (def.name == columnName)
            return &def;
    }
    return nullptr;
}

// Tells which column ties a row to a practice, so callers have to handle the empty answer as "not
// bound to a practice".
QString TableDef::practiceColumn() const
{
    switch (policy) {
    case RowPolicy::OfficeRow:
        return QStringLiteral("id");
    // Publicly readable rows belong to no practice, so this answers empty without looking at the
    // columns.
    case RowPolicy::PublicRead:
        return {};
    // The remaining policies depend on the columns: `feedback` and `tracking_event` are both
    // InsertOnly, but only `feedback` has an `office_id`, so the other one answers empty.
    // BackendOnly tables also name their `office_id` here, though no client may read them.
    default:
        return hasColumn(QStringLiteral("office_id")) ? QStringLiteral("office_id") : QString();
    }
}

// Takes the tables as they are: names, keys and references between them are not checked, so a
// hand-made catalogue must be consistent on its own.
BackendCatalogue::BackendCatalogue(std::vector<TableDef> tables) : tables_(std::move(tables)) {}

// Null means the catalogue does not know the table, which is the case callers must refuse before
// building SQL. The pointer stays valid while the catalogue lives, as `tables_` is not changed
// after construction.
const TableDef* BackendCatalogue::table(const QString& name) const
{
    for (const TableDef& def : tables_) {
        if (def.name == name)
            return &def;
    }
    return nullptr;
}

// Walks all tables, since foreign keys are stored with the referring table and not with the one
// referred to. For "invoice" the standard catalogue gives `bank_transaction` and
// `letter_dispatch`, whose keys refuse a delete, and `invoice_item`, whose key cascades. A caller
// deleting a row needs both sorts, told apart by `cascade`. An unknown table gives an empty list.
std::vector<std::pair<const TableDef*, const ForeignKey*>> BackendCatalogue::referencesTo(const QString& table) const
{
    std::vector<std::pair<const TableDef*, const ForeignKey*>> found;
    for (const TableDef& def : tables_) {
        for (const ForeignKey& key : def.foreignKeys) {
            if (key.table == table)
                found.emplace_back(&def, &key);
        }
    }
    return found;
}

// Every caller shares one catalogue. Holding the returned pointer keeps it alive, and with it the
// table and key pointers taken from it.
std::shared_ptr<const BackendCatalogue> BackendCatalogue::standard()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together. If a declaration throws, the static stays unset and the next call tries again,
    // throwing anew.
    static const std::shared_ptr<const BackendCatalogue> catalogue = [] {
        std::vector<TableDef> tables;
        for (const SyncedTable& synced : syncedTables) {
            TableDef table;
            table.name = QString::fromLatin1(synced.name);
            table.columns = parseColumnDeclaration(QString::fromLatin1(synced.columns));
            // Set for every synchronised table, children and links included, so a new entry in
            // `syncedTables` is audited without further steps.
            table.audited = true;
            if (synced.parentColumn)
                table.parentColumn = QString::fromLatin1(synced.parentColumn);
            // Other names keep the default policy, Practice. `office` needs its own because its
            // rows have no `office_id` and are matched by `id`; `user_profile` because callers
            // also reach their own profile by `uuid`.
            if (table.name == u"office")
                table.policy = RowPolicy::OfficeRow;
            else if (table.name == u"user_profile")
                table.policy = RowPolicy::UserProfile;
            // A link exists at most once per pair, for example one row for therapist 3 and
            // treatment 7. Where a treatment is needed several times, as in
            // `prescription_treatment`, the row's `count` carries that. The key relies on
            // `parentColumn` having been set above.
            if (synced.kind == 'L')
                table.uniqueKeys.push_back({table.parentColumn, QStringLiteral("treatment_id")});
            // A mailing job prepares one mail per occasion, however many runners share the database.
            if (table.name == u"sent_email")
                table.uniqueKeys.push_back({QStringLiteral("office_id"), QStringLiteral("job_key")});
            // Has to follow the columns and the parent column, both of which it reads, and come
            // before the move below, which leaves `table` empty.
            addReferences(table, synced.kind);
            tables.push_back(std::move(table));
        }
        // Same steps as above, but the policy comes from the declaration and there is neither a
        // parent column nor auditing. The chain below gives a table at most one unique key.
        for (const OtherTable& other : otherTables) {
            TableDef table;
            table.name = QString::fromLatin1(other.name);
            table.columns = parseColumnDeclaration(QString::fromLatin1(other.columns));
            table.policy = other.policy;
            // The key spans both columns, so one device may be registered with several practices,
            // once in each. Tables keyed by `office_id` alone hold a single row per practice.
            // `unlock_pin_copy` needs `kind` beside `row_id`, since a therapist and a user profile
            // can have the same id.
            if (table.name == u"office_device")
                table.uniqueKeys.push_back({QStringLiteral("device_key"), QStringLiteral("office_id")});
            else if (table.name == u"app_version")
                table.uniqueKeys.push_back({QStringLiteral("platform")});
            else if (table.name == u"plz_geocache")
                table.uniqueKeys.push_back({QStringLiteral("zip")});
            else if (table.name == u"bank_sync_state" || table.name == u"public_config"
                     || table.name == u"office_mail_settings" || table.name == u"mail_job_run")
                table.uniqueKeys.push_back({QStringLiteral("office_id")});
            else if (table.name == u"unlock_pin_copy")
                table.uniqueKeys.push_back({QStringLiteral("kind"), QStringLiteral("row_id")});
            // With kind 'O' no condition for a cascade can hold, so a row of these tables keeps
            // the practice it refers to from being deleted.
            addReferences(table, 'O');
            tables.push_back(std::move(table));
        }
        // The vector is moved into the catalogue before anyone takes a pointer to a table, so no
        // pointer handed out later is affected by its growth above.
        return std::make_shared<const BackendCatalogue>(std::move(tables));
    }();
    return catalogue;
}
