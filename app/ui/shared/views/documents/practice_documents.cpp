/*
 * Selects the text of a practice document and its built-in appendix, and derives the version that
 * belongs to them. A stored row's content takes precedence over the default template; the chosen
 * template is rendered with the office, and the version is made from that rendered text together
 * with the appendix's version. Each step calls the one before it, so the text and the version
 * agree only when callers pass the same type, rows and office to both.
 */
#include "app/ui/shared/views/documents/practice_documents.h"

#include <algorithm>

namespace {

DocumentBlock heading(const char* text)
{
    // The literals contain umlauts and dashes, so they are decoded as UTF-8; read as Latin-1, each
    // "ü" would turn into two wrong characters. Long texts are split over adjacent literals that
    // the compiler joins without a separator, which is why the pieces end in a space.
    return {DocumentBlockKind::heading, QString::fromUtf8(text)};
}

DocumentBlock paragraph(const char* text)
{
    return {DocumentBlockKind::paragraph, QString::fromUtf8(text)};
}

DocumentBlock bullet(const char* text)
{
    return {DocumentBlockKind::bullet, QString::fromUtf8(text)};
}

// The appendix version is a fixed string that is not computed from these blocks. Whoever changes
// the wording here must also change the string in practiceDocumentAppendixVersion, or documents
// with the old and the new wording would carry the same version. The section numbers are part of
// the heading texts, so inserting a section means renumbering those after it by hand.
QList<DocumentBlock> privacyStatement()
{
    return {
        heading("Datenschutzerklärung der lumrik-App"),
        paragraph("Stand: September 2026"),
        heading("1. Verantwortlicher"),
        paragraph("Für die Daten, die eine Praxis mit lumrik über ihre Patientinnen und Patienten verarbeitet, ist die "
                  "Praxis verantwortlich. Die Lumrik Praxis GmbH, Beispielweg 1, 10115 Berlin, verarbeitet diese Daten "
                  "nur im Auftrag und nach Weisung der Praxis."),
        heading("2. Allgemeine Hinweise"),
        paragraph("Diese Erklärung beschreibt, wie die App lumrik mit personenbezogenen Daten umgeht, die beim Ausfüllen "
                  "des Fragebogens und bei der Unterschrift unter Praxisdokumente anfallen."),
        paragraph("Die App wertet Ihre Angaben nicht für eigene Zwecke aus und gibt sie nicht zu Werbezwecken weiter."),
        heading("3. Rechtsgrundlagen der Verarbeitung"),
        paragraph("Die Verarbeitung dient der Durchführung des Behandlungsvertrags (Art. 6 Abs. 1 b DSGVO) und der "
                  "Gesundheitsversorgung (Art. 9 Abs. 2 h DSGVO). Soweit Sie eingewilligt haben, stützt sie sich auf "
                  "Ihre Einwilligung (Art. 6 Abs. 1 a und Art. 9 Abs. 2 a DSGVO)."),
        heading("4. Welche Daten verarbeiten wir?"),
        paragraph("Verarbeitet werden nur die Angaben, die Sie selbst machen oder die die Praxis für Ihre Behandlung "
                  "erfasst:"),
        bullet("Stammdaten wie Name, Anschrift, Geburtsdatum und Kontaktdaten"),
        bullet("Angaben zur Krankenversicherung"),
        bullet("Gesundheitsangaben aus dem Anamnesebogen"),
        bullet("Ihre Unterschrift und das Datum der Unterschrift"),
        heading("5. Zwecke der Datenverarbeitung"),
        paragraph("Die Daten dienen der Terminplanung, der Behandlung und ihrer Dokumentation sowie der Abrechnung mit "
                  "Ihnen oder Ihrem Kostenträger."),
        heading("6. Empfänger und Drittanbieter"),
        paragraph("Die Daten werden in Rechenzentren innerhalb der Europäischen Union gespeichert. Dienstleister erhalten "
                  "nur Zugriff, soweit es für den Betrieb nötig ist, und sind vertraglich zur Vertraulichkeit "
                  "verpflichtet."),
        heading("7. Sicherheit"),
        paragraph("Die Übertragung erfolgt verschlüsselt. Besonders schützenswerte Angaben werden zusätzlich "
                  "verschlüsselt gespeichert, und nur berechtigte Personen der Praxis können sie einsehen."),
        paragraph("Geräte der Praxis sperren sich nach einigen Minuten ohne Eingabe und lassen sich nur mit einer PIN "
                  "wieder öffnen."),
        heading("8. Speicherdauer"),
        paragraph("Die Daten werden gespeichert, solange die Praxis sie für Ihre Behandlung braucht oder gesetzliche "
                  "Aufbewahrungspflichten bestehen, und danach gelöscht."),
        heading("9. Ihre Rechte"),
        paragraph("Sie haben das Recht auf Auskunft, Berichtigung, Löschung, Einschränkung der Verarbeitung, "
                  "Datenübertragbarkeit und Widerspruch. Wenden Sie sich dazu an Ihre Praxis."),
        bullet("Eine Einwilligung können Sie jederzeit mit Wirkung für die Zukunft widerrufen."),
        bullet("Sie können sich bei einer Aufsichtsbehörde für den Datenschutz beschweren."),
        heading("10. Änderungen dieser Datenschutzerklärung"),
        paragraph("Wir passen diese Erklärung an, wenn sich die App oder die Rechtslage ändert. Es gilt die Fassung, die "
                  "beim Unterschreiben angezeigt wird."),
    };
}

// Serves as the appendix of every document type other than privacy, so a change here reaches all
// of them at once. As with the privacy statement, new wording needs a new string in
// practiceDocumentAppendixVersion. The blocks are returned as written and do not pass through
// renderPracticeDocumentText, so nothing from the office is filled in.
QList<DocumentBlock> termsOfUse()
{
    return {
        heading("Nutzungsbedingungen"),
        paragraph("Stand: Juni 2026"),
        heading("1. Geltungsbereich"),
        paragraph("Diese Bedingungen gelten für die Nutzung der App lumrik durch Patientinnen und Patienten, die darin "
                  "Angaben für ihre Praxis machen und Dokumente unterschreiben."),
        heading("2. Leistungsbeschreibung"),
        paragraph("Die App stellt den Fragebogen und die Dokumente der Praxis bereit und übermittelt Ihre Angaben und "
                  "Unterschriften an die Praxis."),
        paragraph("Für Patientinnen und Patienten ist die Nutzung kostenlos."),
        heading("3. Verantwortung der Praxis"),
        paragraph("Inhalt und Richtigkeit der Dokumente und Fragen liegen allein bei der Praxis. Die Praxis entscheidet, "
                  "wie sie Ihre Angaben für die Behandlung verwendet."),
        heading("4. Abrechnung – Haftungsausschluss"),
        paragraph("Die Abrechnung der Behandlung erfolgt ausschließlich zwischen Ihnen, der Praxis und Ihrem "
                  "Kostenträger. Für Inhalt und Höhe von Rechnungen übernimmt der Anbieter der App keine Haftung."),
        heading("5. Allgemeine Haftungsbeschränkung"),
        paragraph("Der Anbieter haftet unbeschränkt für Vorsatz und grobe Fahrlässigkeit sowie für Schäden an Leben, "
                  "Körper und Gesundheit. Im Übrigen haftet er nur für die Verletzung wesentlicher Pflichten und "
                  "begrenzt auf den vorhersehbaren Schaden."),
        heading("6. Verfügbarkeit"),
        paragraph("Der Anbieter bemüht sich um einen störungsfreien Betrieb, kann aber eine ununterbrochene "
                  "Verfügbarkeit nicht zusichern. Wartungsarbeiten werden nach Möglichkeit angekündigt."),
        heading("7. Pflichten der Nutzer"),
        paragraph("Bitte machen Sie wahrheitsgemäße Angaben und unterschreiben Sie nur Dokumente, deren Inhalt Sie "
                  "gelesen haben. Zugangsdaten und Links dürfen nicht an Dritte weitergegeben werden."),
        paragraph("Eingriffe in die Technik der App und Versuche, auf fremde Daten zuzugreifen, sind untersagt."),
        heading("8. Änderungen der Nutzungsbedingungen"),
        paragraph("Der Anbieter kann diese Bedingungen anpassen. Es gilt die Fassung, die beim Unterschreiben angezeigt "
                  "wird."),
        heading("9. Schlussbestimmungen"),
        paragraph("Es gilt deutsches Recht. Sollte eine Bestimmung unwirksam sein, bleiben die übrigen Bestimmungen "
                  "wirksam."),
    };
}

} // namespace

