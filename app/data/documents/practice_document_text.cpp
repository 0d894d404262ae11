/*
 * Turns a template with double-brace placeholders into the text a patient signs, and that text
 * into blocks, a version and titles. renderPracticeDocumentText takes the practice's values from
 * practiceDocumentValues, lets withoutMissingDetails cut the phrases whose value is empty, and
 * then replaces what remains. The cutting works on the wording around the placeholders, so the
 * built-in templates and the patterns have to change together. parseDocumentBlocks and
 * practiceDocumentVersion work on whatever text they are given and call none of the others.
 */
#include "app/data/documents/practice_document_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "platform/values/fingerprint.h"

namespace {

// An absent value and one of blanks both come out empty, so callers need a single isEmpty() test
// for "not filled in".
QString trimmed(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

// The non-empty trimmed parts joined with one blank; empty when none is filled.
QString joined(const std::optional<QString>& first, const std::optional<QString>& second)
{
    QStringList parts;
    for (const QString& part : {trimmed(first), trimmed(second)}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// One contact detail of a list as the built-in texts write it: its words and its placeholder.
const QString kItem = QStringLiteral(R"((?:(?:der Praxisanschrift|per E-Mail an|E-Mail|Telefonnummer|Telefon|Fax|Website) )?\{\{(\w+)\}\})");

// A run of contact details joined by ", ", " und " or " oder ", with what leads into it.
const QRegularExpression& runPattern()
{
    // Group 1 is the lead-in; the groups inside kItem follow as 2 and 3, which is why the single
    // items are matched again with a pattern of their own. The lead-in is optional, so a lone
    // placeholder is a run too: "{{praxis}}, erreichbar unter ..." first gives the run
    // "{{praxis}}", and the next run starts at the comma.
    static const QRegularExpression pattern(QStringLiteral(R"((, erreichbar unter )?)") + kItem
                                            + QStringLiteral(R"((?:(?:, | und | oder ))") + kItem + QStringLiteral(")*"));
    return pattern;
}

// A legal text names only what the practice has: a missing detail leaves the list with its words, and a
// list left empty goes with the words that lead into it or join it to the sentence.
QString withoutMissingDetails(QString text, const QHash<QString, QString>& values)
{
    // Within kItem alone, group 1 is the placeholder's name.
    static const QRegularExpression itemPattern(kItem);
    static const QRegularExpression separatorPattern(QStringLiteral("^(, | und | oder )"));
    qsizetype from = 0;
    // Each round either moves past a complete run or takes at least one placeholder out of the
    // text, so the loop ends.
    while (true) {
        const QRegularExpressionMatch run = runPattern().match(text, from);
        if (!run.hasMatch())
            break;
        QStringList kept;
        QString lastSeparator = QStringLiteral(" und ");
        bool anyMissing = false;
        // The walk starts behind the lead-in, which is neither an item nor a separator.
        qsizetype at = run.capturedStart() + run.capturedLength(1);
        const qsizetype end = run.capturedEnd();
        while (at < end) {
            // The pattern's "^" refers to the start of the view, so the text is cut at the current
            // position. The item pattern below has no "^" and is tied to the position by the match
            // option instead.
            const QRegularExpressionMatch separator =
                separatorPattern.match(QStringView(text).mid(at, end - at));
            if (separator.hasMatch()) {
                // The last separator of the run is remembered even when the item behind it is
                // dropped, so "A, B und C" without C becomes "A und B".
                lastSeparator = separator.captured(1);
                at += separator.capturedLength();
                continue;
            }
            const QRegularExpressionMatch item =
                itemPattern.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!item.hasMatch())
                break;
            const QString key = QStringLiteral("{{") + item.captured(1) + QStringLiteral("}}");
            // A placeholder that is not among the values counts as kept, so unknown double-brace
            // texts survive.
            if (values.contains(key) && values.value(key).isEmpty())
                anyMissing = true;
            else
                kept << item.captured(0);
            at = item.capturedEnd();
        }
        if (!anyMissing) {
            from = end;
            continue;
        }
        QString replacement;
        if (!kept.isEmpty()) {
            // The lead-in returns only with at least one item behind it. Without any, ",
            // erreichbar unter " goes too, and the sentence ends after the practice's name.
            replacement = run.captured(1);
            for (qsizetype k = 0; k < kept.size(); ++k) {
                // With the e-mail missing, "der Praxisanschrift {{anschrift}}, E-Mail {{email}}
                // und Telefonnummer {{telefon}}" becomes "der Praxisanschrift {{anschrift}} und
                // Telefonnummer {{telefon}}": the remembered separator stands before the last kept
                // item, commas before the others.
                if (k > 0)
                    replacement += k + 1 == kept.size() ? lastSeparator : QStringLiteral(", ");
                replacement += kept[k];
            }
        }
        qsizetype start = run.capturedStart();
        qsizetype stop = end;
        if (kept.isEmpty() && run.captured(1).isEmpty()) {
            // Nothing left: the word joining the list to the rest of the sentence goes with it.
            const QRegularExpressionMatch after = separatorPattern.match(QStringView(text).mid(stop));
            // The joining word behind the list is tried first, and at most one side is cut, so the
            // sentence keeps its other joint. "widerrufen, per E-Mail an {{email}} oder
            // schriftlich" becomes "widerrufen, schriftlich".
            if (after.hasMatch())
                stop += after.capturedLength();
            else if (QStringView(text).left(start).endsWith(QStringLiteral(", ")))
                start -= 2;
            else if (QStringView(text).left(start).endsWith(QLatin1Char(' ')))
                start -= 1;
        }
        text.replace(start, stop - start, replacement);
        // The search goes on behind the replacement, so the kept items are not examined a second
        // time.
        from = start + replacement.size();
    }
    return text;
}

// Each line of the text becomes one block in parseDocumentBlocks, so a paragraph must stay on one
// line. The words before the contact placeholders must match kItem and the lead-in in runPattern;
// otherwise a missing detail would leave its label behind.
const char* const kPrivacyTemplate = R"(# Informationen zur Erhebung personenbezogener Daten

Sehr geehrte Patientin, sehr geehrter Patient,

für Ihre physiotherapeutische Behandlung erheben und speichern wir personenbezogene Daten, darunter Angaben zu Ihrer Person, Ihrer Krankenversicherung und Ihrer Gesundheit. Wir brauchen diese Daten, um Sie zu behandeln, die Behandlung zu dokumentieren und sie abzurechnen.

Rechtsgrundlage der Verarbeitung ist der Behandlungsvertrag mit Ihnen in Verbindung mit Art. 6 Abs. 1 b EU-DSGVO sowie, für Gesundheitsdaten, Art. 9 Abs. 2 h EU-DSGVO.

Verantwortlich für die Erhebung und Speicherung der Daten ist {{praxis}}, erreichbar unter der Praxisanschrift {{anschrift}}, E-Mail {{email}} und Telefonnummer {{telefon}}.

Wir geben Ihre Daten nur weiter, wenn ein Gesetz es vorschreibt oder erlaubt, etwa an Ihre Krankenkasse zur Abrechnung, oder wenn Sie eingewilligt haben.

Wir löschen Ihre Daten, sobald sie für die genannten Zwecke nicht mehr gebraucht werden und keine gesetzliche Aufbewahrungspflicht mehr besteht. Behandlungsunterlagen bewahren wir nach den berufsrechtlichen Vorgaben in der Regel zehn Jahre nach Abschluss der Behandlung auf.

Sie haben uns gegenüber folgende Rechte hinsichtlich der bei uns über Sie gespeicherten Daten:

- Recht auf Berichtigung und Löschung
- Recht auf Auskunft
- Recht auf Einschränkung der Verarbeitung
- Recht auf Datenübertragbarkeit

Das Recht auf Löschung gilt nicht, solange wir die Daten zur Erfüllung einer rechtlichen Pflicht aufbewahren müssen (Art. 17 Abs. 3 b EU-DSGVO).

Eine erteilte Einwilligung können Sie jederzeit mit Wirkung für die Zukunft widerrufen, per E-Mail an {{email}} oder schriftlich an die Praxis.

Sie haben außerdem das Recht, sich bei einer Aufsichtsbehörde für den Datenschutz über die Verarbeitung Ihrer Daten zu beschweren.

Ihr Praxisteam {{praxis}})";

// "{{inhaber}}" opens its bullet and is followed by " und ". Without an owner that word goes and
// the line reads "- die Mitarbeiter von ..."; the blank after the dash stays, because the word
// behind is cut instead.
const char* const kConsentTemplate = R"(# Einwilligungserklärung zur Erhebung und Übermittlung von Patientendaten

Ich willige ein, dass meine personenbezogenen Daten in {{praxis}} zum Zweck meiner Behandlung erhoben und verarbeitet werden. Ich hatte Gelegenheit, anhand des beiliegenden Informationsblatts zum Datenschutz zu

- Umfang und Art der erhobenen Daten
- den rechtlichen Grundlagen der Verarbeitung
- meinem Recht auf Widerspruch und dessen Folgen

Rückfragen stellen.

Ich erkläre mich einverstanden, dass

- Behandlungsdaten und Befunde bei anderen Ärzten, Physiotherapeuten und Leistungserbringern angefordert werden dürfen,
- Behandlungsdaten und Befunde an weiterbehandelnde Ärzte, Physiotherapeuten und Leistungserbringer weitergegeben werden dürfen,
- meine Daten an eine von der Praxis beauftragte Rechtsanwaltskanzlei weitergegeben werden dürfen, wenn Forderungen aus der Behandlung durchgesetzt werden müssen.

Ich entbinde

- {{inhaber}} und die Mitarbeiter von {{praxis}} in den drei vorgenannten Situationen ausdrücklich von der berufsrechtlichen Schweigepflicht.

Diese Einwilligung kann ich jederzeit mit Wirkung für die Zukunft widerrufen. Über die Folgen eines Widerrufs wurde ich informiert.)";

} // namespace

