/*
 * Finds the German caption of a database column from its table and column name. Two constant
 * hashes hold the texts: one has a map of columns for each listed table, the other covers column
 * names that mean the same across tables. The lookup asks the table's own map first and the shared
 * one second, so a table's entry overrides the shared text, and a column found in neither has no
 * caption. Both hashes are built on first use and not changed afterwards, so no set-up call is
 * needed.
 */
#include "app/data/entities/column_labels.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace column_labels {

namespace {

using Labels = QHash<QString, QString>;

// Columns that mean the same in every table that has them.
const Labels& sharedLabels()
{
    // These texts answer for any table, even one without a map of its own, so an entry belongs
    // here only if it fits wherever the column name occurs. A table that needs other words
    // overrides it below: title is "Titel" here but "Betreff" for email_templates. Keys are
    // compared exactly, including case. If a key were listed twice, the later text would win
    // without an error.
    static const Labels labels{
        {u"first_name"_s, u"Vorname"_s},
        {u"last_name"_s, u"Nachname"_s},
        {u"title"_s, u"Titel"_s},
        {u"gender"_s, u"Geschlecht"_s},
        {u"birth_date"_s, u"Geburtsdatum"_s},
        {u"street"_s, u"Straße"_s},
        {u"house_number"_s, u"Hausnummer"_s},
        {u"zip"_s, u"PLZ"_s},
        {u"city"_s, u"Ort"_s},
        {u"phone_number"_s, u"Telefon"_s},
        {u"phone"_s, u"Telefon"_s},
        {u"email"_s, u"E-Mail"_s},
        {u"name"_s, u"Name"_s},
        {u"note"_s, u"Notiz"_s},
        {u"notes"_s, u"Notizen"_s},
        {u"status"_s, u"Status"_s},
        {u"type"_s, u"Typ"_s},
        {u"color"_s, u"Farbe"_s},
        {u"deleted"_s, u"Gelöscht"_s},
        {u"therapist_id"_s, u"Therapeut"_s},
        {u"doctor"_s, u"Arzt"_s},
        {u"description"_s, u"Beschreibung"_s},
        {u"duration"_s, u"Dauer"_s},
        {u"price_cents"_s, u"Preis"_s},
        {u"total_cents"_s, u"Betrag"_s},
        {u"amount_cents"_s, u"Betrag"_s},
        {u"date"_s, u"Datum"_s},
        {u"weekday"_s, u"Wochentag"_s},
        {u"start_time"_s, u"Beginn"_s},
        {u"end_time"_s, u"Ende"_s},
        {u"start_date"_s, u"Von"_s},
        {u"end_date"_s, u"Bis"_s},
        {u"week_index"_s, u"Rotationswoche"_s},
        {u"reason"_s, u"Grund"_s},
        {u"image_url"_s, u"Bild"_s},
        {u"ik"_s, u"IK"_s},
        {u"position_number"_s, u"Positionsnummer"_s},
        {u"therapy_type"_s, u"Therapieart"_s},
        {u"created_at"_s, u"Erstellt am"_s},
        {u"code"_s, u"Ziffer"_s},
        {u"quantity"_s, u"Anzahl"_s},
        {u"unit_price_cents"_s, u"Einzelpreis"_s},
        {u"count"_s, u"Anzahl"_s},
        {u"document_type"_s, u"Dokumenttyp"_s},
        {u"review_status"_s, u"Prüfstatus"_s},
        {u"signed_at"_s, u"Unterschrieben am"_s},
        {u"content"_s, u"Inhalt"_s},
        {u"body"_s, u"Text"_s},
        {u"version"_s, u"Version"_s},
        {u"website"_s, u"Webseite"_s},
        {u"fax"_s, u"Fax"_s},
        {u"active"_s, u"Aktiv"_s},
    };
    return labels;
}

// Columns whose name a table gives its own meaning, and the columns only one table has.
const QHash<QString, Labels>& tableLabels()
{
    // The outer key is the table name and the inner key the column name, both compared exactly;
    // note that pain_areas and email_templates are plural while patient and invoice are singular.
    // A misspelt table name raises no error, its columns just fall through to the shared texts. A
    // map needs only the columns whose text differs from the shared one or is absent there: office
    // sets name to "Praxisname" but leaves email to the shared "E-Mail". Repeating a shared text,
    // as calendar_day_note does with note, does not change the result.
    static const QHash<QString, Labels> labels{
        {u"patient"_s,
         {
             {u"image_url"_s, u"Profilbild"_s},
             {u"insurance_type"_s, u"Versichert"_s},
             {u"insurance_company"_s, u"Versicherung"_s},
             {u"insurance_number"_s, u"Versichertennummer"_s},
             {u"beihilfe"_s, u"Beihilfe"_s},
             {u"insured_person"_s, u"Versicherter (falls abweichend)"_s},
             {u"insured_status"_s, u"Versichertenstatus"_s},
             {u"availability"_s, u"Verfügbarkeit"_s},
             {u"preferred_therapist_gender"_s, u"Gewünschtes Therapeuten-Geschlecht"_s},
             {u"co_payment_exempt"_s, u"Zuzahlungsbefreit"_s},
             {u"co_payment_exempt_until"_s, u"Zuzahlungsbefreit bis"_s},
             {u"salutation"_s, u"Anrede"_s},
             {u"birthday_greetings_enabled"_s, u"Geburtstagsgrüße"_s},
             {u"appointment_reminders_enabled"_s, u"Terminerinnerungen"_s},
             {u"review_requests_enabled"_s, u"Bewertungsanfragen"_s},
             {u"recall_emails_enabled"_s, u"Wiedervorstellungs-E-Mails"_s},
             {u"newsletter_enabled"_s, u"Newsletter"_s},
             {u"postal_dispatch"_s, u"Postversand"_s},
         }},
        {u"prescription"_s,
         {
             {u"date"_s, u"Rezeptdatum"_s},
             {u"issue_date"_s, u"Ausstellungsdatum"_s},
             {u"number_of_appointments"_s, u"Anzahl Termine"_s},
             {u"insured_type"_s, u"Versichert"_s},
             {u"insurance_company"_s, u"Versicherung"_s},
             {u"diagnosis"_s, u"Befund"_s},
             {u"additional_doctor"_s, u"Weiterer Arzt"_s},
             {u"doctor_bsnr"_s, u"BSNR"_s},
             {u"doctor_lanr"_s, u"LANR"_s},
             {u"patient_street"_s, u"Straße"_s},
             {u"patient_house_number"_s, u"Hausnummer"_s},
             {u"patient_zip_code"_s, u"PLZ"_s},
             {u"patient_city"_s, u"Ort"_s},
             {u"office_name"_s, u"Praxisname"_s},
             {u"office_street"_s, u"Praxis-Straße"_s},
             {u"office_house_number"_s, u"Praxis-Hausnummer"_s},
             {u"office_zip_code"_s, u"Praxis-PLZ"_s},
             {u"office_city"_s, u"Praxis-Ort"_s},
             {u"office_phone"_s, u"Praxis-Telefon"_s},
             {u"office_fax"_s, u"Praxis-Fax"_s},
             {u"scan_image_url"_s, u"Rezept-Scan"_s},
             {u"manually_billable"_s, u"Manuell abrechenbar"_s},
             {u"no_more_appointments_confirmed_at"_s, u"Abschluss bestätigt am"_s},
             {u"anamnesis_completed_at"_s, u"Anamnese abgeschlossen am"_s},
             {u"billing_closed_at"_s, u"Abrechnung abgeschlossen am"_s},
             {u"prescription_category"_s, u"Verordnungsart"_s},
             {u"indication_key"_s, u"Indikationsschlüssel"_s},
             {u"icd10_code"_s, u"ICD-10-Code"_s},
             {u"approval_mark"_s, u"Genehmigungskennzeichen"_s},
             {u"co_payment_status"_s, u"Zuzahlung"_s},
             {u"co_payment_collected_cents"_s, u"Zuzahlung erhalten"_s},
             {u"co_payment_collected_at"_s, u"Zuzahlung erhalten am"_s},
             {u"co_payment_receipt_number"_s, u"Quittungsnummer"_s},
             {u"form_type"_s, u"Formular"_s},
             {u"accident_date"_s, u"Unfalltag"_s},
             {u"case_number"_s, u"Aktenzeichen"_s},
             {u"is_follow_up"_s, u"Folgeverordnung"_s},
             {u"urgent"_s, u"Dringlicher Behandlungsbedarf"_s},
             {u"frequency_per_week_min"_s, u"Frequenz pro Woche (mindestens)"_s},
             {u"frequency_per_week_max"_s, u"Frequenz pro Woche (höchstens)"_s},
             {u"treatment_aborted_at"_s, u"Behandlung abgebrochen am"_s},
             {u"abort_reason"_s, u"Abbruchgrund"_s},
             {u"imported"_s, u"Importiert"_s},
         }},
        {u"appointment"_s,
         {
             {u"start"_s, u"Start"_s},
             {u"end"_s, u"Ende"_s},
             {u"status_reason"_s, u"Grund"_s},
             {u"report"_s, u"Bericht"_s},
             {u"non_billable"_s, u"Nicht abrechenbar"_s},
             {u"home_visit"_s, u"Hausbesuch"_s},
             {u"blocker"_s, u"Blocker"_s},
         }},
        {u"invoice"_s,
         {
             {u"public_invoice_number"_s, u"Rechnungsnummer"_s},
             {u"payer_type"_s, u"Rechnungsempfänger"_s},
             {u"issued_at"_s, u"Gestellt am"_s},
             {u"datev_exported_at"_s, u"An DATEV übergeben am"_s},
             {u"service_dates"_s, u"Leistungsdaten"_s},
         }},
        {u"therapist"_s,
         {
             {u"vacation_days"_s, u"Urlaubstage"_s},
             {u"roles"_s, u"Rollen"_s},
             {u"service_block_ids"_s, u"Leistungsblöcke"_s},
             {u"scheduling_mode"_s, u"Planungsmodus"_s},
             {u"rotation_weeks"_s, u"Rotation (Wochen)"_s},
             {u"rotation_anchor_date"_s, u"Rotationsstart"_s},
         }},
        {u"treatment"_s,
         {
             {u"short_name"_s, u"Kürzel"_s},
             {u"duration_private"_s, u"Dauer (privat)"_s},
             {u"bg_price_cents"_s, u"Preis BG"_s},
             {u"self_pay_price_cents"_s, u"Preis Selbstzahler"_s},
             {u"initial_consultation"_s, u"Erstbefund"_s},
             {u"without_therapist"_s, u"Ohne Therapeut"_s},
         }},
        {u"pain_areas"_s,
         {
             {u"complaint_duration"_s, u"Seit wann"_s},
             {u"pain_level"_s, u"Schmerzstärke"_s},
             {u"operated"_s, u"Operiert"_s},
             {u"is_completed"_s, u"Ist abgeschlossen"_s},
         }},
        {u"office"_s,
         {
             {u"name"_s, u"Praxisname"_s},
             {u"patient_salutation"_s, u"Anrede der Patienten"_s},
             {u"appointment_slot_length"_s, u"Terminraster"_s},
             {u"show_weekends"_s, u"Wochenende anzeigen"_s},
             {u"federal_state"_s, u"Bundesland"_s},
             {u"invoice_owner_name"_s, u"Inhaber"_s},
             {u"invoice_tax_number"_s, u"Steuernummer"_s},
             {u"invoice_vat_id"_s, u"USt-IdNr."_s},
             {u"invoice_bank_name"_s, u"Bank"_s},
             {u"invoice_iban"_s, u"IBAN"_s},
             {u"invoice_bic"_s, u"BIC"_s},
             {u"dunning_fee_cents"_s, u"Mahngebühr"_s},
             {u"home_visit_fee_cents"_s, u"Hausbesuchspauschale"_s},
             {u"no_show_fee_cents"_s, u"Ausfallgebühr"_s},
             {u"room_management_enabled"_s, u"Raumverwaltung"_s},
             {u"home_visits_enabled"_s, u"Hausbesuche"_s},
             {u"online_booking_enabled"_s, u"Online-Buchung"_s},
             {u"onboarding_completed_at"_s, u"Onboarding abgeschlossen am"_s},
             {u"datev_consultant_number"_s, u"DATEV-Beraternummer"_s},
             {u"datev_client_number"_s, u"DATEV-Mandantennummer"_s},
             {u"datev_revenue_account"_s, u"DATEV-Erlöskonto"_s},
         }},
        {u"calendar_day_note"_s, {{u"note"_s, u"Notiz"_s}}},
        {u"email_templates"_s, {{u"title"_s, u"Betreff"_s}}},
        {u"office_document"_s, {{u"file_url"_s, u"Datei"_s}}},
        {u"user_profile"_s, {{u"role"_s, u"Rolle"_s}}},
    };
    // Returned by reference to the one static hash; columnLabel relies on this when it compares
    // iterators from separate calls.
    return labels;
}

} // namespace

