/*
 * Turns audit entries into German text for reading. A caller filters entries with isVisible, takes
 * one sentence from headline and the changed fields from detailLines, which runs both sides of a
 * change through formatValue. Values are tried against the most specific wording first and end as
 * shortened raw text, so an unknown table, field or value still shows up under its stored name.
 * The functions keep no state between calls apart from constant lookup tables, which are built on
 * first use.
 */
#include "app/ui/office/screens/office/history/history_texts.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/data/billing/price_list.h"
#include "app/data/entities/appointment_status.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/entities/therapist_role.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_texts.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace history_texts {

namespace {

const QHash<QString, QString>& tableLabels()
{
    static const QHash<QString, QString> labels{
        {u"patient"_s, u"Patient"_s},
        {u"therapist"_s, u"Therapeut"_s},
        {u"prescription"_s, u"Rezept"_s},
        {u"appointment"_s, u"Termin"_s},
        {u"invoice"_s, u"Rechnung"_s},
        {u"treatment"_s, u"Behandlung"_s},
        {u"office"_s, u"Praxis"_s},
        {u"office_document"_s, u"Dokument"_s},
        {u"email_templates"_s, u"E-Mail-Vorlage"_s},
        {u"therapist_absence"_s, u"Abwesenheit"_s},
        {u"therapist_working_hours"_s, u"Arbeitszeit"_s},
        {u"therapist_treatment"_s, u"Therapeut-Behandlung"_s},
        {u"calendar_day_note"_s, u"Tagesnotiz"_s},
        {u"prescription_treatment"_s, u"Rezept-Behandlung"_s},
        {u"invoice_item"_s, u"Rechnungsposition"_s},
        {u"appointment_treatment"_s, u"Termin-Behandlung"_s},
        {u"pain_areas"_s, u"Beschwerde"_s},
        {u"patient_signature"_s, u"Unterschrift"_s},
        {u"heilpraktiker_service_block"_s, u"Leistungsblock"_s},
        {u"heilpraktiker_service_block_item"_s, u"Leistungsposition"_s},
    };
    return labels;
}

// The lookup goes by field key alone, without the table, so one wording has to serve every table
// with that column. Labels may repeat: "amount_cents" and "total_cents" both read "Betrag", so a
// label cannot be turned back into its key.
const QHash<QString, QString>& fieldLabels()
{
    static const QHash<QString, QString> labels{
        {u"first_name"_s, u"Vorname"_s},
        {u"last_name"_s, u"Nachname"_s},
        {u"email"_s, u"E-Mail"_s},
        {u"phone_number"_s, u"Telefon"_s},
        {u"note"_s, u"Notiz"_s},
        {u"notes"_s, u"Notizen"_s},
        {u"status"_s, u"Status"_s},
        {u"birth_date"_s, u"Geburtsdatum"_s},
        {u"date"_s, u"Rezeptdatum"_s},
        {u"created_at"_s, u"Erstellt am"_s},
        {u"no_more_appointments_confirmed_at"_s, u"Abschluss bestätigt am"_s},
        {u"is_completed"_s, u"Ist abgeschlossen"_s},
        {u"street"_s, u"Straße"_s},
        {u"house_number"_s, u"Hausnummer"_s},
        {u"zip"_s, u"PLZ"_s},
        {u"city"_s, u"Stadt"_s},
        {u"name"_s, u"Name"_s},
        {u"color"_s, u"Farbe"_s},
        {u"start"_s, u"Start"_s},
        {u"end"_s, u"Ende"_s},
        {u"deleted"_s, u"Gelöscht"_s},
        {u"therapist_id"_s, u"Therapeut"_s},
        {u"gender"_s, u"Geschlecht"_s},
        {u"title"_s, u"Titel"_s},
        {u"doctor"_s, u"Arzt"_s},
        {u"availability"_s, u"Verfügbarkeit"_s},
        {u"insurance_type"_s, u"Versicherungsart"_s},
        {u"insurance_company"_s, u"Versicherung"_s},
        {u"insurance_number"_s, u"Versichertennummer"_s},
        {u"image_url"_s, u"Profilbild"_s},
        {u"review_status"_s, u"Prüfstatus"_s},
        {u"document_type"_s, u"Dokumenttyp"_s},
        {u"source"_s, u"Quelle"_s},
        {u"report"_s, u"Bericht"_s},
        {u"scheduling_mode"_s, u"Planungsmodus"_s},
        {u"rotation_weeks"_s, u"Rotation (Wochen)"_s},
        {u"rotation_anchor_date"_s, u"Rotationsstart"_s},
        {u"week_index"_s, u"Rotationswoche"_s},
        {u"dismissed_patient_diff_key"_s, u"Verworfener Datenabgleich"_s},
        {u"roles"_s, u"Rollen"_s},
        {u"service_block_ids"_s, u"Leistungsblöcke"_s},
        {u"vacation_days"_s, u"Urlaubstage"_s},
        {u"duration"_s, u"Dauer"_s},
        {u"price_cents"_s, u"Preis"_s},
        {u"location"_s, u"Ort"_s},
        {u"previous_names"_s, u"Frühere Namen"_s},
        {u"number_of_appointments"_s, u"Anzahl Termine"_s},
        {u"diagnosis"_s, u"Befund"_s},
        {u"insured_type"_s, u"Versicherungsart"_s},
        {u"additional_doctor"_s, u"Weiterer Arzt"_s},
        {u"patient_street"_s, u"Straße"_s},
        {u"patient_house_number"_s, u"Hausnummer"_s},
        {u"patient_zip_code"_s, u"PLZ"_s},
        {u"patient_city"_s, u"Stadt"_s},
        {u"office_name"_s, u"Praxisname"_s},
        {u"office_street"_s, u"Praxis-Straße"_s},
        {u"office_house_number"_s, u"Praxis-Hausnummer"_s},
        {u"office_zip_code"_s, u"Praxis-PLZ"_s},
        {u"office_city"_s, u"Praxis-Stadt"_s},
        {u"office_phone"_s, u"Praxis-Telefon"_s},
        {u"office_fax"_s, u"Praxis-Fax"_s},
        {u"scan_image_path"_s, u"Rezept-Scan"_s},
        {u"scan_image_url"_s, u"Rezept-Scan"_s},
        {u"type"_s, u"Typ"_s},
        {u"dismissed_patient_diff_keys"_s, u"Verworfener Datenabgleich"_s},
        {u"manually_billable"_s, u"Manuell abrechenbar"_s},
        {u"public_invoice_number"_s, u"Rechnungsnummer"_s},
        {u"amount_cents"_s, u"Betrag"_s},
        {u"total_cents"_s, u"Betrag"_s},
        {u"preferred_therapist_gender"_s, u"Gewünschtes Therapeuten-Geschlecht"_s},
        {u"onboarding_completed_at"_s, u"Onboarding abgeschlossen am"_s},
        {u"anamnesis_completed_at"_s, u"Anamnese abgeschlossen am"_s},
    };
    return labels;
}

// Picks the wording by key, and for "status" by table too. A value its branch does not know drops
// out of the chain to the final nullopt, which tells formatValue to go on with dates and raw text.
std::optional<QString> valueLabel(const QString& tableName, const QString& key, const QString& text)
{
    if (key == u"scheduling_mode"_s) {
        if (text == u"fixed"_s)
            return u"Feste Arbeitszeiten"_s;
        if (text == u"roster"_s)
            return u"Dienstplan"_s;
    } else if (key == u"roles"_s) {
        // This branch returns whatever the parser recognised, even an empty list, so the stored
        // text of a role list is never shown.
        QStringList labels;
        for (TherapistRole role : parseTherapistRoleList(text))
            labels << therapist_detail::roleToastLabel(role);
        return labels.join(u", "_s);
    } else if (key == u"review_status"_s) {
        static const QHash<QString, QString> labels{
            {u"pending"_s, u"Ausstehend"_s}, {u"accepted"_s, u"Angenommen"_s}, {u"rejected"_s, u"Abgelehnt"_s}};
        if (labels.contains(text))
            return labels.value(text);
    } else if (key == u"status"_s && tableName == u"invoice"_s) {
        // Has to be tested before the general "status" branch, which reads the text as an
        // appointment status. The lookup ignores case, so "PAID" gives "Bezahlt", and both
        // spellings of the cancelled state share one label.
        static const QHash<QString, QString> labels{{u"draft"_s, u"Entwurf"_s},     {u"issued"_s, u"Gestellt"_s},
                                                    {u"paid"_s, u"Bezahlt"_s},      {u"canceled"_s, u"Storniert"_s},
                                                    {u"cancelled"_s, u"Storniert"_s}, {u"overdue"_s, u"Überfällig"_s}};
        if (labels.contains(text.toLower()))
            return labels.value(text.toLower());
    } else if (key == u"status"_s) {
        // The conversion yields a status for whatever text it gets. Turning the status back and
        // comparing it with the text lets through exact matches alone; anything else stays raw
        // instead of getting a wrong label.
        const AppointmentStatus status = appointmentStatusFromValue(text);
        if (dbValue(status) == text)
            return label(status);
    } else if (key == u"gender"_s || key == u"preferred_therapist_gender"_s) {
        static const QHash<QString, QString> labels{{u"male"_s, u"männlich"_s},
                                                    {u"female"_s, u"weiblich"_s},
                                                    {u"diverse"_s, u"divers"_s},
                                                    {u"notSpecified"_s, u"Keine Angabe"_s},
                                                    {u"not_specified"_s, u"Keine Angabe"_s}};
        if (labels.contains(text))
            return labels.value(text);
    } else if (key == u"insurance_type"_s) {
        if (const std::optional<InsuranceType> type = insuranceTypeFromDbValue(text))
            return insuranceTypeLabel(*type);
    }
    return std::nullopt;
}

// Formats a stored date or time, or gives nullopt when the key is not a known date field or the
// text does not parse. Going by key keeps a note that happens to hold a date as it was typed.
std::optional<QString> dateLabel(const QString& key, const QString& text)
{
    // Pure calendar days, formatted without a time and without conversion to local time.
    // Converting midnight UTC in a zone west of it would show the day before.
    static const QStringList dayKeys{u"date"_s, u"birth_date"_s};
    static const QStringList instantKeys{u"created_at"_s,
                                         u"updated_at"_s,
                                         u"changed_at"_s,
                                         u"start"_s,
                                         u"end"_s,
                                         u"no_more_appointments_confirmed_at"_s,
                                         u"onboarding_completed_at"_s,
                                         u"anamnesis_completed_at"_s};
    if (!dayKeys.contains(key) && !instantKeys.contains(key))
        return std::nullopt;
    const std::optional<DateTime> parsed = DateTime::tryParse(text);
    if (!parsed)
        return std::nullopt;
    if (dayKeys.contains(key))
        return DateTimeFormatting::formattedDate(*parsed);
    // Instants are moved to the reader's time zone before formatting.
    return DateTimeFormatting::formattedDateTime(parsed->toLocal());
}

QString cut(const QString& text)
{
    // Text of exactly 60 characters stays whole; with 61, the first 60 are kept and the ellipsis
    // follows.
    return text.size() > 60 ? text.left(60) + u"…"_s : text;
}

} // namespace