QString defaultPracticeDocumentTemplate(const QString& documentType)
{
    // The literals hold umlauts, so they are decoded as UTF-8. Any type other than the privacy one
    // gets the consent text.
    return QString::fromUtf8(documentType == kPrivacyDocumentType ? kPrivacyTemplate : kConsentTemplate);
}

// Empty for what the practice has not filled in; a missing name gives "unsere Praxis".
QList<std::pair<QString, QString>> practiceDocumentValues(const std::optional<Office>& office)
{
    const QString name = office ? trimmed(office->name) : QString();
    // An owner name that is present but blank stays empty; only an absent one falls back to the
    // practice's name. That fallback is the plain name, so it can be empty while "{{praxis}}"
    // reads "unsere Praxis".
    QString owner;
    if (office)
        owner = office->invoiceOwnerName ? office->invoiceOwnerName->trimmed() : name;
    const QString street = office ? joined(office->street, office->houseNumber) : QString();
    const QString zipCity = office ? joined(office->zip, office->city) : QString();
    // A missing part leaves no stray comma, and two equal parts are written once.
    QStringList address;
    for (const QString& part : {street, zipCity}) {
        if (!part.isEmpty() && !address.contains(part))
            address << part;
    }
    return {
        {QStringLiteral("{{praxis}}"), name.isEmpty() ? QStringLiteral("unsere Praxis") : name},
        {QStringLiteral("{{inhaber}}"), owner},
        {QStringLiteral("{{strasse}}"), street},
        {QStringLiteral("{{plz_ort}}"), zipCity},
        {QStringLiteral("{{anschrift}}"), address.join(QStringLiteral(", "))},
        {QStringLiteral("{{telefon}}"), office ? trimmed(office->phoneNumber) : QString()},
        {QStringLiteral("{{email}}"), office ? trimmed(office->email) : QString()},
        {QStringLiteral("{{website}}"), office ? trimmed(office->website) : QString()},
    };
}

