/*
 * Turns a template or a caller's text into a finished patient mail: subject, HTML body with
 * footer, and a plain text part. Shared values go in first and leave a list of parts, where even
 * indexes hold written text and odd ones inserted values; the patient's placeholders are then
 * filled in the even parts. Template mails and free texts both end in finish, which adds the
 * footer and derives the plain part. For many recipients, prepareText runs once and its MailText
 * goes to composeText for each patient.
 */
#include "app/data/services/mail/mail_composer.h"

#include <QDateTime>
#include <QRegularExpression>

#include "app/data/entities/email_template_defaults.h"
#include "app/data/entities/patient.h"
#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/communication/patient_placeholders.h"
#include "app/data/services/patients/salutation.h"

using namespace Qt::StringLiterals;

namespace {

// Drops lines holding only a token whose value is empty, then fills the tokens in one pass. The parts
// alternate between written text and a value put in, beginning and ending with written text.
QStringList fillValues(const QString& text, const std::map<QString, QString>& values, bool html)
{
    QStringList kept;
    for (const QString& line : text.split(u'\n')) {
        // Trimmed, so an indented token still counts as standing alone. A line with other words
        // beside the token is kept even when the value is empty.
        const QString bare = line.trimmed();
        const auto found = values.find(bare);
        if (found != values.end() && found->second.trimmed().isEmpty())
            continue;
        kept << line;
    }
    const QString joined = kept.join(u'\n');
    PlaceholderValues table;
    // Escaping comes before the line breaks are replaced; the other way round the inserted br tags
    // would be escaped themselves.
    for (const auto& [token, value] : values)
        table.push_back({token, html ? EmailEditorUtils::escapeHtml(value).replace(u"\n"_s, u"<br>"_s) : value});
    if (!tokensFillableInOnePass(table)) {
        // A caller's token of another form: replaced one after the other, as one written text.
        QString filled = joined;
        // The map's key order decides the order here, so a value that holds a later token gets
        // that one filled as well.
        for (const auto& [token, value] : table)
            filled.replace(token, value);
        return {filled};
    }
    return cutAtTokens(joined, table);
}

// The written parts with the patient's placeholders filled, the shared values as they are.
QString withPatientValues(const QStringList& parts, const PlaceholderValues& patientValues)
{
    qsizetype size = 0;
    for (const QString& part : parts)
        size += part.size();
    QString filled;
    // A quarter more than the parts need leaves room for placeholders that grow when filled; it
    // only saves reallocations.
    filled.reserve(size + size / 4);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i % 2 == 0)
            appendWithTokensFilled(filled, parts[i], patientValues);
        else
            filled += parts[i];
    }
    return filled;
}

// The body's format is judged before its values are filled in.
MailText prepared(const QString& body, const std::map<QString, QString>& values)
{
    MailText text;
    text.html = EmailEditorUtils::inferFormat(body) == EmailBodyFormat::html;
    text.bodyParts = fillValues(body, values, text.html);
    text.body = text.bodyParts.join(QString());
    // Worked out once with the shared values in place, so that finish need not examine the body
    // again for each patient.
    text.escapeValues = text.html && EmailEditorUtils::looksLikeHtml(text.body);
    return text;
}

ComposedMail finish(const QString& subject, const MailText& text, const Patient& patient, const MailPractice& practice)
{
    // A MailText without bodyParts is taken as one written part, its body, and the escape flag is
    // then worked out here.
    const bool escape = text.bodyParts.isEmpty() ? text.html && EmailEditorUtils::looksLikeHtml(text.body) : text.escapeValues;
    QString content = withPatientValues(text.bodyParts.isEmpty() ? QStringList{text.body} : text.bodyParts,
                                        patientPlaceholderValues(patient, practice.name, escape));
    // A text body becomes HTML only after filling, so the patient's values are converted together
    // with the text around them; escape is false in this case.
    if (!text.html)
        content = EmailEditorUtils::textToHtmlSource(content);
    ComposedMail mail;
    mail.subject = subject;
    const QString footer = MailComposer::footerFor(practice, patient);
    mail.html = MailComposer::withFooter(content, footer);
    mail.contentHtml = content;
    mail.footerHtml = footer;
    // Taken from the HTML with the footer, so the plain part carries the footer too.
    mail.text = EmailEditorUtils::htmlToText(mail.html);
    return mail;
}

} // namespace

// A practice without its own footer signs with the default one in the patient's form of address.
QString MailComposer::footerFor(const MailPractice& practice, const Patient& patient)
{
    if (!practice.footerHtml.trimmed().isEmpty())
        return practice.footerHtml;
    return EmailEditorUtils::defaultFooterHtml(resolveSalutation(practice.salutationPolicy, patient.salutation)
                                               == Salutation::formal);
}