QString tableLabel(const QString& tableName)
{
    return tableLabels().value(tableName, tableName);
}

QString fieldLabel(const QString& key)
{
    return fieldLabels().value(key, key);
}

bool isNoiseKey(const QString& key)
{
    // A key listed here disappears from the detail lines, and an update that changed nothing else
    // disappears from the history, as isVisible uses the same list.
    static const QStringList keys{u"location"_s, u"previous_names"_s, u"dismissed_patient_diff_keys"_s,
                                  u"dismissed_patient_diff_key"_s, u"ics_sequence"_s};
    return keys.contains(key);
}

bool isSecretKey(const QString& key)
{
    static const QStringList keys{u"unlock_pin_hash"_s, u"unlock_pin_salt"_s, u"unlock_pin_updated_at"_s,
                                  u"questionnaire_pin_hash"_s, u"questionnaire_pin_salt"_s};
    // The suffixes also catch hash and salt columns missing from the list. "unlock_pin_updated_at"
    // matches neither suffix, so it depends on its list entry.
    return keys.contains(key) || key.endsWith(u"_hash"_s) || key.endsWith(u"_salt"_s);
}

bool isOpenableTable(const QString& tableName)
{
    static const QStringList tables{u"invoice"_s, u"patient"_s, u"prescription"_s, u"appointment"_s, u"therapist"_s};
    return tables.contains(tableName);
}

