/*
 * Turns the raw JSON of an audit entry into German sentences. headline() joins actor, table label,
 * record name and verb, with recordName() choosing the name by table. detailLines() walks the
 * changed keys of an update, drops noise, folds secrets and unlabelled keys into one line each and
 * passes the remaining plain values to formatValue(). That function tries fixed labels, then
 * dates, then times, and ends with shortened raw text. The functions work on their arguments
 * alone; what they share are constant lookup tables, built on first use.
 */
#include "app/ui/office/screens/shared/history/history_texts.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "app/data/billing/price_list.h"
#include "app/data/entities/column_labels.h"
#include "app/data/entities/appointment_status.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/entities/therapist_role.h"
#include "app/ui/office/screens/shared/therapist_detail_texts.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace history_texts {

namespace {

// The table is a function-local static, so the returned reference stays valid after the call.
// Names are matched exactly, singular or plural as listed; one that is not listed ends up as
// "Eintrag" in tableLabel().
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
        {u"room"_s, u"Raum"_s},
        {u"therapist_shifts"_s, u"Schicht"_s},
        {u"therapist_meetings"_s, u"Besprechung"_s},
        {u"accident_insurer"_s, u"Unfallversicherungsträger"_s},
        {u"anamnesis_form"_s, u"Anamnesebogen"_s},
        {u"waitlist_entries"_s, u"Wartelisten-Eintrag"_s},
        {u"user_profile"_s, u"Benutzer"_s},
        {u"office_invitation"_s, u"Einladung"_s},
        {u"bank_transaction"_s, u"Kontobewegung"_s},
        {u"sent_email"_s, u"E-Mail"_s},
        {u"letter_dispatch"_s, u"Brief"_s},
        {u"patient_referral"_s, u"Empfehlung"_s},
        {u"patient_images"_s, u"Patientenbild"_s},
        {u"health_insurer"_s, u"Krankenkasse"_s},
        {u"gkv_tariff"_s, u"Kassentarif"_s},
        {u"gkv_billing_run"_s, u"Kassenabrechnung"_s},
        {u"appointment_heilpraktiker_item"_s, u"Terminleistung"_s},
    };
    return labels;
}

