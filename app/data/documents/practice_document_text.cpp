#include "app/data/documents/practice_document_text.h"

#include <QSet>
#include <QStringList>

#include "platform/values/fingerprint.h"

namespace {

const QString kMissing = QStringLiteral("(nicht hinterlegt)");

QString trimmed(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

QString orMissing(const QString& text)
{
    return text.isEmpty() ? kMissing : text;
}

// The non-empty trimmed parts joined with one blank, or the missing marker.
QString joinedOrMissing(const std::optional<QString>& first, const std::optional<QString>& second)
{
    QStringList parts;
    for (const QString& part : {trimmed(first), trimmed(second)}) {
        if (!part.isEmpty())
            parts << part;
    }
    return orMissing(parts.join(QLatin1Char(' ')));
}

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
    return QString::fromUtf8(documentType == kPrivacyDocumentType ? kPrivacyTemplate : kConsentTemplate);
}

QList<std::pair<QString, QString>> practiceDocumentValues(const std::optional<Office>& office)
{
    const QString name = office ? trimmed(office->name) : QString();
    QString owner;
    if (office)
        owner = office->invoiceOwnerName ? office->invoiceOwnerName->trimmed() : name;
    const QString street = office ? joinedOrMissing(office->street, office->houseNumber) : kMissing;
    const QString zipCity = office ? joinedOrMissing(office->zip, office->city) : kMissing;
    QStringList address;
    for (const QString& part : {street, zipCity}) {
        if (part != kMissing && !address.contains(part))
            address << part;
    }
    return {
        {QStringLiteral("{{praxis}}"), name.isEmpty() ? QStringLiteral("unsere Praxis") : name},
        {QStringLiteral("{{inhaber}}"), orMissing(owner)},
        {QStringLiteral("{{strasse}}"), street},
        {QStringLiteral("{{plz_ort}}"), zipCity},
        {QStringLiteral("{{anschrift}}"), orMissing(address.join(QStringLiteral(", ")))},
        {QStringLiteral("{{telefon}}"), orMissing(office ? trimmed(office->phoneNumber) : QString())},
        {QStringLiteral("{{email}}"), orMissing(office ? trimmed(office->email) : QString())},
        {QStringLiteral("{{website}}"), orMissing(office ? trimmed(office->website) : QString())},
    };
}

QString renderPracticeDocumentText(const QString& templateText, const std::optional<Office>& office)
{
    QString text = templateText;
    for (const auto& [placeholder, value] : practiceDocumentValues(office))
        text.replace(placeholder, value);
    return text;
}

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
    const QString hashed =
        canonicalFingerprintEscape(documentText) + QLatin1Char('|') + canonicalFingerprintEscape(appendixVersion);
    const QString digits = QStringLiteral("%1").arg(fnv1a32Hash(hashed), 8, 16, QLatin1Char('0'));
    return (documentType == kPrivacyDocumentType ? QStringLiteral("ds-") : QStringLiteral("ew-")) + digits;
}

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
