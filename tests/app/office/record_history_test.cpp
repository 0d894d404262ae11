// The change history: its sentences, labels and value labels, and the section's pages, failure, retry and
// taps over a stand-in audit log.

#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/shared/history/history_section.h"
#include "app/ui/office/screens/shared/history/history_texts.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/errors/errors.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using namespace history_texts;

namespace {

// Builds an audit entry with a fixed id, subject and creation time, so the expected headlines can
// be written out as literals. Tests override single fields afterwards for the case at hand. The
// default actor is the "Anna Berg" that most expected sentences begin with.
AuditEntry entry(QString table, QString operation, Row changes = Row(), QString actor = u"Anna Berg"_s)
{
    AuditEntry e;
    e.tableName = std::move(table);
    e.operation = std::move(operation);
    e.recordId = 12;
    e.subjectLabel = u"Mia Muster"_s;
    e.actorName = std::move(actor);
    // A null Row means that no changes were given and leaves e.changes at its default. An empty
    // object is not null and would be stored.
    if (!changes.is_null())
        e.changes = std::move(changes);
    e.createdAt = DateTime::local(2025, 5, 15, 10, 30);
    return e;
}

// One column's change in the shape the log uses: the column name maps to an object with "old" and
// "new". Passing nullptr stands for "no value on that side", which is not the same as an empty
// text.
Row change(Row before, Row after)
{
    return Row{{"old", std::move(before)}, {"new", std::move(after)}};
}

// Keeps just the sentences, so whole lists can be compared in one expectation, order included. The
// image address of a line is lost here; a test that cares about it has to look at the DetailLine
// itself.
QStringList textsOf(const std::vector<DetailLine>& lines)
{
    QStringList texts;
    for (const DetailLine& line : lines)
        texts << line.text;
    return texts;
}

} // namespace

// Each case gives one entry and the full German sentence: actor, table label, subject, verb and,
// for a questionnaire, the source in brackets. Comparing whole sentences also catches doubled
// blanks where a part is missing.
TEST(HistoryTexts, HeadlinesNameActorTableSubjectAndWhatHappened)
{
    struct Case {
        const char* name;
        AuditEntry entry;
        QString want;
    };
    // The actor is two blanks rather than an empty text, and has to count as absent: the sentence
    // then starts with "System". With subject and id gone too, "Rezept" is followed directly by
    // the verb.
    AuditEntry anonymous = entry(u"prescription"_s, u"insert"_s, Row(), u"  "_s);
    anonymous.subjectLabel.reset();
    anonymous.recordId.reset();
    AuditEntry viaQuestionnaire = entry(u"patient"_s, u"update"_s);
    viaQuestionnaire.source = u"questionnaire"_s;
    // Rows as the audit log answers them.
    const AuditEntry fromLog = AuditEntry::fromJson(Row{{"id", 1}, {"table_name", "patient"}, {"record_id", 7},
                                                        {"operation", "update"}, {"subject_label", " Max Muster "},
                                                        {"changes", Row{{"last_name", change("Mustermann", "Muster")}}},
                                                        {"actor_name", "Anna Admin"}, {"source", "questionnaire"},
                                                        {"created_at", "2025-05-15T08:00:00Z"}});
    // Here "changes" is an empty object, unlike the null that entry() leaves out. The reveal has
    // to stay visible in spite of it, since the act itself is what the history reports.
    const AuditEntry revealFromLog = AuditEntry::fromJson(Row{{"id", 2}, {"table_name", "therapist"}, {"record_id", 3},
                                                              {"operation", "reveal"}, {"subject_label", "Tina Berg"},
                                                              {"changes", Row::object()}, {"actor_name", "Anna Admin"},
                                                              {"created_at", "2025-05-15T08:00:00Z"}});
    EXPECT_TRUE(isVisible(revealFromLog));
    EXPECT_TRUE(detailLines(revealFromLog).empty()) << "a reveal has nothing to list";
    // The operation picks the verb: insert gives "angelegt", update "geändert", delete "gelöscht"
    // and reveal "angezeigt". A table without a label of its own falls back to "Eintrag". The row
    // from the log has its subject padded with blanks, " Max Muster ", and the sentence shows it
    // trimmed.
    const Case cases[] = {
        {"update", entry(u"appointment"_s, u"update"_s), u"Anna Berg hat Termin Mia Muster geändert"_s},
        {"delete", entry(u"invoice"_s, u"delete"_s), u"Anna Berg hat Rechnung Mia Muster gelöscht"_s},
        {"reveal", entry(u"therapist"_s, u"reveal"_s), u"Anna Berg hat Therapeut Mia Muster angezeigt"_s},
        {"no actor, no subject", anonymous, u"System hat Rezept angelegt"_s},
        {"unknown table", entry(u"some_table"_s, u"update"_s), u"Anna Berg hat Eintrag Mia Muster geändert"_s},
        {"questionnaire", viaQuestionnaire, u"Anna Berg hat Patient Mia Muster geändert (über Fragebogen)"_s},
        {"questionnaire, label from the log", fromLog, u"Anna Admin hat Patient Max Muster geändert (über Fragebogen)"_s},
        {"reveal from the log", revealFromLog, u"Anna Admin hat Therapeut Tina Berg angezeigt"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headline(c.entry), c.want);
    }
    // The longer table name must not be mistaken for heilpraktiker_service_block, which it begins
    // with and which has the label "Leistungsblock".
    EXPECT_EQ(tableLabel(u"heilpraktiker_service_block_item"_s), u"Leistungsposition"_s);
}

