#include "app/data/entities/office.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/clearable.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("office");

// An object, or a text holding a JSON object; anything else (also text that is no JSON) is null.
std::optional<Row> decodeRolePermissions(const Row& row)
{
    const auto it = row.find("role_permissions");
    if (it == row.end())
        return std::nullopt;
    if (it->is_object())
        return *it;
    if (!it->is_string())
        return std::nullopt;
    const QString text = rowString(*it);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    Row decoded = Row::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (decoded.is_discarded() || !decoded.is_object())
        return std::nullopt;
    return decoded;
}

// A list gives its trimmed, non-empty elements joined by ","; a text stays as it is; null the empty text.
QString decodeLetterServiceTypes(const Row& row)
{
    const auto it = row.find("letter_service_types");
    if (it != row.end() && it->is_array()) {
        QStringList keys;
        for (const Row& element : *it) {
            const QString key = textForm(element).trimmed();
            if (!key.isEmpty())
                keys.append(key);
        }
        return keys.join(u',');
    }
    return rd::optionalText(row, "letter_service_types").orDefault(QString());
}

} // namespace

Office Office::fromJson(const Row& encryptedRow)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    Office o;
    o.id = rd::optionalInt(row, "id").get();
    o.slotLength = rd::optionalInt(row, "appointment_slot_length").get();
    o.name = rd::optionalText(row, "name").get();
    o.street = rd::optionalText(row, "street").get();
    o.houseNumber = rd::optionalText(row, "house_number").get();
    o.zip = rd::optionalText(row, "zip").get();
    o.city = rd::optionalText(row, "city").get();
    o.phoneNumber = rd::optionalText(row, "phone_number").get();
    o.fax = rd::optionalText(row, "fax").get();
    o.email = rd::optionalText(row, "email").get();
    o.website = rd::optionalText(row, "website").get();
    o.imageUrl = rd::optionalText(row, "image_url").get();
    o.emailFooterHtml = rd::optionalText(row, "email_footer_html").get();
    o.invoiceLogoUrl = rd::optionalText(row, "invoice_logo_url").get();
    o.invoiceOwnerName = rd::optionalText(row, "invoice_owner_name").get();
    o.invoiceTaxNumber = rd::optionalText(row, "invoice_tax_number").get();
    o.invoiceVatId = rd::optionalText(row, "invoice_vat_id").get();
    o.invoiceBankName = rd::optionalText(row, "invoice_bank_name").get();
    o.invoiceIban = rd::optionalText(row, "invoice_iban").get();
    o.invoiceBic = rd::optionalText(row, "invoice_bic").get();
    o.brandColor = rd::optionalText(row, "brand_color").get();
    o.showWeekends = rd::optionalFlag(row, "show_weekends").get();
    o.appointmentDurationPreset = rd::optionalText(row, "appointment_duration_preset").get();
    o.autoSendPaymentReminders = rd::optionalFlag(row, "auto_send_payment_reminders").get();
    o.paymentReminderAfterDays = rd::numericInt(row, "payment_reminder_after_days").get();
    o.dunningAfterReminderDays = rd::numericInt(row, "dunning_after_reminder_days").get();
    o.invoiceDunningAfterDays = rd::numericInt(row, "invoice_dunning_after_days").get();
    o.autoSendDunning = rd::optionalFlag(row, "auto_send_dunning").get();
    o.dunningFeeCents = rd::numericInt(row, "dunning_fee_cents").get();
    o.patientSalutation = rd::optionalText(row, "patient_salutation").get();
    o.roomManagementEnabled = rd::optionalFlag(row, "room_management_enabled").get();
    o.homeVisitsEnabled = rd::optionalFlag(row, "home_visits_enabled").get();
    o.homeVisitFeeCents = rd::numericInt(row, "home_visit_fee_cents").get();
    o.noShowFeeMode = rd::optionalText(row, "no_show_fee_mode").get();
    o.noShowFeeCents = rd::numericInt(row, "no_show_fee_cents").get();
    o.noShowFeePercent = rd::numericInt(row, "no_show_fee_percent").get();
    o.scanEngine = rd::optionalText(row, "scan_engine").get();
    o.questionnairePinHash = rd::optionalText(row, "questionnaire_pin_hash").get();
    o.questionnairePinSalt = rd::optionalText(row, "questionnaire_pin_salt").get();
    o.onlineBookingEnabled = rd::optionalFlag(row, "online_booking_enabled").get();
    o.onlineBookingAutoConfirm = rd::optionalFlag(row, "online_booking_auto_confirm").get();
    o.createdAt = rd::lenientTimestamp(row, "created_at").get();
    o.bankConnectionStatus = rd::optionalText(row, "bank_connection_status").get();
    o.bankConnectionStartedAt = rd::lenientZonedTimestamp(row, "bank_connection_started_at").get();
    o.emailDomain = rd::optionalText(row, "email_domain").get();
    o.emailDomainStatus = rd::optionalText(row, "email_domain_status").get();
    o.schedulingMode = rd::optionalText(row, "scheduling_mode").get();
    o.ik = rd::optionalText(row, "ik").get();
    o.gkvEnabled = rd::optionalFlag(row, "gkv_enabled").get();
    o.insuranceScope = rd::optionalText(row, "insurance_scope").get();
    o.usesOwnLetterStationery = rd::flagWithDefault(row, "uses_own_letter_stationery", false);
    o.googleMapsUrl = rd::optionalText(row, "google_maps_url").get();
    o.dataResetAt = rd::lenientUtcTimestamp(row, "data_reset_at").get();
    o.importRunningSince = rd::lenientUtcTimestamp(row, "import_running_since").get();
    o.onboardingCompletedAt = rd::lenientTimestamp(row, "onboarding_completed_at").get();
    o.letterServiceEnabled = rd::flagWithDefault(row, "letter_service_enabled", false);
    o.letterServiceMode = rd::optionalText(row, "letter_service_mode").orDefault(QStringLiteral("manual"));
    o.letterServiceTypes = decodeLetterServiceTypes(row);
    o.letterServiceDunningRegistered =
        rd::optionalText(row, "letter_service_dunning_registered").orDefault(QStringLiteral("none"));
    o.rolePermissions = decodeRolePermissions(row);
    o.datevConsultantNumber = rd::numericInt(row, "datev_consultant_number").get();
    o.datevClientNumber = rd::numericInt(row, "datev_client_number").get();
    o.datevRevenueAccount = rd::numericInt(row, "datev_revenue_account").get();
    o.invoiceNumberNext = rd::numericInt(row, "invoice_number_next").get();
    return o;
}

