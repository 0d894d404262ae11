/*
 * Maps the practice's settings between backend rows and the Office struct, and derives changed
 * copies from the same column table. Two columns need their own decoding: the role permissions,
 * which may arrive as an object or as JSON text, and the letter kinds, which are a list in the row
 * but one comma-separated text in memory. The splitting helper is shared by the reader, the writer
 * and letterServiceTypeKeys, so all three agree on what counts as a key.
 */
#include "app/data/entities/office.h"

#include "app/data/entities/clearable.h"
#include "app/data/entities/entity_tables.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/table_spec.h"

namespace {

// An object, or a text holding a JSON object; anything else (also text that is no JSON) is null.
std::optional<Row> decodeRolePermissions(const Row& row, const char* key)
{
    const auto it = row.find(key);
    // A missing key is no error here: the setting is optional, and null is also the result for a
    // value that can't be read.
    if (it == row.end())
        return std::nullopt;
    if (it->is_object())
        return *it;
    // JSON null ends here too, being neither an object nor a text, as do numbers, flags and lists.
    if (!it->is_string())
        return std::nullopt;
    const QString text = rowString(*it);
    // Blank text counts as unset. The parser would reject it as well, so this only spares the
    // attempt.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing, so one bad setting can't stop the whole practice row from loading.
    Row decoded = Row::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    // Valid JSON is not enough: the text "[1]" parses but is a list, and the permissions must be a
    // map keyed by role.
    if (decoded.is_discarded() || !decoded.is_object())
        return std::nullopt;
    return decoded;
}

// Split at ",", trimmed, without empty parts.
QStringList typeKeys(const QStringList& parts)
{
    // The caller does the splitting; this only cleans the parts. Order and duplicates are kept, so
    // "b, a,,b" split at the comma gives "b", "a", "b".
    QStringList keys;
    for (const QString& part : parts) {
        const QString key = part.trimmed();
        // Tested after trimming, so a part made of blanks is dropped as well.
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}

// A list gives its trimmed, non-empty elements joined by ","; a text stays as it is; null the empty text.
QString decodeLetterServiceTypes(const Row& row, const char* key)
{
    const auto it = row.find(key);
    // The list ["x", " y ", ""] becomes "x,y". Since the comma is the separator in memory, a key
    // must not contain one, or it would be split in two on the way back out.
    if (it != row.end() && it->is_array())
        return typeKeys(textListOrEmpty(row, key)).join(u',');
    // Reached for a missing key, null, a text or a value of another kind, which throws, unlike an
    // unreadable permissions value. A text isn't cleaned up here; that happens when it is split
    // for sending or by letterServiceTypeKeys.
    return rd::optionalText(row, key).orDefault(QString());
}

// The letter kinds are sent as a list.
Row encodeLetterServiceTypes(const QString& types)
{
    // Splitting an empty text yields one empty part, which the helper removes, so no letter kinds
    // are sent as an empty list and not as a list holding an empty text.
    return wr::asIs(typeKeys(types.split(u',')));
}

} // namespace

// Every setting is optional here; the local table holds the letter service's settings as NOT NULL. Columns
// the backend keeps for itself (creation, bank and e-mail domain state, the import mark, the invoice number
// counter) are read but never sent. Timestamps the entity writes back in their own zone come back from the
// local table in UTC: a local value would go out without a zone designator and the backend would take its
// wall time for UTC.
template<>
const TableSpec<Office>& tableOf<Office>()
{
    // The first name of a column is its key in the row, and entry order is the order of the
    // written keys. A column takes part in copyWith through its copiedFrom entry, so a new field
    // in Changes needs one here or passing it has no effect. nullAs acts on writing only: a null
    // schedulingMode stays null in memory and goes out as "fixed". The fallbacks orText and flagOr
    // act on reading, so a row without letter_service_mode yields "manual", which also satisfies
    // the NOT NULL column.
    static const TableSpec<Office> description{QStringLiteral("office"), {
        col(&Office::id, "id", u"id", ReadAs::optionalInt),
        col(&Office::slotLength, "appointment_slot_length", u"slotLength", ReadAs::optionalInt),
        col(&Office::name, "name", u"name", ReadAs::optionalText),
        col(&Office::street, "street", u"street", ReadAs::optionalText),
        col(&Office::houseNumber, "house_number", u"houseNumber", ReadAs::optionalText),
        col(&Office::zip, "zip", u"zip", ReadAs::optionalText),
        col(&Office::city, "city", u"city", ReadAs::optionalText),
        col(&Office::phoneNumber, "phone_number", u"phoneNumber", ReadAs::optionalText),
        col(&Office::fax, "fax", u"fax", ReadAs::optionalText),
        col(&Office::email, "email", u"email", ReadAs::optionalText),
        col(&Office::website, "website", u"website", ReadAs::optionalText),
        col(&Office::imageUrl, "image_url", u"imageUrl", ReadAs::optionalText),
        col(&Office::emailFooterHtml, "email_footer_html", u"emailFooterHtml", ReadAs::optionalText,
            copiedFrom<&Office::Changes::emailFooterHtml>),
        col(&Office::invoiceLogoUrl, "invoice_logo_url", u"invoiceLogoUrl", ReadAs::optionalText),
        col(&Office::invoiceOwnerName, "invoice_owner_name", u"invoiceOwnerName", ReadAs::optionalText),
        col(&Office::invoiceTaxNumber, "invoice_tax_number", u"invoiceTaxNumber", ReadAs::optionalText),
        col(&Office::invoiceVatId, "invoice_vat_id", u"invoiceVatId", ReadAs::optionalText),
        col(&Office::invoiceBankName, "invoice_bank_name", u"invoiceBankName", ReadAs::optionalText),
        col(&Office::invoiceIban, "invoice_iban", u"invoiceIban", ReadAs::optionalText),
        col(&Office::invoiceBic, "invoice_bic", u"invoiceBic", ReadAs::optionalText),
        col(&Office::brandColor, "brand_color", u"brandColor", ReadAs::optionalText),
        col(&Office::showWeekends, "show_weekends", u"showWeekends", ReadAs::optionalFlag,
            copiedFrom<&Office::Changes::showWeekends>),
        col(&Office::appointmentDurationPreset, "appointment_duration_preset", u"appointmentDurationPreset",
            ReadAs::optionalText, copiedFrom<&Office::Changes::appointmentDurationPreset>),
        col(&Office::autoSendPaymentReminders, "auto_send_payment_reminders", u"autoSendPaymentReminders",
            ReadAs::optionalFlag),
        col(&Office::paymentReminderAfterDays, "payment_reminder_after_days", u"paymentReminderAfterDays",
            ReadAs::numericInt),
        col(&Office::dunningAfterReminderDays, "dunning_after_reminder_days", u"dunningAfterReminderDays",
            ReadAs::numericInt),
        col(&Office::invoiceDunningAfterDays, "invoice_dunning_after_days", u"invoiceDunningAfterDays",
            ReadAs::numericInt),
        col(&Office::autoSendDunning, "auto_send_dunning", u"autoSendDunning", ReadAs::optionalFlag),
        col(&Office::dunningFeeCents, "dunning_fee_cents", u"dunningFeeCents", ReadAs::numericInt),
        col(&Office::patientSalutation, "patient_salutation", u"patientSalutation", ReadAs::optionalText,
            WriteAs::nullAs(u"informal"), copiedFrom<&Office::Changes::patientSalutation>),
        col(&Office::roomManagementEnabled, "room_management_enabled", u"roomManagementEnabled", ReadAs::optionalFlag,
            copiedFrom<&Office::Changes::roomManagementEnabled>),
        col(&Office::homeVisitsEnabled, "home_visits_enabled", u"homeVisitsEnabled", ReadAs::optionalFlag,
            copiedFrom<&Office::Changes::homeVisitsEnabled>),
        col(&Office::homeVisitFeeCents, "home_visit_fee_cents", u"homeVisitFeeCents", ReadAs::numericInt,
            copiedFrom<&Office::Changes::homeVisitFeeCents>),
        col(&Office::noShowFeeMode, "no_show_fee_mode", u"no_show_fee_mode", ReadAs::optionalText,
            copiedFrom<&Office::Changes::noShowFeeMode>),
        col(&Office::noShowFeeCents, "no_show_fee_cents", u"no_show_fee_cents", ReadAs::numericInt,
            copiedFrom<&Office::Changes::noShowFeeCents>),
        col(&Office::noShowFeePercent, "no_show_fee_percent", u"no_show_fee_percent", ReadAs::numericInt,
            copiedFrom<&Office::Changes::noShowFeePercent>),
        col(&Office::scanEngine, "scan_engine", u"scan_engine", ReadAs::optionalText,
            copiedFrom<&Office::Changes::scanEngine>),
        col(&Office::questionnairePinHash, "questionnaire_pin_hash", u"questionnairePinHash", ReadAs::optionalText),
        col(&Office::questionnairePinSalt, "questionnaire_pin_salt", u"questionnairePinSalt", ReadAs::optionalText),
        col(&Office::onlineBookingEnabled, "online_booking_enabled", u"onlineBookingEnabled", ReadAs::optionalFlag,
            copiedFrom<&Office::Changes::onlineBookingEnabled>),
        col(&Office::onlineBookingAutoConfirm, "online_booking_auto_confirm", u"onlineBookingAutoConfirm",
            ReadAs::optionalFlag, copiedFrom<&Office::Changes::onlineBookingAutoConfirm>),
        col(&Office::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp, WriteAs::notSent),
        col(&Office::bankConnectionStatus, "bank_connection_status", u"bank_connection_status", ReadAs::optionalText,
            WriteAs::notSent),
        col(&Office::bankConnectionStartedAt, "bank_connection_started_at", u"bank_connection_started_at",
            ReadAs::lenientZonedTimestamp, WriteAs::notSent),
        col(&Office::emailDomain, "email_domain", u"email_domain", ReadAs::optionalText, WriteAs::notSent),
        col(&Office::emailDomainStatus, "email_domain_status", u"email_domain_status", ReadAs::optionalText,
            WriteAs::notSent),
        col(&Office::schedulingMode, "scheduling_mode", u"schedulingMode", ReadAs::optionalText,
            WriteAs::nullAs(u"fixed"), copiedFrom<&Office::Changes::schedulingMode>),
        col(&Office::ik, "ik", u"ik", ReadAs::optionalText),
        col(&Office::gkvEnabled, "gkv_enabled", u"gkvEnabled", ReadAs::optionalFlag,
            copiedFrom<&Office::Changes::gkvEnabled>),
        col(&Office::insuranceScope, "insurance_scope", u"insuranceScope", ReadAs::optionalText,
            copiedFrom<&Office::Changes::insuranceScope>),
        col(&Office::usesOwnLetterStationery, "uses_own_letter_stationery", u"uses_own_letter_stationery",
            ReadAs::flagOr(false), Sql::integerNotNull, copiedFrom<&Office::Changes::usesOwnLetterStationery>),
        col(&Office::googleMapsUrl, "google_maps_url", u"google_maps_url", ReadAs::optionalText),
        col(&Office::dataResetAt, "data_reset_at", u"data_reset_at", ReadAs::lenientUtcTimestamp,
            WriteAs::zonedTimestamp, InUtc{}),
        col(&Office::importRunningSince, "import_running_since", u"import_running_since",
            ReadAs::lenientUtcTimestamp, WriteAs::notSent, InUtc{}),
        col(&Office::onboardingCompletedAt, "onboarding_completed_at", u"onboarding_completed_at",
            ReadAs::lenientTimestamp, WriteAs::notSent),
        col(&Office::letterServiceEnabled, "letter_service_enabled", u"letter_service_enabled", ReadAs::flagOr(false),
            Sql::integerNotNull),
        col(&Office::letterServiceMode, "letter_service_mode", u"letter_service_mode",
            ReadAs::optionalText.orText(u"manual"), Sql::textNotNull),
        col(&Office::letterServiceTypes, "letter_service_types", u"letter_service_types",
            ReadAs::own(decodeLetterServiceTypes), WriteAs::own(encodeLetterServiceTypes)),
        col(&Office::letterServiceDunningRegistered, "letter_service_dunning_registered",
            u"letter_service_dunning_registered", ReadAs::optionalText.orText(u"none"), Sql::textNotNull),
        col(&Office::rolePermissions, "role_permissions", u"role_permissions", ReadAs::own(decodeRolePermissions),
            copiedFrom<&Office::Changes::rolePermissions>),
        col(&Office::invoiceNumberNext, "invoice_number_next", u"invoice_number_next", ReadAs::numericInt,
            WriteAs::notSent),
        col(&Office::datevConsultantNumber, "datev_consultant_number", u"datev_consultant_number", ReadAs::numericInt),
        col(&Office::datevClientNumber, "datev_client_number", u"datev_client_number", ReadAs::numericInt),
        col(&Office::datevRevenueAccount, "datev_revenue_account", u"datev_revenue_account", ReadAs::numericInt),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

// Needs no clock, as no timestamp here falls back to the current time; a missing one stays null.
Office Office::fromJson(const Row& row)
{
    return tableOf<Office>().fromJson(row);
}

// Not a full inverse of fromJson. Columns marked notSent are left out, so an Office rebuilt from
// this row has a null invoiceNumberNext and createdAt, and a null patientSalutation returns as
// "informal". Don't use the result to clone an Office.
Row Office::toJson() const
{
    return tableOf<Office>().toJson(*this);
}

// Leaves this object untouched. Null means keep, while false and 0 are real values: with
// noShowFeeCents at 500, passing 0 gives 0 and passing nothing leaves 500. A setting therefore
// can't be cleared to null this way; assign the field on the copy instead.
Office Office::copyWith(const Changes& c) const
{
    return tableOf<Office>().copyWith(*this, c);
}

// Uses the same helper as the writer, so the result holds the very keys toJson sends, in the same
// order. The text " x, ,y" gives "x" and "y"; an empty text gives an empty list.
QStringList Office::letterServiceTypeKeys() const
{
    return typeKeys(letterServiceTypes.split(u','));
}