// Covers entries that come without a subject label. The name then has to be found in the lookup
// names or in the changed columns, and if neither has one the sentence simply goes without.
TEST(HistoryTexts, RecordsAreNamedByWhatTheyAreNeverByTheirId)
{
    // Lookup tables from id to display name. Invoice 10 matches the record id that unlabelled()
    // sets, so an invoice entry can be named by its own id, while therapist 4 is reached through a
    // therapist_id column.
    const RecordNames names{.therapists = {{4, u"Lena Hoffmann"_s}}, .invoices = {{10, u"RE-2026-0010"_s}}};
    // Takes away the subject label and sets the record id to 10. A headline that fell back to the
    // id would show that 10, so the expected sentences would no longer match.
    const auto unlabelled = [](QString table, QString operation, Row changes) {
        AuditEntry e = entry(std::move(table), std::move(operation), std::move(changes));
        e.subjectLabel.reset();
        e.recordId = 10;
        return e;
    };
    // A deleted row carries all its columns as "old", an inserted one as "new".
    const Row workingHours{{"therapist_id", Row{{"old", 4}}}, {"weekday", Row{{"old", 0}}},
                           {"start_time", Row{{"old", "08:00:00"}}}, {"end_time", Row{{"old", "12:00:00"}}},
                           {"week_index", Row{{"old", 0}}}};
    // This entry has its own label again and is run with empty lookup names, which shows that the
    // label is enough by itself.
    AuditEntry numbered = unlabelled(u"invoice"_s, u"update"_s, Row{{"status", change("issued", "paid")}});
    numbered.subjectLabel = u"RE-2026-0010"_s;
    struct Case {
        const char* name;
        AuditEntry entry;
        RecordNames names;
        QString want;
    };
    // Working hours are put together from their columns: therapist 4 becomes "Lena Hoffmann",
    // weekday 0 becomes "Mo", and 08:00:00 to 12:00:00 becomes "08:00–12:00". Without the
    // therapist's name the comma goes as well. An invoice item has no name of its own and borrows
    // that of the invoice its invoice_id points to. A deleted invoice is still named, from the
    // "old" side of its number column.
    const Case cases[] = {
        {"deleted working hours", unlabelled(u"therapist_working_hours"_s, u"delete"_s, workingHours), names,
         u"Anna Berg hat Arbeitszeit Lena Hoffmann, Mo 08:00–12:00 gelöscht"_s},
        {"working hours of a therapist not known", unlabelled(u"therapist_working_hours"_s, u"delete"_s, workingHours), {},
         u"Anna Berg hat Arbeitszeit Mo 08:00–12:00 gelöscht"_s},
        {"absence", unlabelled(u"therapist_absence"_s, u"insert"_s,
                               Row{{"therapist_id", Row{{"new", 4}}}, {"start_date", Row{{"new", "2026-12-24"}}},
                                   {"end_date", Row{{"new", "2026-12-31"}}}}),
         names, u"Anna Berg hat Abwesenheit Lena Hoffmann, 24.12.2026–31.12.2026 angelegt"_s},
        {"draft invoice by its number", unlabelled(u"invoice"_s, u"insert"_s, Row{{"status", Row{{"new", "draft"}}}}), names,
         u"Anna Berg hat Rechnung RE-2026-0010 angelegt"_s},
        {"invoice whose row is gone", unlabelled(u"invoice"_s, u"delete"_s, Row{{"public_invoice_number", Row{{"old", "RE-2026-0003"}}}}),
         {}, u"Anna Berg hat Rechnung RE-2026-0003 gelöscht"_s},
        {"numbered invoice", numbered, {}, u"Anna Berg hat Rechnung RE-2026-0010 geändert"_s},
        {"item of an invoice", unlabelled(u"invoice_item"_s, u"insert"_s, Row{{"invoice_id", Row{{"new", 10}}}}), names,
         u"Anna Berg hat Rechnungsposition RE-2026-0010 angelegt"_s},
        {"nothing names it", unlabelled(u"invoice"_s, u"update"_s, Row{{"status", change("issued", "paid")}}), {},
         u"Anna Berg hat Rechnung geändert"_s},
        {"appointment by its time", unlabelled(u"appointment"_s, u"insert"_s, Row{{"start", Row{{"new", "2025-05-15T08:00:00Z"}}}}),
         {}, u"Anna Berg hat Termin "_s + DateTimeFormatting::formattedDateTime(DateTime::parse(u"2025-05-15T08:00:00Z"_s).toLocal())
                 + u" angelegt"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The names are passed per case, so the same working hours can be tried with a known and
        // with an unknown therapist.
        const QString line = headline(c.entry, c.names);
        EXPECT_EQ(line, c.want);
        EXPECT_FALSE(line.contains(u'#')) << "no row id";
    }
}

// Checks how a single value is written out. The table, the key and the JSON type all have a say:
// the number 1250 under price_cents is money, the text "1250" under the same key stays as it is.
TEST(HistoryTexts, ValuesReadAsTheUserKnowsThem)
{
    struct Case {
        const char* name;
        QString table;
        QString key;
        // A Row, so that a case can hold a number, a text, a truth value, an array or null. The
        // formatting depends on that type.
        Row value;
        QString want;
    };
    // Ten characters over the limit of 60. The expected result is the first 60 plus an ellipsis,
    // 61 characters in total; a text of exactly 60 has to come back unchanged.
    const QString longNote(70, u'x');
    // Unknown codes are shown raw, as with "archived", but a therapist id without a name reads
    // "unbekannt" so that no id appears. The capital in "Paid" does not keep it from its label.
    // Null and empty text both give a dash. Expected instants are computed with the same local
    // conversion as the display, so the cases hold in any time zone.
    const Case cases[] = {
        {"therapist by name", u"appointment"_s, u"therapist_id"_s, 4, u"Anna Berg"_s},
        {"unknown therapist", u"appointment"_s, u"therapist_id"_s, 5, u"unbekannt"_s},
        {"cents", u"invoice"_s, u"total_cents"_s, 12345, u"123,45 €"_s},
        {"price", u"treatment"_s, u"price_cents"_s, 1250, u"12,50 €"_s},
        {"cents as text stay text", u"treatment"_s, u"price_cents"_s, "1250", u"1250"_s},
        {"invoice status", u"invoice"_s, u"status"_s, "Paid", u"Bezahlt"_s},
        {"issued invoice", u"invoice"_s, u"status"_s, "issued", u"Gestellt"_s},
        {"cancelled invoice", u"invoice"_s, u"status"_s, "canceled", u"Storniert"_s},
        {"unknown invoice status", u"invoice"_s, u"status"_s, "archived", u"archived"_s},
        {"review", u"prescription"_s, u"review_status"_s, "accepted", u"Angenommen"_s},
        {"roles", u"therapist"_s, u"roles"_s, "physiotherapist,heilpraktiker", u"Physiotherapeut, Heilpraktiker"_s},
        {"instant", u"appointment"_s, u"end"_s, "2025-05-15T08:00:00Z",
         DateTimeFormatting::formattedDateTime(DateTime::parse(u"2025-05-15T08:00:00Z"_s).toLocal())},
        {"exactly 60 stays whole", u"appointment"_s, u"note"_s, std::string(60, 'y'), QString(60, u'y')},
        {"number", u"therapist"_s, u"vacation_days"_s, 30, u"30"_s},
        {"appointment status", u"appointment"_s, u"status"_s, "didNotShowUp", u"Nicht erschienen"_s},
        {"gender", u"patient"_s, u"gender"_s, "not_specified", u"Keine Angabe"_s},
        {"insurance", u"patient"_s, u"insurance_type"_s, "law", u"Gesetzlich"_s},
        {"scheduling", u"therapist"_s, u"scheduling_mode"_s, "roster", u"Dienstplan"_s},
        {"day", u"patient"_s, u"birth_date"_s, "1980-02-29", u"29.02.1980"_s},
        {"unreadable day", u"patient"_s, u"birth_date"_s, "gestern", u"gestern"_s},
        {"absent", u"appointment"_s, u"note"_s, nullptr, u"—"_s},
        {"empty text", u"appointment"_s, u"note"_s, "", u"—"_s},
        {"exported instant", u"invoice"_s, u"datev_exported_at"_s, "2026-12-17T11:45:18.463832Z",
         DateTimeFormatting::formattedDateTime(DateTime::parse(u"2026-12-17T11:45:18.463832Z"_s).toLocal())},
        {"day column with a time", u"prescription"_s, u"date"_s, "2026-12-17T00:00:00", u"17.12.2026"_s},
        {"weekday", u"therapist_working_hours"_s, u"weekday"_s, 0, u"Montag"_s},
        {"time of day", u"therapist_working_hours"_s, u"start_time"_s, "08:00:00", u"08:00"_s},
        {"list of days", u"invoice"_s, u"service_dates"_s, Row::array({"2026-12-01", "2026-12-08"}),
         u"01.12.2026, 08.12.2026"_s},
        {"digits are no date", u"patient"_s, u"zip"_s, "20095", u"20095"_s},
        {"true", u"appointment"_s, u"deleted"_s, true, u"Ja"_s},
        {"false", u"appointment"_s, u"deleted"_s, false, u"Nein"_s},
        {"long text cut", u"appointment"_s, u"note"_s, longNote.toStdString(), QString(60, u'x') + u"…"_s},
    };
    // Id 4 alone is known, which makes id 5 the unknown therapist of the second case.
    const QHash<qint64, QString> names{{4, u"Anna Berg"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is passed along because the same key can have different codes in different
        // tables: "status" is read with invoice words for an invoice and with appointment words
        // for an appointment.
        EXPECT_EQ(formatValue(c.table, c.key, c.value, names), c.want);
    }
}

// Follows an entry's changes to the lines under its headline: noise drops out, secrets shrink to
// one neutral sentence, and some columns have a sentence of their own instead of the "label: old →
// new" pattern.
TEST(HistoryTexts, DetailLinesHideNoiseAndSecrets)
{
    // An update that touched nothing but a noise column is hidden as a whole.
    const AuditEntry noise = entry(u"appointment"_s, u"update"_s, Row{{"ics_sequence", change(1, 2)}});
    EXPECT_FALSE(isVisible(noise));
    // An update without recorded changes stays visible; having no changes is not the same as
    // having just noise.
    EXPECT_TRUE(isVisible(entry(u"appointment"_s, u"update"_s)));
    // The noise rule is for updates. A deletion stays in the history whatever columns it lists.
    EXPECT_TRUE(isVisible(entry(u"appointment"_s, u"delete"_s, Row{{"ics_sequence", change(1, 2)}})));

    const AuditEntry pin = entry(u"therapist"_s, u"update"_s,
                                 Row{{"unlock_pin_hash", change("a", "b")}, {"unlock_pin_salt", change("c", "d")}});
    // Two secret columns give one line, not two, and neither the old nor the new values appear in
    // it.
    EXPECT_EQ(textsOf(detailLines(pin)), QStringList{u"PIN geändert"_s});

    // Three changes of which two may show: "location" is noise. The note goes from null to a text
    // and so has the dash on its left side.
    const AuditEntry mixed = entry(u"appointment"_s, u"update"_s,
                                   Row{{"note", change(nullptr, "Kniebeugen")},
                                       {"location", change("a", "b")},
                                       {"start", change("2025-05-15T08:00:00Z", "2025-05-15T09:00:00Z")}});
    // Formats an instant the way the view does, in the machine's own zone, so that the expectation
    // does not depend on where the test runs.
    const auto local = [](const char* instant) {
        return DateTimeFormatting::formattedDateTime(DateTime::parse(QString::fromLatin1(instant)).toLocal());
    };
    EXPECT_EQ(textsOf(detailLines(mixed)),
              (QStringList{u"Notiz: — → Kniebeugen"_s, u"Start: "_s + local("2025-05-15T08:00:00Z") + u" → "_s
                                                            + local("2025-05-15T09:00:00Z")}));

    const AuditEntry picture = entry(u"patient"_s, u"update"_s, Row{{"image_url", change(nullptr, "https://x/y.jpg")}});
    const std::vector<DetailLine> pictureLines = detailLines(picture);
    // Stops the test here if the count is wrong, since the next lines index into the vector.
    ASSERT_EQ(pictureLines.size(), 1u);
    EXPECT_EQ(pictureLines[0].text, u"Das Bild des Patienten wurde geändert."_s);
    // The address is no part of the sentence but travels beside it in imageUrl.
    EXPECT_EQ(pictureLines[0].imageUrl, u"https://x/y.jpg"_s);
    // An empty new address means that the picture was removed, so the sentence changes from
    // "geändert" to "gelöscht".
    EXPECT_EQ(textsOf(detailLines(entry(u"patient"_s, u"update"_s, Row{{"image_url", change("https://x/y.jpg", "")}}))),
              QStringList{u"Das Bild des Patienten wurde gelöscht."_s});

    // The notes column can hold JSON. A manual_payment_reason inside it turns the change into the
    // sentence about a manual payment, with the reason "Bar" taken from the JSON.
    const AuditEntry paid = entry(u"invoice"_s, u"update"_s,
                                  Row{{"notes", change(nullptr, R"({"manual_payment_reason":"Bar"})")}});
    EXPECT_EQ(textsOf(detailLines(paid)), QStringList{u"Bezahlt (manuell – Bar)"_s}) << "not the note's raw text too";
    // An insert has no detail lines even if it has changes; its headline already says what
    // happened.
    EXPECT_TRUE(detailLines(entry(u"appointment"_s, u"insert"_s, Row{{"note", change(nullptr, "x")}})).empty());

    // Bookkeeping columns, links and file addresses never show their names or raw values.
    const AuditEntry exported = entry(u"invoice"_s, u"update"_s,
                                      Row{{"datev_exported_at", change(nullptr, "2026-12-17T11:45:18.463832Z")},
                                          {"patient_id", change(3, 4)},
                                          {"letter_flags", change(1, 2)}});
    // Three changes give two lines. The export time has a label and is written out, patient_id is
    // noise and vanishes, and letter_flags has no label, so it is summed up as "Weitere Angaben
    // geändert" without its name or its numbers.
    EXPECT_EQ(textsOf(detailLines(exported)),
              (QStringList{u"An DATEV übergeben am: — → "_s
                               + DateTimeFormatting::formattedDateTime(DateTime::parse(u"2026-12-17T11:45:18.463832Z"_s).toLocal()),
                           u"Weitere Angaben geändert"_s}));
    const AuditEntry scanned = entry(u"prescription"_s, u"update"_s,
                                     Row{{"scan_image_url", change(nullptr, "https://x/scan.jpg")},
                                         {"scan_image_path", change(nullptr, "1/scan.jpg")}});
    // Address and path of the scan both changed, yet there is one line, and the path does not add
    // a "Weitere Angaben geändert" either.
    EXPECT_EQ(textsOf(detailLines(scanned)), QStringList{u"Rezept-Scan geändert"_s});
    // No text becoming an empty text tells the reader nothing.
    const AuditEntry emptied = entry(u"patient"_s, u"update"_s,
                                     Row{{"notes", change(nullptr, "")}, {"email_hash", change(nullptr, "ab12")},
                                         {"city", change("Berlin", "Leipzig")}});
    // Of three changes just the city is left. The notes went from null to empty, which would read
    // "— → —". The hash of the e-mail address counts as secret and as noise at once, and noise has
    // to win, or the reader would be told of a changed PIN.
    EXPECT_EQ(textsOf(detailLines(emptied)), QStringList{u"Ort: Berlin → Leipzig"_s}) << "an e-mail's hash is no PIN";
}

// Pins the wording of the labels, since users read them. A new column or table needs its row here
// as well as its label.
TEST(HistoryTexts, EveryLabelledFieldAndTable)
{
    struct Field {
        const char* table;
        const char* key;
        // Without a value the field is expected to have no label at all, which is how columns
        // meant to stay out of sight are written in this table.
        std::optional<const char*> label;
    };
    // The table matters for some keys: "date" is "Rezeptdatum" on a prescription but "Datum" on a
    // day note, and "name" is "Praxisname" for the office but "Name" for a room. A label must
    // therefore not be looked up by key alone.
    const Field fields[] = {
        {"patient", "first_name", "Vorname"}, {"patient", "last_name", "Nachname"}, {"patient", "email", "E-Mail"},
        {"patient", "phone_number", "Telefon"}, {"appointment", "note", "Notiz"}, {"patient", "notes", "Notizen"},
        {"appointment", "status", "Status"}, {"patient", "birth_date", "Geburtsdatum"},
        {"prescription", "date", "Rezeptdatum"}, {"calendar_day_note", "date", "Datum"},
        {"prescription", "no_more_appointments_confirmed_at", "Abschluss bestätigt am"},
        {"pain_areas", "is_completed", "Ist abgeschlossen"}, {"patient", "street", "Straße"},
        {"patient", "house_number", "Hausnummer"}, {"patient", "zip", "PLZ"}, {"patient", "city", "Ort"},
        {"room", "name", "Name"}, {"office", "name", "Praxisname"}, {"therapist", "color", "Farbe"},
        {"appointment", "start", "Start"}, {"appointment", "end", "Ende"}, {"appointment", "deleted", "Gelöscht"},
        {"appointment", "therapist_id", "Therapeut"}, {"patient", "gender", "Geschlecht"}, {"patient", "title", "Titel"},
        {"patient", "doctor", "Arzt"}, {"patient", "availability", "Verfügbarkeit"},
        {"patient", "insurance_type", "Versichert"}, {"patient", "insurance_company", "Versicherung"},
        {"patient", "insurance_number", "Versichertennummer"}, {"patient", "image_url", "Profilbild"},
        {"patient_signature", "review_status", "Prüfstatus"}, {"patient_signature", "document_type", "Dokumenttyp"},
        {"appointment", "report", "Bericht"}, {"therapist", "scheduling_mode", "Planungsmodus"},
        {"therapist", "rotation_weeks", "Rotation (Wochen)"}, {"therapist", "rotation_anchor_date", "Rotationsstart"},
        {"therapist_working_hours", "week_index", "Rotationswoche"}, {"therapist_working_hours", "weekday", "Wochentag"},
        {"therapist_working_hours", "start_time", "Beginn"}, {"therapist", "roles", "Rollen"},
        {"therapist", "service_block_ids", "Leistungsblöcke"}, {"therapist", "vacation_days", "Urlaubstage"},
        {"treatment", "duration", "Dauer"}, {"treatment", "price_cents", "Preis"},
        {"prescription", "number_of_appointments", "Anzahl Termine"}, {"prescription", "diagnosis", "Befund"},
        {"prescription", "insured_type", "Versichert"}, {"prescription", "additional_doctor", "Weiterer Arzt"},
        {"prescription", "patient_street", "Straße"}, {"prescription", "patient_house_number", "Hausnummer"},
        {"prescription", "patient_zip_code", "PLZ"}, {"prescription", "patient_city", "Ort"},
        {"prescription", "office_name", "Praxisname"}, {"prescription", "office_street", "Praxis-Straße"},
        {"prescription", "office_house_number", "Praxis-Hausnummer"}, {"prescription", "office_zip_code", "Praxis-PLZ"},
        {"prescription", "office_city", "Praxis-Ort"}, {"prescription", "office_phone", "Praxis-Telefon"},
        {"prescription", "office_fax", "Praxis-Fax"}, {"prescription", "scan_image_url", "Rezept-Scan"},
        {"appointment", "type", "Typ"}, {"prescription", "manually_billable", "Manuell abrechenbar"},
        {"invoice", "public_invoice_number", "Rechnungsnummer"}, {"invoice", "total_cents", "Betrag"},
        {"invoice", "datev_exported_at", "An DATEV übergeben am"}, {"invoice", "issued_at", "Gestellt am"},
        {"patient", "preferred_therapist_gender", "Gewünschtes Therapeuten-Geschlecht"},
        {"office", "onboarding_completed_at", "Onboarding abgeschlossen am"},
        {"prescription", "anamnesis_completed_at", "Anamnese abgeschlossen am"},
        {"patient", "updated_at", std::nullopt}, {"appointment", "ics_sequence", std::nullopt},
        {"appointment", "patient_id", std::nullopt}, {"therapist", "calendar_feed_token", std::nullopt},
    };
    for (const Field& f : fields) {
        // Names table and key in a failure message, because the key by itself occurs more than
        // once.
        SCOPED_TRACE(std::string(f.table) + "." + f.key);
        // The QString is wrapped in an optional by hand because a plain QString and std::nullopt
        // have no common type for the conditional. The labels are read as UTF-8 for their umlauts.
        const std::optional<QString> want = f.label ? std::optional<QString>(QString::fromUtf8(*f.label)) : std::nullopt;
        EXPECT_EQ(fieldLabel(QString::fromUtf8(f.table), QString::fromUtf8(f.key)), want);
    }

    // The last pair is a made-up table and checks the fallback "Eintrag", which keeps raw table
    // names out of the sentences.
    const std::pair<const char*, const char*> tables[] = {
        {"patient", "Patient"}, {"therapist", "Therapeut"}, {"prescription", "Rezept"}, {"appointment", "Termin"},
        {"invoice", "Rechnung"}, {"treatment", "Behandlung"}, {"office", "Praxis"}, {"office_document", "Dokument"},
        {"email_templates", "E-Mail-Vorlage"}, {"therapist_absence", "Abwesenheit"},
        {"therapist_working_hours", "Arbeitszeit"}, {"therapist_treatment", "Therapeut-Behandlung"},
        {"calendar_day_note", "Tagesnotiz"}, {"prescription_treatment", "Rezept-Behandlung"},
        {"invoice_item", "Rechnungsposition"}, {"appointment_treatment", "Termin-Behandlung"}, {"pain_areas", "Beschwerde"},
        {"patient_signature", "Unterschrift"}, {"heilpraktiker_service_block", "Leistungsblock"},
        {"heilpraktiker_service_block_item", "Leistungsposition"}, {"room", "Raum"}, {"some_table", "Eintrag"},
    };
    for (const auto& [table, label] : tables)
        EXPECT_EQ(tableLabel(QString::fromUtf8(table)), QString::fromUtf8(label)) << table;
}

// Noise and secret are two separate questions about a key, and a key can be both, one or neither.
// The detail lines and the visibility of an entry depend on the answers.
TEST(HistoryTexts, KeySetsOfNoiseSecretsAndOpenableTables)
{
    struct Case {
        const char* key;
        bool noise;
        bool secret;
    };
    // The ending decides for secrets: "any_salt" is one although no column list could know it,
    // while "hash_value" is none because the word stands at its front. The PIN's time stamp ends
    // in neither and still counts as secret. "email_hash" is the one key here with both flags.
    const Case keys[] = {
        {"location", true, false},          {"previous_names", true, false},
        {"dismissed_patient_diff_keys", true, false}, {"dismissed_patient_diff_key", true, false},
        {"ics_sequence", true, false},      {"patient_id", true, false},
        {"email_hash", true, true},         {"unlock_pin_hash", false, true},
        {"unlock_pin_salt", false, true},   {"unlock_pin_updated_at", false, true},
        {"questionnaire_pin_hash", false, true}, {"questionnaire_pin_salt", false, true},
        {"calendar_token_hash", false, true}, {"any_salt", false, true},
        {"note", false, false},             {"hash_value", false, false},
    };
    for (const Case& c : keys) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(isNoiseKey(QString::fromUtf8(c.key)), c.noise);
        EXPECT_EQ(isSecretKey(QString::fromUtf8(c.key)), c.secret);
    }
    for (const char* table : {"invoice", "patient", "prescription", "appointment", "therapist"})
        EXPECT_TRUE(isOpenableTable(QString::fromUtf8(table))) << table;
    // An invoice can be opened but its items cannot, so the check must compare the whole table
    // name and not its beginning.
    for (const char* table : {"room", "treatment", "user_profile", "invoice_item"})
        EXPECT_FALSE(isOpenableTable(QString::fromUtf8(table))) << table;

    // The PIN time stamp alone is a secret change too, and noise next to it does not hide the entry.
    const AuditEntry stamp = entry(u"user_profile"_s, u"update"_s,
                                   Row{{"unlock_pin_updated_at", change(nullptr, "2025-05-15T08:00:00Z")},
                                       {"ics_sequence", change(1, 2)}});
    // One key that is not noise is enough to keep the entry visible.
    EXPECT_TRUE(isVisible(stamp));
    // The noise column beside it leaves no trace, not even the summary line for unlabelled fields.
    EXPECT_EQ(textsOf(detailLines(stamp)), QStringList{u"PIN geändert"_s});
    // The same sentence for a therapist as for a user profile: the key decides, not the table.
    EXPECT_EQ(textsOf(detailLines(entry(u"therapist"_s, u"update"_s, Row{{"unlock_pin_hash", change("a", "b")}}))),
              QStringList{u"PIN geändert"_s});
}

namespace {

// A stand-in audit log: `total` entries, or a failure while `failing`.
struct FakeLog {
    // How many entries the log holds in total, not how many a page has.
    int total = 0;
    bool failing = false;
    // Offset and filter of the requests in the order they came. Failed requests are in it too,
    // since the note is made before the throw.
    std::vector<std::pair<int, AuditService::Filter>> asked;

    HistorySection::Dependencies dependencies()
    {
        // The callback captures this, so the log has to stay in place and outlive the section. The
        // tests keep to that by declaring the log before the window, which is then destroyed
        // first.
        return {.fetchPage = [this](int offset, AuditService::Filter filter) -> QCoro::Task<std::vector<AuditEntry>> {
            asked.emplace_back(offset, filter);
            // Thrown inside the coroutine, so the error comes out where the task is awaited, as a
            // failed network request would.
            if (failing)
                throw StateError(u"offline"_s);
            std::vector<AuditEntry> page;
            // The upper bound is the smaller of the total and the page's end. With 60 entries,
            // offset 50 runs from 50 to 59 and gives ten; with 50 entries the same offset gives an
            // empty page instead of an error.
            for (int i = offset; i < std::min(total, offset + AuditService::kPageSize); ++i)
                page.push_back(entry(u"appointment"_s, u"update"_s, Row{{"note", change(nullptr, std::to_string(i))}}));
            co_return page;
        }};
    }
};

// Finds a button by its label and returns null if there is none. Buttons hidden within the root
// are passed over, so a non-null result also says that the user would see it.
KitButton* kitButton(QWidget* root, const QString& label)
{
    for (KitButton* button : root->findChildren<KitButton*>()) {
        if (button->text() == label && button->isVisibleTo(root))
            return button;
    }
    return nullptr;
}

} // namespace

// Walks one section through four states in a row: a full first page, an empty second one, a failed
// step back and a successful retry. Each step builds on the page the one before left behind.
TEST(HistorySectionView, PagesOfFiftyFailureAndRetry)
{
    // Exactly one full page, the edge case in which the section cannot tell from the count whether
    // more entries follow.
    FakeLog log{.total = 50};
    lumrik::test::KitWindow window(700, 900);
    auto* section = window.add(new HistorySection(log.dependencies(), {.tableName = u"appointment"_s, .recordId = 12, .compact = true}));
    window.show();
    // The page arrives through a coroutine. Without draining the events and letting the window
    // settle, the checks below would look at a section that is still loading.
    lumrik::test::drainEvents();
    lumrik::test::KitWindow::settle();
    // One request and no more for the first display. It is an ASSERT because the lines after it
    // read asked[0].
    ASSERT_EQ(log.asked.size(), 1u);
    EXPECT_EQ(log.asked[0].first, 0);
    EXPECT_EQ(log.asked[0].second.tableName, u"appointment"_s);
    EXPECT_EQ(log.asked[0].second.recordId, 12);
    EXPECT_EQ(section->headlines().size(), 50);
    EXPECT_TRUE(section->hasNextPage()) << "a full page offers the next even if it turns out empty";
    ASSERT_NE(kitButton(section, u"Nächste Seite"_s), nullptr);
    EXPECT_TRUE(kitButton(section, u"Nächste Seite"_s)->isEnabled());
    // The button for going back is there on the first page but switched off.
    EXPECT_FALSE(kitButton(section, u"Zurück"_s)->isEnabled());

    kitButton(section, u"Nächste Seite"_s)->click();
    lumrik::test::drainEvents();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(section->page(), 1);
    // Page numbers start at 0, so page 1 of 50 entries each begins at offset 50.
    EXPECT_EQ(log.asked.back().first, 50);
    EXPECT_TRUE(section->headlines().isEmpty());
    ASSERT_NE(kitButton(section, u"Zurück"_s), nullptr) << "an empty later page shows only the pages";
    EXPECT_TRUE(kitButton(section, u"Zurück"_s)->isEnabled());

    // The log fails from here on, so the step back to page 0 is the request that goes wrong.
    log.failing = true;
    kitButton(section, u"Zurück"_s)->click();
    lumrik::test::drainEvents();
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(section->error(), u"Historie konnte nicht geladen werden."_s);
    // The page number moves on success alone. If it changed before the answer came, the number and
    // the entries shown would no longer fit together.
    EXPECT_EQ(section->page(), 1) << "the page shown before stays";
    log.failing = false;
    ASSERT_NE(kitButton(section, u"Erneut versuchen"_s), nullptr);
    kitButton(section, u"Erneut versuchen"_s)->click();
    lumrik::test::drainEvents();
    lumrik::test::KitWindow::settle();
    // A successful load clears the error. The retry asks for offset 50, so it does not repeat the
    // step back that failed.
    EXPECT_FALSE(section->error().has_value());
    EXPECT_EQ(log.asked.back().first, 50) << "retry reloads the page shown";
}

// Two sections get the same three entries and the same callback and differ just in their filter.
// What the taps open therefore depends on the scope of the section and on the entry.
TEST(HistorySectionView, OnlyThePracticeWideHistoryOpensRecordsOfOpenableTables)
{
    // Together with the third entry below this covers the three cases: a table that opens with an
    // id, a table that does not open, and one that would open but has no id.
    std::vector<AuditEntry> page{entry(u"therapist"_s, u"update"_s, Row{{"vacation_days", change(28, 30)}}),
                                 entry(u"room"_s, u"insert"_s)};
    page[1].subjectLabel = u"Raum 1"_s;
    AuditEntry withoutId = entry(u"patient"_s, u"delete"_s);
    withoutId.recordId.reset();
    withoutId.subjectLabel = u"Ohne Nummer"_s;
    page.push_back(withoutId);
    std::vector<QString> opened;
    // Both callbacks refer to the local page and list, which are declared before the window and so
    // outlive the sections in it. The page ignores offset and filter, which gives both sections
    // identical entries.
    const auto dependencies = [&] {
        return HistorySection::Dependencies{
            .fetchPage = [&page](int, AuditService::Filter) -> QCoro::Task<std::vector<AuditEntry>> { co_return page; },
            .openRecord = [&opened](const QWidget*, const AuditEntry& e) {
                // Table and id together show which record was asked for. An entry without an id
                // would be noted as "patient#-1" and so be seen in the final comparison.
                opened.push_back(e.tableName + u"#"_s + QString::number(e.recordId.value_or(-1)));
            }};
    };
    // Taps the rows one after another. The text is found by its headline, but the click goes to
    // its parent widget, as the tap belongs to the row around it.
    const auto tapEach = [](HistorySection* section) {
        for (const QString& headline : section->headlines()) {
            for (BaseText* text : section->findChildren<BaseText*>()) {
                if (text->text() == headline)
                    QTest::mouseClick(text->parentWidget(), Qt::LeftButton);
            }
        }
    };

    lumrik::test::KitWindow window(900, 700);
    // An empty filter makes this the history of the whole practice; the section after it is tied
    // to therapist 12.
    auto* practice = window.add(new HistorySection(dependencies(), {}));
    auto* record = window.add(new HistorySection(dependencies(), {.tableName = u"therapist"_s, .recordId = 12, .compact = true}));
    window.show();
    lumrik::test::drainEvents();
    lumrik::test::KitWindow::settle();
    ASSERT_EQ(practice->headlines(),
              (QStringList{u"Anna Berg hat Therapeut Mia Muster geändert"_s, u"Anna Berg hat Raum Raum 1 angelegt"_s,
                           u"Anna Berg hat Patient Ohne Nummer gelöscht"_s}));

    // The record's section is tapped first, while the list is still empty, so anything found in it
    // can have come from there alone.
    tapEach(record);
    EXPECT_TRUE(opened.empty()) << "a record's own history opens nothing";
    tapEach(practice);
    EXPECT_EQ(opened, std::vector<QString>{u"therapist#12"_s}) << "rooms are not opened, nor entries without a record";
}

// Coming back to the practice's history means a fresh look at page 0, while the history of a
// single record keeps what it has loaded.
TEST(HistorySectionView, ThePracticeHistoryReadsItsFirstPageAgainWhenShownAgain)
{
    // Sixty entries make one full page of 50 and a second one of ten, so the two can be told apart
    // by their number of headlines.
    FakeLog log{.total = 60};
    lumrik::test::KitWindow window(700, 900);
    auto* practice = window.add(new HistorySection(log.dependencies(), {}));
    auto* record = window.add(new HistorySection(log.dependencies(), {.tableName = u"patient"_s, .recordId = 3, .compact = true}));
    window.show();
    lumrik::test::drainEvents();
    lumrik::test::KitWindow::settle();
    // One first request per section. The practice's section was added first, and its request is
    // the one at index 0.
    ASSERT_EQ(log.asked.size(), 2u);
    EXPECT_FALSE(log.asked[0].second.tableName.has_value()) << "the whole practice";
    kitButton(practice, u"Nächste Seite"_s)->click();
    lumrik::test::drainEvents();
    ASSERT_EQ(practice->page(), 1);
    EXPECT_EQ(practice->headlines().size(), 10);

    // Counted after the page change, so that the comparison below covers just what hiding and
    // showing sets off.
    const size_t before = log.asked.size();
    // Both sections go through the same hiding and showing, which makes the record's section the
    // counter-check.
    practice->hide();
    record->hide();
    practice->show();
    record->show();
    lumrik::test::drainEvents();
    ASSERT_EQ(log.asked.size(), before + 1) << "only the practice's history reads again";
    // Page 1 was open before, yet offset 0 is asked for, and the page number goes back with it.
    EXPECT_EQ(log.asked.back().first, 0);
    EXPECT_FALSE(log.asked.back().second.recordId.has_value());
    EXPECT_EQ(practice->page(), 0);
    EXPECT_EQ(practice->headlines().size(), 50);
}