Row Office::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["appointment_slot_length"] = wr::asIs(slotLength);
    row["name"] = wr::asIs(name);
    row["street"] = wr::asIs(street);
    row["house_number"] = wr::asIs(houseNumber);
    row["zip"] = wr::asIs(zip);
    row["city"] = wr::asIs(city);
    row["phone_number"] = wr::asIs(phoneNumber);
    row["fax"] = wr::asIs(fax);
    row["email"] = wr::asIs(email);
    row["website"] = wr::asIs(website);
    row["image_url"] = wr::asIs(imageUrl);
    row["email_footer_html"] = wr::asIs(emailFooterHtml);
    row["invoice_logo_url"] = wr::asIs(invoiceLogoUrl);
    row["invoice_owner_name"] = wr::asIs(invoiceOwnerName);
    row["invoice_tax_number"] = wr::asIs(invoiceTaxNumber);
    row["invoice_vat_id"] = wr::asIs(invoiceVatId);
    row["invoice_bank_name"] = wr::asIs(invoiceBankName);
    row["invoice_iban"] = wr::asIs(invoiceIban);
    row["invoice_bic"] = wr::asIs(invoiceBic);
    row["brand_color"] = wr::asIs(brandColor);
    row["show_weekends"] = wr::asIs(showWeekends);
    row["appointment_duration_preset"] = wr::asIs(appointmentDurationPreset);
    row["auto_send_payment_reminders"] = wr::asIs(autoSendPaymentReminders);
    row["payment_reminder_after_days"] = wr::asIs(paymentReminderAfterDays);
    row["dunning_after_reminder_days"] = wr::asIs(dunningAfterReminderDays);
    row["invoice_dunning_after_days"] = wr::asIs(invoiceDunningAfterDays);
    row["auto_send_dunning"] = wr::asIs(autoSendDunning);
    row["dunning_fee_cents"] = wr::asIs(dunningFeeCents);
    row["patient_salutation"] = wr::asIs(patientSalutation.value_or(QStringLiteral("informal")));
    row["room_management_enabled"] = wr::asIs(roomManagementEnabled);
    row["home_visits_enabled"] = wr::asIs(homeVisitsEnabled);
    row["home_visit_fee_cents"] = wr::asIs(homeVisitFeeCents);
    row["no_show_fee_mode"] = wr::asIs(noShowFeeMode);
    row["no_show_fee_cents"] = wr::asIs(noShowFeeCents);
    row["no_show_fee_percent"] = wr::asIs(noShowFeePercent);
    row["scan_engine"] = wr::asIs(scanEngine);
    row["questionnaire_pin_hash"] = wr::asIs(questionnairePinHash);
    row["questionnaire_pin_salt"] = wr::asIs(questionnairePinSalt);
    row["online_booking_enabled"] = wr::asIs(onlineBookingEnabled);
    row["online_booking_auto_confirm"] = wr::asIs(onlineBookingAutoConfirm);
    row["scheduling_mode"] = wr::asIs(schedulingMode.value_or(QStringLiteral("fixed")));
    row["ik"] = wr::asIs(ik);
    row["gkv_enabled"] = wr::asIs(gkvEnabled);
    row["insurance_scope"] = wr::asIs(insuranceScope);
    row["uses_own_letter_stationery"] = wr::asIs(usesOwnLetterStationery);
    row["google_maps_url"] = wr::asIs(googleMapsUrl);
    row["data_reset_at"] = wr::zonedTimestamp(dataResetAt);
    row["letter_service_enabled"] = wr::asIs(letterServiceEnabled);
    row["letter_service_mode"] = wr::asIs(letterServiceMode);
    row["letter_service_types"] = wr::asIs(letterServiceTypeKeys());
    row["letter_service_dunning_registered"] = wr::asIs(letterServiceDunningRegistered);
    row["role_permissions"] = wr::asIs(rolePermissions);
    row["datev_consultant_number"] = wr::asIs(datevConsultantNumber);
    row["datev_client_number"] = wr::asIs(datevClientNumber);
    row["datev_revenue_account"] = wr::asIs(datevRevenueAccount);
    return encryptEntityJson(kTable, std::move(row));
}