QString MailComposer::withFooter(const QString& contentHtml, const QString& footerHtml)
{
    // A blank footer adds no empty box below the content.
    if (footerHtml.trimmed().isEmpty())
        return contentHtml;
    return contentHtml + u"<div style=\"margin-top: 16px;\">"_s + footerHtml + u"</div>"_s;
}

// Starts from the built-in text for the identifier and lets the practice's row override title and
// body separately. With neither, the title is the identifier and the body is empty.
ComposedMail MailComposer::compose(const QString& identifier, const std::optional<Row>& templateRow,
                                   const Patient& patient, const MailPractice& practice,
                                   const std::map<QString, QString>& values, const QString& subjectTitle)
{
    std::optional<EmailTemplateDefinition> builtIn;
    for (const EmailTemplateDefinition& definition : EmailTemplateDefaults::definitions()) {
        if (definition.identifier == identifier)
            builtIn = definition;
    }
    const Salutation form = resolveSalutation(practice.salutationPolicy, patient.salutation);
    QString title = builtIn ? builtIn->title : identifier;
    QString body = builtIn ? (form == Salutation::formal ? builtIn->formalBody : builtIn->informalBody) : QString();
    if (templateRow && templateRow->is_object()) {
        // The comparison with the built-in text below is exact: one changed character makes this
        // the practice's own text, used for formal and informal patients alike.
        const QString rowBody = rowString(templateRow->value("body", Row("")));
        const QString rowTitle = rowString(templateRow->value("title", Row("")));
        if (!rowTitle.trimmed().isEmpty())
            title = rowTitle.trimmed();
        // An untouched built-in du text follows the patient's form of address.
        if (!rowBody.trimmed().isEmpty() && !(builtIn && rowBody == builtIn->informalBody))
            body = rowBody;
    }
    // A subjectTitle changes only the subject line; templateTitle still records the template's own
    // title. No tokens are filled in this subject.
    const QString shownTitle = subjectTitle.isEmpty() ? title : subjectTitle;
    ComposedMail mail = finish(shownTitle + u" – "_s + practice.name, prepared(body, values), patient, practice);
    mail.templateTitle = title;
    return mail;
}

ComposedMail MailComposer::composeText(const QString& subject, const QString& body, const Patient& patient,
                                       const MailPractice& practice, const std::map<QString, QString>& values)
{
    return composeText(prepareText(subject, body, values), patient, practice);
}

MailText MailComposer::prepareText(const QString& subject, const QString& body,
                                   const std::map<QString, QString>& values)
{
    MailText text = prepared(body, values);
    text.title = subject;
    // The subject is plain text, so its values go in unescaped even when the body is HTML.
    text.subjectParts = fillValues(subject, values, false);
    text.subject = text.subjectParts.join(QString());
    return text;
}

ComposedMail MailComposer::composeText(const MailText& text, const Patient& patient, const MailPractice& practice)
{
    const QString subject = withPatientValues(text.subjectParts.isEmpty() ? QStringList{text.subject} : text.subjectParts,
                                              patientPlaceholderValues(patient, practice.name, false));
    ComposedMail mail = finish(subject, text, patient, practice);
    mail.templateTitle = text.title;
    return mail;
}

// Works on the magnitude and puts the sign back at the end: -123456 gives "1234" and 56, then
// "-1.234,56 €". Cents are padded to two digits, so 5 gives "0,05 €".
QString MailComposer::euro(qint64 cents)
{
    const qint64 magnitude = cents < 0 ? -cents : cents;
    QString whole = QString::number(magnitude / 100);
    // Goes from right to left so that the positions still to come stay valid: "1234567" gets a dot
    // at 4, then at 1. Stopping above 0 keeps "123" free of a leading dot.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u'.');
    return (cents < 0 ? u"-"_s : QString()) + whole + u',' + u"%1"_s.arg(magnitude % 100, 2, 10, QChar(u'0'))
           + u" €"_s;
}

QString MailComposer::appointmentLine(const QDateTime& start, const QString& therapistName)
{
    static const char16_t* const days[] = {u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa", u"So"};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the minus one. It is 0 for an
    // invalid date, so callers must pass a valid start.
    QString line = u"- %1: %2, %3 Uhr"_s.arg(QString::fromUtf16(days[start.date().dayOfWeek() - 1]),
                                            start.toString(u"dd.MM.yyyy"_s), start.toString(u"H:mm"_s));
    if (!therapistName.trimmed().isEmpty())
        line += u" (%1)"_s.arg(therapistName.trimmed());
    return line;
}
