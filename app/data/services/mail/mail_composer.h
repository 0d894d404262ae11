#pragma once

#include <map>
#include <optional>

#include <QString>
#include <QStringList>

#include "platform/values/row.h"

struct Patient;

// A patient mail ready to send: subject, HTML body (content plus the practice's footer) and its plain part.
struct ComposedMail {
    QString subject;
    QString html;
    QString text;
    QString templateTitle;
    QString contentHtml; // the body without the footer
    QString footerHtml;  // the footer appended to it
};

// What a practice mail is built from besides the patient.
struct MailPractice {
    QString name;
    std::optional<QString> salutationPolicy; // office "patient_salutation"
    QString footerHtml;                      // office "email_footer_html"
    QString phone;
};

// A text the caller wrote with the values every recipient shares filled in, ready for each patient.
struct MailText {
    QString title;   // the subject as written
    QString subject; // with the shared values
    QString body;    // with the shared values
    bool html = false;
    // Subject and body cut where the shared values went in: written text, value, written text, ... Only the
    // written parts get the patient's placeholders, so a shared value holding a token stays as it is.
    QStringList subjectParts;
    QStringList bodyParts;
    bool escapeValues = false; // the patient's values escaped into an HTML body
};

// Builds patient mails from the practice's template or the built-in text. The practice's live template
// row counts unless it still holds the built-in du text, which then gives way to the built-in text in the
// patient's form of address. Tokens of `values` ("{{terminliste}}" -> its text) are filled first, then the
// patient's placeholders; a line that holds nothing but a token that came out empty is dropped. HTML
// templates get every value escaped; text templates are turned into HTML after filling.
class MailComposer {
public:
    static ComposedMail compose(const QString& identifier, const std::optional<Row>& templateRow,
                                const Patient& patient, const MailPractice& practice,
                                const std::map<QString, QString>& values, const QString& subjectTitle = {});
    // The body of a text the caller wrote (held mails, selection mails), filled and wrapped like a template.
    static ComposedMail composeText(const QString& subject, const QString& body, const Patient& patient,
                                    const MailPractice& practice, const std::map<QString, QString>& values);
    // The same for many patients: the shared values are filled in once.
    static MailText prepareText(const QString& subject, const QString& body, const std::map<QString, QString>& values);
    static ComposedMail composeText(const MailText& text, const Patient& patient, const MailPractice& practice);
    // "86,00 €".
    static QString euro(qint64 cents);
    // "- Mo: 24.03.2026, 14:30 Uhr (Anna Berg)" for a local start and a therapist's name (none: no bracket).
    static QString appointmentLine(const QDateTime& start, const QString& therapistName);
    // The practice's footer, else the default one in the patient's form of address.
    static QString footerFor(const MailPractice& practice, const Patient& patient);
    // HTML content plus the footer box.
    static QString withFooter(const QString& contentHtml, const QString& footerHtml);
};