// A value the practice has not filled in is empty and left out of the text with the words that name it,
// never printed as a marker.
QString renderPracticeDocumentText(const QString& templateText, const std::optional<Office>& office)
{
    const QList<std::pair<QString, QString>> values = practiceDocumentValues(office);
    // The hash serves the lookup by placeholder; the list is kept beside it because it fixes the
    // order of replacement.
    QHash<QString, QString> byPlaceholder;
    for (const auto& [placeholder, value] : values)
        byPlaceholder.insert(placeholder, value);
    // This has to come before any replacement, since the lists are recognised by their
    // placeholders.
    QString text = withoutMissingDetails(templateText, byPlaceholder);
    for (const auto& [placeholder, value] : values) {
        if (value.isEmpty()) {
            // Standing alone, a missing value takes the blank before it along.
            text.replace(QStringLiteral(" ") + placeholder, QString());
            // Catches a placeholder without a blank before it, such as at the start of a line. It
            // must come second, or the blank would be left behind.
            text.replace(placeholder, QString());
        } else {
            text.replace(placeholder, value);
        }
    }
    return text;
}

// Trimming comes before the markup test, so an indented "- x" is still a bullet, while "- " with
// nothing behind it shrinks to "-" and becomes a paragraph. The marker needs its blank: "#x" is a
// paragraph.
QList<DocumentBlock> parseDocumentBlocks(const QString& text)
{
    QList<DocumentBlock> blocks;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QStringLiteral("# ")))
            blocks.append({DocumentBlockKind::heading, line.mid(1).trimmed()});
        else if (line.startsWith(QStringLiteral("- ")))
            blocks.append({DocumentBlockKind::bullet, line.mid(1).trimmed()});
        else
            blocks.append({DocumentBlockKind::paragraph, line});
    }
    return blocks;
}

QString practiceDocumentVersion(const QString& appendixVersion, const QString& documentType,
                                const QString& documentText)
{
    // The document text is hashed first and the appendix version second, the reverse of the
    // parameter order. Swapping them would change the versions computed for unchanged texts.
    const QString hashed =
        canonicalFingerprintEscape(documentText) + QLatin1Char('|') + canonicalFingerprintEscape(appendixVersion);
    // Padded with zeros to eight digits: a hash of 0xAB gives "000000ab". The type is not hashed,
    // so equal texts of both kinds differ only in the prefix.
    const QString digits = QStringLiteral("%1").arg(fnv1a32Hash(hashed), 8, 16, QLatin1Char('0'));
    return (documentType == kPrivacyDocumentType ? QStringLiteral("ds-") : QStringLiteral("ew-")) + digits;
}

// The type is not checked here or in the functions beside it: a third kind would silently get the
// consent text, prefix and titles until each of them has a branch for it.
QString practiceDocumentTitle(const QString& documentType)
{
    return documentType == kPrivacyDocumentType ? QStringLiteral("Datenschutzerklärung")
                                                : QStringLiteral("Einwilligungserklärung");
}

QString practiceDocumentAppendixTitle(const QString& documentType)
{
    return documentType == kPrivacyDocumentType ? QStringLiteral("Anhang: Datenschutzerklärung der lumrik-App")
                                                : QStringLiteral("Anhang: Nutzungsbedingungen der lumrik-App");
}