// The table decides which text wins. For date, prescription gives "Rezeptdatum", while invoice has
// no such entry and gets the shared "Datum". For insurance_type, patient gives "Versichert", but
// invoice gives nothing, because that column is known only in the patient map.
std::optional<QString> columnLabel(const QString& tableName, const QString& column)
{
    const auto table = tableLabels().constFind(tableName);
    // An unlisted table is no error and skips only this block, so its name column is still called
    // "Name". The comparison is valid because both calls reach the same hash; with a copy returned
    // by each call, the iterators would belong to different containers.
    if (table != tableLabels().constEnd()) {
        const auto own = table->constFind(column);
        // A miss here does not end the search: first_name of patient is not in the patient map and
        // gets "Vorname" from the shared texts.
        if (own != table->constEnd())
            return *own;
    }
    // Reached for an unlisted table as well as for a listed one without this column. This lookup
    // has to stay second, since a shared hit before the table's own map would hide overrides such
    // as "Profilbild" for image_url of patient.
    const auto shared = sharedLabels().constFind(column);
    if (shared != sharedLabels().constEnd())
        return *shared;
    // The caller gets no text rather than the raw column name and has to choose what to show. For
    // example, office_id of patient is in neither hash and ends here.
    return std::nullopt;
}

} // namespace column_labels