// Translates a stored code into its German word. An empty result means "no fixed word for this",
// which lets formatValue() go on to its date, time and raw-text steps, so an unknown code is shown
// as stored instead of vanishing.
std::optional<QString> valueLabel(const QString& tableName, const QString& key, const QString& text)
{
    if (key == u"scheduling_mode"_s) {
        if (text == u"fixed"_s)
            return u"Feste Arbeitszeiten"_s;
        if (text == u"roster"_s)
            return u"Dienstplan"_s;
    } else if (key == u"roles"_s) {
        // This branch answers with the joined role labels whatever the parse yields, so a roles
        // text does not reach the later steps of formatValue().
        QStringList labels;
        for (TherapistRole role : parseTherapistRoleList(text))
            labels << therapist_detail::roleToastLabel(role);
        return labels.join(u", "_s);
    } else if (key == u"review_status"_s) {
        static const QHash<QString, QString> labels{
            {u"pending"_s, u"Ausstehend"_s}, {u"accepted"_s, u"Angenommen"_s}, {u"rejected"_s, u"Abgelehnt"_s}};
        // Without this test an unknown status would come back from value() as an empty string and
        // count as a label.
        if (labels.contains(text))
            return labels.value(text);
    } else if (key == u"status"_s && tableName == u"invoice"_s) {
        // Has to be tested before the general status branch below, which reads the text as an
        // appointment status. The lookup ignores case, so "Paid" gives "Bezahlt", and both
        // spellings of the cancelled state share one word.
        static const QHash<QString, QString> labels{{u"draft"_s, u"Entwurf"_s},     {u"issued"_s, u"Gestellt"_s},
                                                    {u"paid"_s, u"Bezahlt"_s},      {u"canceled"_s, u"Storniert"_s},
                                                    {u"cancelled"_s, u"Storniert"_s}, {u"overdue"_s, u"Überfällig"_s}};
        if (labels.contains(text.toLower()))
            return labels.value(text.toLower());
    } else if (key == u"status"_s) {
        const AppointmentStatus status = appointmentStatusFromValue(text);
        // The parse hands back a plain status with no sign of failure, so the way back through
        // dbValue() is the check: only a text that equals the status's own stored form gets its
        // label.
        if (dbValue(status) == text)
            return label(status);
    } else if (key == u"gender"_s || key == u"preferred_therapist_gender"_s) {
        // Two spellings of the unspecified value, camel case and snake case, lead to the same
        // word.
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

// A stored date or instant ("2026-12-17", "2026-12-17T11:45:18.463832Z") as the screens show it: day columns
// as the day, everything with a time of day at the local minute. Other texts are no date.
std::optional<QString> dateLabel(const QString& key, const QString& text)
{
    // Group 1 is the optional time of day: "2026-12-17" matches without it, "2026-12-17T11:45:18Z"
    // with it. The anchors keep a sentence that merely contains a date from being taken for one.
    static const QRegularExpression datePattern(u"^\\d{4}-\\d{2}-\\d{2}([T ]\\d{2}:\\d{2}.*)?$"_s);
    const QRegularExpressionMatch match = datePattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks the shape only, and "2026-13-45" has the right shape, so a failed parse
    // must also end as "no date".
    const std::optional<DateTime> parsed = DateTime::tryParse(text);
    if (!parsed)
        return std::nullopt;
    // A day column skips toLocal() even when its text carries a time. Converting midnight UTC to
    // local time could move a birthday to the day before.
    const bool dayColumn = key == u"date"_s || key == u"birth_date"_s || key.endsWith(u"_date"_s);
    if (dayColumn || !match.hasCaptured(1))
        return DateTimeFormatting::formattedDate(*parsed);
    return DateTimeFormatting::formattedDateTime(parsed->toLocal());
}

// "08:00:00" → "08:00" for the time-of-day columns.
std::optional<QString> timeLabel(const QString& key, const QString& text)
{
    // Only keys ending in "_time" qualify, so a note whose whole text is "08:00" is left as it
    // stands.
    if (!key.endsWith(u"_time"_s))
        return std::nullopt;
    // Seconds and their fraction may be missing and are dropped: "08:00:00.5" becomes "08:00". A
    // text with a zone offset does not match and yields nothing.
    static const QRegularExpression timePattern(u"^(\\d{2}:\\d{2})(:\\d{2}(\\.\\d+)?)?$"_s);
    const QRegularExpressionMatch match = timePattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// Counts from Monday as 0, so 6 is Sunday.
QString shortDayName(qint64 weekday)
{
    static const QStringList days{u"Mo"_s, u"Di"_s, u"Mi"_s, u"Do"_s, u"Fr"_s, u"Sa"_s, u"So"_s};
    // C++ keeps the sign of a remainder, hence the second step that lifts it into 0 to 6: -1 gives
    // -1, then 6, "So"; 7 gives 0, "Mo".
    return days.value(int(((weekday % 7) + 7) % 7));
}

// These two id columns are the exception among the "_id" keys: isNoiseKey() lets them through
// because formatValue() can show a name for them.
bool isTherapistKey(const QString& key)
{
    return key == u"therapist_id"_s || key == u"preferred_therapist_id"_s;
}

// The value a change leaves, or the one it took away when it leaves none.
Row lastValue(const AuditEntry& entry, const char* key)
{
    // Missing changes, a missing key and a change that is not an object all give a null Row, so
    // callers need only test the type of what they get.
    if (!entry.changes || !entry.changes->is_object() || !entry.changes->contains(key))
        return Row();
    const Row& change = entry.changes->at(key);
    if (!change.is_object())
        return Row();
    // A "new" that is null counts as absent. With "old" 5 and "new" null the result is 5, which is
    // how a deleted row can still be named.
    if (change.contains("new") && !change.at("new").is_null())
        return change.at("new");
    return change.contains("old") ? change.at("old") : Row();
}

// Text comes back trimmed and integers as digits; every other type gives an empty string, which
// callers read as "not there".
QString lastText(const AuditEntry& entry, const char* key)
{
    const Row value = lastValue(entry, key);
    if (value.is_string())
        return rowString(value).trimmed();
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// "Lena Hoffmann, Mo 08:00–12:00": the therapist and the time of a row of a therapist's plan.
QString therapistPlanName(const AuditEntry& entry, const RecordNames& names)
{
    QStringList parts;
    const Row therapist = lastValue(entry, "therapist_id");
    if (therapist.is_number_integer() && names.therapists.contains(therapist.get<qint64>()))
        parts << names.therapists.value(therapist.get<qint64>());
    const QString title = lastText(entry, "title");
    if (!title.isEmpty())
        parts << title;
    // Later steps take precedence over earlier ones: a date replaces the weekday, clock times are
    // appended to either, and a date range replaces all of it. Weekday 0 with 08:00:00 and
    // 12:00:00 gives "Mo 08:00–12:00".
    QString when;
    const Row weekday = lastValue(entry, "weekday");
    if (weekday.is_number_integer())
        when = shortDayName(weekday.get<qint64>());
    if (const std::optional<QString> day = dateLabel(u"date"_s, lastText(entry, "date")))
        when = *day;
    const std::optional<QString> start = timeLabel(u"start_time"_s, lastText(entry, "start_time"));
    const std::optional<QString> end = timeLabel(u"end_time"_s, lastText(entry, "end_time"));
    // Both ends are needed, as a lone start or end is left out. The blank is added only when a day
    // stands before the times.
    if (start && end)
        when += (when.isEmpty() ? QString() : u" "_s) + *start + u"–"_s + *end;
    const std::optional<QString> from = dateLabel(u"start_date"_s, lastText(entry, "start_date"));
    const std::optional<QString> to = dateLabel(u"end_date"_s, lastText(entry, "end_date"));
    // Assigns instead of appending, so a range stands without weekday or clock times. An absence
    // that starts and ends on the same day shows that day once.
    if (from && to)
        when = *from == *to ? *from : *from + u"–"_s + *to;
    if (!when.isEmpty())
        parts << when;
    return parts.join(u", "_s);
}

// Limits a value to 60 UTF-16 units plus the ellipsis. A text of exactly 60 stays whole; one of 61
// loses its last unit and gains "…".
QString cut(const QString& text)
{
    return text.size() > 60 ? text.left(60) + u"…"_s : text;
}

} // namespace

QString tableLabel(const QString& tableName)
{
    return tableLabels().value(tableName, u"Eintrag"_s);
}

std::optional<QString> fieldLabel(const QString& tableName, const QString& key)
{
    return column_labels::columnLabel(tableName, key);
}

// Both isVisible() and detailLines() rely on this test. A key added here loses its detail line and
// also hides updates that changed nothing else.
bool isNoiseKey(const QString& key)
{
    static const QStringList keys{u"location"_s, u"previous_names"_s, u"dismissed_patient_diff_keys"_s,
                                  u"dismissed_patient_diff_key"_s, u"ics_sequence"_s, u"id"_s, u"updated_at"_s,
                                  u"currency"_s, u"email_hash"_s, u"report_updated_at"_s,
                                  u"scan_image_path"_s};
    // Links to other records change with the record they name; the history names the record instead.
    return keys.contains(key) || (key.endsWith(u"_id"_s) && !isTherapistKey(key));
}

// The suffixes catch hash and salt columns that are not listed, while "unlock_pin_updated_at" has
// neither suffix and depends on the list. detailLines() asks isNoiseKey() first, so "email_hash"
// is dropped as noise and does not raise the PIN line.
bool isSecretKey(const QString& key)
{
    static const QStringList keys{u"unlock_pin_hash"_s, u"unlock_pin_salt"_s, u"unlock_pin_updated_at"_s,
                                  u"questionnaire_pin_hash"_s, u"questionnaire_pin_salt"_s};
    return keys.contains(key) || key.endsWith(u"_hash"_s) || key.endsWith(u"_salt"_s);
}

bool isOpenableTable(const QString& tableName)
{
    static const QStringList tables{u"invoice"_s, u"patient"_s, u"prescription"_s, u"appointment"_s, u"therapist"_s};
    return tables.contains(tableName);
}

bool isVisible(const AuditEntry& entry)
{
    // Inserts, deletes and reveals pass without a look at their changes, and so does an update
    // whose changes are absent, empty or not an object: there is nothing to judge as noise.
    if (entry.operation != u"update"_s || !entry.changes || !entry.changes->is_object() || entry.changes->empty())
        return true;
    for (auto it = entry.changes->begin(); it != entry.changes->end(); ++it) {
        // One key that is not noise is enough. Secret and unlabelled keys count too, since
        // detailLines() has a summary line for them.
        if (!isNoiseKey(QString::fromStdString(it.key())))
            return true;
    }
    return false;
}

QString recordName(const AuditEntry& entry, const RecordNames& names)
{
    const QString& table = entry.tableName;
    // Rows of a therapist's plan are named from their changes alone. The logged label is not
    // consulted, even when the result is empty.
    if (table == u"therapist_working_hours"_s || table == u"therapist_shifts"_s || table == u"therapist_meetings"_s
        || table == u"therapist_absence"_s) {
        return therapistPlanName(entry, names);
    }
    if (table == u"invoice_item"_s) {
        // An item is known by the invoice it stands on.
        const Row invoice = lastValue(entry, "invoice_id");
        // An item whose invoice id or number is unknown falls through to the logged label further
        // down.
        if (invoice.is_number_integer() && names.invoices.contains(invoice.get<qint64>()))
            return names.invoices.value(invoice.get<qint64>());
    }
    if (table == u"invoice"_s) {
        // The number looked up by record id comes before the one in the changes, so entries that
        // never touched the number column can still be named by it.
        if (entry.recordId && names.invoices.contains(*entry.recordId))
            return names.invoices.value(*entry.recordId);
        const QString number = lastText(entry, "public_invoice_number");
        if (!number.isEmpty())
            return number;
    }
    const QString logged = entry.subjectLabel.value_or(QString()).trimmed();
    if (!logged.isEmpty())
        return logged;
    if (table == u"appointment"_s) {
        // "start" is no day column for dateLabel(), so a stored time of day is kept and shown in
        // local time.
        if (const std::optional<QString> start = dateLabel(u"start"_s, lastText(entry, "start")))
            return *start;
    }
    return {};
}

QString headline(const AuditEntry& entry, const RecordNames& names)
{
    QString actor = entry.actorName.value_or(QString()).trimmed();
    if (actor.isEmpty())
        actor = u"System"_s;
    const QString subject = recordName(entry, names);
    // This is also the verb for any operation the chain below does not know.
    QString verb = u"geändert"_s;
    if (entry.operation == u"insert"_s)
        verb = u"angelegt"_s;
    else if (entry.operation == u"delete"_s)
        verb = u"gelöscht"_s;
    else if (entry.operation == u"reveal"_s)
        verb = u"angezeigt"_s;
    const QString suffix = entry.source == u"questionnaire"_s ? u" (über Fragebogen)"_s : QString();
    // The blank before the subject is added together with it, so an entry without a name reads
    // "System hat Termin gelöscht" with single spaces.
    return actor + u" hat "_s + tableLabel(entry.tableName) + (subject.isEmpty() ? QString() : u" "_s + subject)
           + u" "_s + verb + suffix;
}

// The order of the steps matters: empty values first, then keys whose integers have a meaning of
// their own, then texts, and the general forms last. Placed earlier, the raw fallback would show
// ids and cent amounts as bare numbers.
QString formatValue(const QString& tableName, const QString& key, const Row& value,
                    const QHash<qint64, QString>& therapistNames)
{
    // Null and blank text share one sign. That lets detailLines() see a change from null to "" as
    // no change at all.
    if (value.is_null() || (value.is_string() && rowString(value).trimmed().isEmpty()))
        return u"—"_s;
    if (isTherapistKey(key) && value.is_number_integer())
        return therapistNames.value(value.get<qint64>(), u"unbekannt"_s);
    if (key.endsWith(u"_cents"_s) && value.is_number_integer())
        return formatPriceListCents(value.get<qint64>());
    if (key == u"weekday"_s && value.is_number_integer())
        return formattedWeekDayLong(int(value.get<qint64>()));
    if (value.is_string()) {
        const QString text = rowString(value);
        // Fixed words come before dates and times, as they depend on table and key and not on the
        // look of the text.
        if (const std::optional<QString> labelled = valueLabel(tableName, key, text))
            return *labelled;
        if (const std::optional<QString> date = dateLabel(key, text))
            return *date;
        if (const std::optional<QString> time = timeLabel(key, text))
            return *time;
    }
    if (value.is_boolean())
        return value.get<bool>() ? u"Ja"_s : u"Nein"_s;
    if (value.is_array()) {
        QStringList items;
        // Each element runs through the same rules under the array's key, so a list of codes is
        // translated one by one. Elements are shortened on their own and the joined text once
        // more.
        for (const Row& item : value)
            items << formatValue(tableName, key, item, therapistNames);
        return items.isEmpty() ? u"—"_s : cut(items.join(u", "_s));
    }
    return cut(value.is_string() ? rowString(value) : textForm(value));
}

std::vector<DetailLine> detailLines(const AuditEntry& entry, const RecordNames& names)
{
    std::vector<DetailLine> lines;
    if (entry.operation != u"update"_s || !entry.changes || !entry.changes->is_object())
        return lines;
    const Row& changes = *entry.changes;
    // Returns a copy, with null for a side that is missing, so a change holding only "new" reads
    // as "— → value".
    const auto side = [](const Row& change, const char* which) {
        return change.is_object() && change.contains(which) ? change.at(which) : Row();
    };
    // True when an invoice's new note is a JSON object, with or without a payment reason. The loop
    // then skips the notes key, so raw JSON is not shown; an ordinary text note keeps its normal
    // line.
    bool paymentNote = false;
    if (entry.tableName == u"invoice"_s && changes.contains("notes")) {
        const Row notes = side(changes.at("notes"), "new");
        if (notes.is_string()) {
            // Text that is not JSON gives a null document here, for which isObject() is false.
            const QJsonDocument parsed = QJsonDocument::fromJson(rowString(notes).toUtf8());
            paymentNote = parsed.isObject();
            const QString reason = parsed.isObject() ? parsed.object().value(u"manual_payment_reason"_s).toString() : QString();
            // Runs before the loop so that the payment stands first: the reason "Bar" gives
            // "Bezahlt (manuell – Bar)".
            if (!reason.isEmpty())
                lines.push_back({.text = u"Bezahlt (manuell – "_s + reason + u")"_s});
        }
    }
    // Flags instead of lines, because several keys can belong to one event: a new PIN that changes
    // both hash and salt gives a single "PIN geändert" after the loop.
    bool secretChanged = false;
    bool unlabelledChanged = false;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (isNoiseKey(key))
            continue;
        // Must come before any value is read or formatted, as this is what keeps hashes and salts
        // out of the lines.
        if (isSecretKey(key)) {
            secretChanged = true;
            continue;
        }
        const Row before = side(it.value(), "old");
        const Row after = side(it.value(), "new");
        // Handled ahead of the "_url" rule below, which would reduce it to a bare "geändert". A
        // new value that is null, empty or not a string means the picture is gone.
        if (key == u"image_url"_s) {
            const QString url = after.is_string() ? rowString(after) : QString();
            if (url.isEmpty())
                lines.push_back({.text = u"Das Bild des Patienten wurde gelöscht."_s});
            else
                lines.push_back({.text = u"Das Bild des Patienten wurde geändert."_s, .imageUrl = url});
            continue;
        }
        if (key == u"notes"_s && paymentNote)
            continue; // the invoice's bookkeeping note, told as the payment above
        const std::optional<QString> label = fieldLabel(entry.tableName, key);
        if (!label) {
            unlabelledChanged = true;
            continue;
        }
        // Addresses of files and structured values say nothing read aloud: the line says what changed.
        if (before.is_object() || after.is_object() || key.endsWith(u"_url"_s) || key.endsWith(u"_path"_s)) {
            lines.push_back({.text = *label + u" geändert"_s});
            continue;
        }
        const QString was = formatValue(entry.tableName, key, before, names.therapists);
        const QString is = formatValue(entry.tableName, key, after, names.therapists);
        // Compares the finished texts, not the stored values.
        if (was == is)
            continue; // nothing a reader could tell apart, such as no text becoming an empty one
        lines.push_back({.text = *label + u": "_s + was + u" → "_s + is});
    }
    if (secretChanged)
        lines.push_back({.text = u"PIN geändert"_s});
    if (unlabelledChanged)
        lines.push_back({.text = u"Weitere Angaben geändert"_s});
    return lines;
}

} // namespace history_texts