QList<OfficeDocument> practiceDocumentRows(const QString& documentType, const QList<OfficeDocument>& rows)
{
    QList<OfficeDocument> matching;
    for (const OfficeDocument& row : rows) {
        // Deleted rows are dropped here, so the functions below need no check of their own; a type
        // whose rows are all deleted behaves like one without rows.
        if (row.type == documentType && !row.deleted)
            matching.append(row);
    }
    // Lowest id first, and a row without an id counts as 0: ids 7, none, 3 come out as none, 3, 7.
    // The stable sort keeps rows with equal keys in their given order, which matters because the
    // template is taken from the first row and must not vary between calls with the same input.
    std::stable_sort(matching.begin(), matching.end(), [](const OfficeDocument& a, const OfficeDocument& b) {
        return a.id.value_or(0) < b.id.value_or(0);
    });
    return matching;
}

QString practiceDocumentTemplateFor(const QString& documentType, const QList<OfficeDocument>& rows)
{
    const QList<OfficeDocument> matching = practiceDocumentRows(documentType, rows);
    // Only the first matching row is considered. The checks run in this order because first()
    // needs a non-empty list and the content must exist before it is read. Content of nothing but
    // whitespace counts as none and leads to the default template; other content is returned
    // untrimmed.
    if (!matching.isEmpty() && matching.first().content && !matching.first().content->trimmed().isEmpty())
        return *matching.first().content;
    return defaultPracticeDocumentTemplate(documentType);
}