bool isVisible(const AuditEntry& entry)
{
    // Inserts, deletes and other operations are shown whatever they carry. An update without
    // recorded changes is shown too; an empty object has to be caught here, since the loop below
    // would find no key and hide it.
    if (entry.operation != u"update"_s || !entry.changes || !entry.changes->is_object() || entry.changes->empty())
        return true;
    for (auto it = entry.changes->begin(); it != entry.changes->end(); ++it) {
        // One key outside the noise list is enough. Secret keys count as such, so a change of the
        // PIN keeps its entry.
        if (!isNoiseKey(QString::fromStdString(it.key())))
            return true;
    }
    return false;
}

// Each missing part has a substitute, so the sentence stays complete. A delete in "invoice" with
// record id 17, but neither actor nor subject, gives "System hat Rechnung #17 gelöscht".
QString headline(const AuditEntry& entry)
{
    QString actor = entry.actorName.value_or(QString()).trimmed();
    if (actor.isEmpty())
        actor = u"System"_s;
    // A blank label counts as missing. The record id then stands in as "#17", or "#?" when there
    // is no id either.
    QString subject = entry.subjectLabel.value_or(QString()).trimmed();
    if (subject.isEmpty())
        subject = u"#"_s + (entry.recordId ? QString::number(*entry.recordId) : u"?"_s);
    // Stands for "update" and also for any operation not named below.
    QString verb = u"geändert"_s;
    if (entry.operation == u"insert"_s)
        verb = u"angelegt"_s;
    else if (entry.operation == u"delete"_s)
        verb = u"gelöscht"_s;
    else if (entry.operation == u"reveal"_s)
        verb = u"angezeigt"_s;
    const QString suffix = entry.source == u"questionnaire"_s ? u" (über Fragebogen)"_s : QString();
    return actor + u" hat "_s + tableLabel(entry.tableName) + u" "_s + subject + u" "_s + verb + suffix;
}