Office Office::copyWith(const Changes& c) const
{
    Office o = *this;
    o.emailFooterHtml = keepOnNull(emailFooterHtml, c.emailFooterHtml);
    o.showWeekends = keepOnNull(showWeekends, c.showWeekends);
    o.appointmentDurationPreset = keepOnNull(appointmentDurationPreset, c.appointmentDurationPreset);
    o.patientSalutation = keepOnNull(patientSalutation, c.patientSalutation);
    o.roomManagementEnabled = keepOnNull(roomManagementEnabled, c.roomManagementEnabled);
    o.homeVisitsEnabled = keepOnNull(homeVisitsEnabled, c.homeVisitsEnabled);
    o.homeVisitFeeCents = keepOnNull(homeVisitFeeCents, c.homeVisitFeeCents);
    o.noShowFeeMode = keepOnNull(noShowFeeMode, c.noShowFeeMode);
    o.noShowFeeCents = keepOnNull(noShowFeeCents, c.noShowFeeCents);
    o.noShowFeePercent = keepOnNull(noShowFeePercent, c.noShowFeePercent);
    o.scanEngine = keepOnNull(scanEngine, c.scanEngine);
    o.onlineBookingEnabled = keepOnNull(onlineBookingEnabled, c.onlineBookingEnabled);
    o.onlineBookingAutoConfirm = keepOnNull(onlineBookingAutoConfirm, c.onlineBookingAutoConfirm);
    o.schedulingMode = keepOnNull(schedulingMode, c.schedulingMode);
    o.gkvEnabled = keepOnNull(gkvEnabled, c.gkvEnabled);
    o.insuranceScope = keepOnNull(insuranceScope, c.insuranceScope);
    o.usesOwnLetterStationery = keepOnNull(usesOwnLetterStationery, c.usesOwnLetterStationery);
    o.rolePermissions = keepOnNull(rolePermissions, c.rolePermissions);
    return o;
}

QStringList Office::letterServiceTypeKeys() const
{
    QStringList keys;
    for (const QString& part : letterServiceTypes.split(u',')) {
        const QString key = part.trimmed();
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}