QString resolvedPracticeDocumentText(const QString& documentType, const QList<OfficeDocument>& rows,
                                     const std::optional<Office>& office)
{
    // The office is handed on even when it is empty, so the renderer deals with a missing one and
    // callers need no separate path.
    return renderPracticeDocumentText(practiceDocumentTemplateFor(documentType, rows), office);
}

QString practiceDocumentAppendixVersion(const QString& documentType)
{
    // This test must stay the same as the one in practiceDocumentAppendixBlocks. If a type were
    // given its own appendix in one place only, the version would stand for a different text than
    // the one shown.
    return documentType == kPrivacyDocumentType ? QStringLiteral("2026-09-03") : QStringLiteral("2026-06-23");
}

QString practiceDocumentVersionFor(const QString& documentType, const QList<OfficeDocument>& rows,
                                   const std::optional<Office>& office)
{
    // Uses the rendered text, not the template, so an office change that alters the wording also
    // changes what the version is made from, even when the stored row is untouched. The appendix
    // enters only through its version string.
    return practiceDocumentVersion(practiceDocumentAppendixVersion(documentType), documentType,
                                   resolvedPracticeDocumentText(documentType, rows, office));
}

QList<DocumentBlock> practiceDocumentAppendixBlocks(const QString& documentType)
{
    // Any type other than privacy, including an unknown one, gets the terms of use, so the list is
    // never empty and a document given these blocks has an appendix.
    return documentType == kPrivacyDocumentType ? privacyStatement() : termsOfUse();
}