// The order of the checks matters: therapist ids and amounts are numbers that would otherwise
// print as bare digits, and the special wordings and dates must be tried before the raw text at
// the end.
QString formatValue(const QString& tableName, const QString& key, const Row& value,
                    const QHash<qint64, QString>& therapistNames)
{
    // An id missing from the map falls through and shows as its number, for example when the names
    // have not been loaded.
    if (key == u"therapist_id"_s && value.is_number_integer() && therapistNames.contains(value.get<qint64>()))
        return therapistNames.value(value.get<qint64>());
    // Goes by the suffix, so a new integer column ending in "_cents" is shown as a price without
    // an entry here.
    if (key.endsWith(u"_cents"_s) && value.is_number_integer())
        return formatPriceListCents(value.get<qint64>());
    if (value.is_string()) {
        const QString text = rowString(value);
        if (const std::optional<QString> labelled = valueLabel(tableName, key, text))
            return *labelled;
        if (const std::optional<QString> date = dateLabel(key, text))
            return *date;
    }
    // Also covers a side the change did not record, which detailLines passes in as an empty Row.
    if (value.is_null())
        return u"—"_s;
    if (value.is_boolean())
        return value.get<bool>() ? u"Ja"_s : u"Nein"_s;
    // Numbers, lists and objects arrive here as well and are turned into text first, then
    // shortened like strings.
    return cut(value.is_string() ? rowString(value) : textForm(value));
}

std::vector<DetailLine> detailLines(const AuditEntry& entry, const QHash<qint64, QString>& therapistNames)
{
    std::vector<DetailLine> lines;
    if (entry.operation != u"update"_s || !entry.changes || !entry.changes->is_object())
        return lines;
    const Row& changes = *entry.changes;
    // Fetches the "old" or "new" side of one change. A change that is not an object, or lacks that
    // side, gives an empty Row instead of failing in at().
    const auto side = [](const Row& change, const char* which) {
        return change.is_object() && change.contains(which) ? change.at(which) : Row();
    };
    if (entry.tableName == u"invoice"_s && changes.contains("notes")) {
        const Row notes = side(changes.at("notes"), "new");
        if (notes.is_string()) {
            // Invoice notes can hold a JSON object with the reason for a manual payment. Ordinary
            // text does not parse to an object, so the reason stays empty and no line is added.
            const QJsonDocument parsed = QJsonDocument::fromJson(rowString(notes).toUtf8());
            const QString reason = parsed.isObject() ? parsed.object().value(u"manual_payment_reason"_s).toString() : QString();
            if (!reason.isEmpty())
                lines.push_back({.text = u"Bezahlt (manuell – "_s + reason + u")"_s});
        }
    }
    // Collects secret changes into a flag, so a new PIN that touches hash, salt and timestamp
    // gives one line at the end instead of three.
    bool secretChanged = false;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (isNoiseKey(key))
            continue;
        // Leaves the loop body before either side is read, so stored hashes and salts never reach
        // a line.
        if (isSecretKey(key)) {
            secretChanged = true;
            continue;
        }
        const Row before = side(it.value(), "old");
        const Row after = side(it.value(), "new");
        // The address would mean nothing to a reader, so the line is a sentence and the new
        // address travels in imageUrl. A missing, null or empty new value means the picture was
        // removed.
        if (key == u"image_url"_s) {
            const QString url = after.is_string() ? rowString(after) : QString();
            if (url.isEmpty())
                lines.push_back({.text = u"Das Bild des Patienten wurde gelöscht."_s});
            else
                lines.push_back({.text = u"Das Bild des Patienten wurde geändert."_s, .imageUrl = url});
            continue;
        }
        // For "is_completed" going from false to true this gives "Ist abgeschlossen: Nein → Ja".
        lines.push_back({.text = fieldLabel(key) + u": "_s + formatValue(entry.tableName, key, before, therapistNames)
                                 + u" → "_s + formatValue(entry.tableName, key, after, therapistNames)});
    }
    if (secretChanged)
        lines.push_back({.text = u"PIN geändert"_s});
    return lines;
}

} // namespace history_texts
