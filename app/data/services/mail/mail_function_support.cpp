/*
 * Helpers shared by the functions that send mail: they load rows, decide whether a patient can be
 * written to, build the sent_email row and the transport message, and record the result. A row
 * exists before its delivery ends, since recordOutcome needs its id to set it to sent or failed;
 * failStaleMails closes rows left in between. insertRow and updateRow encrypt on the way in, while
 * rowById returns rows as the store gives them, so office and therapist rows are decrypted before
 * their names are read. Lookups answer with an empty optional for absent or deleted rows.
 */
#include "app/data/services/mail/mail_function_support.h"

#include <QDateTime>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/storage_crypto.h"
#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/communication/sent_email_status.h"
#include "backend/table_store.h"
#include "platform/mail/mail_address.h"

using namespace Qt::StringLiterals;

namespace mailfn {

// Anything but a string, a null or a number included, gives empty text, so callers cannot tell a
// missing field from a blank one.
QString text(const Row& row, const char* key)
{
    const Row value = row.is_object() ? row.value(key, Row()) : Row();
    return value.is_string() ? rowString(value).trimmed() : QString();
}

std::optional<Row> rowById(FunctionContext& context, const QString& table, qint64 id)
{
    TableRequest find;
    find.table = table;
    find.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(id)});
    const TableResult found = context.run(find);
    // A deleted row counts as absent; a row without a "deleted" field counts as live.
    if (found.rows.empty() || found.rows.front().value("deleted", Row(false)) == Row(true))
        return std::nullopt;
    return found.rows.front();
}

Row insertRow(FunctionContext& context, const QString& table, Row row)
{
    TableRequest write;
    write.method = TableMethod::Insert;
    write.table = table;
    write.body = encryptEntityJson(table, std::move(row));
    // The written row is asked back because the return below reads it, which is how a caller can
    // learn the new id. It is not decrypted here.
    write.returning = Returning::List;
    return context.run(write).rows.at(0);
}

// Sends only the fields in changes, so the others keep their values. It does not report whether a
// row with this id was found.
void updateRow(FunctionContext& context, const QString& table, qint64 id, Row changes)
{
    TableRequest write;
    write.method = TableMethod::Update;
    write.table = table;
    write.body = encryptFieldUpdate(table, std::move(changes));
    write.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(id)});
    context.run(write);
}

void failStaleMails(FunctionContext& context, const char* status)
{
    TableRequest find;
    find.table = u"sent_email"_s;
    // Bodies are left out, as the id and the two times are enough to judge a row's age.
    find.columns = u"id,created_at,updated_at"_s;
    find.filters.push_back(Filter{u"status"_s, FilterOp::Eq, Row(status)});
    // The clock and the allowed age are in microseconds, QDateTime counts milliseconds, hence the
    // division by 1000.
    const QDateTime limit = QDateTime::fromMSecsSinceEpoch((context.nowMicros() - kStaleQueuedMicros) / 1000, Qt::UTC);
    for (const Row& row : context.run(find).rows) {
        // The last change counts before the creation, so an old row that was queued again recently
        // is not closed.
        const QString stamp = text(row, "updated_at").isEmpty() ? text(row, "created_at") : text(row, "updated_at");
        const QDateTime since = QDateTime::fromString(stamp, Qt::ISODateWithMs);
        // A row with an unreadable time is left alone, and so is one exactly at the limit.
        if (!since.isValid() || since >= limit)
            continue;
        updateRow(context, u"sent_email"_s, row.value("id", Row()).get<qint64>(),
                  Row{{"status", "failed"}, {"error_message", kInterrupted.toStdString()}});
    }
}

std::optional<Row> liveTemplate(FunctionContext& context, qint64 officeId, const QString& identifier)
{
    TableRequest find;
    find.table = u"email_templates"_s;
    find.filters.push_back(Filter{u"office_id"_s, FilterOp::Eq, Row(officeId)});
    find.filters.push_back(Filter{u"identifier"_s, FilterOp::Eq, rowValue(identifier)});
    // Goes through all matches, so a deleted template does not hide a live one with the same
    // identifier.
    for (const Row& row : context.run(find).rows) {
        if (row.value("deleted", Row(false)) != Row(true))
            return row;
    }
    return std::nullopt;
}

// Expects an office row that is already decrypted. A blank salutation policy stays unset instead
// of becoming an empty string.
MailPractice practiceOf(const Row& office)
{
    MailPractice practice;
    practice.name = text(office, "name");
    const QString policy = text(office, "patient_salutation");
    if (!policy.isEmpty())
        practice.salutationPolicy = policy;
    practice.footerHtml = text(office, "email_footer_html");
    practice.phone = text(office, "phone_number");
    return practice;
}

std::optional<MailOffice> mailOffice(FunctionContext& context, qint64 officeId)
{
    const std::optional<Row> office = rowById(context, u"office"_s, officeId);
    if (!office)
        return std::nullopt;
    // The row is kept as stored and only the practice is built from the decrypted copy, so read
    // names and footer from the practice.
    return MailOffice{*office, practiceOf(decryptEntityJson(u"office"_s, *office)), officeId};
}

// The map holds optionals, so an office that was not found can be kept like any other. The result
// is a reference, so the map must outlive its use.
const std::optional<MailOffice>& mailOffice(FunctionContext& context, qint64 officeId,
                                            std::map<qint64, std::optional<MailOffice>>& cache)
{
    return cachedValue(cache, officeId, [&] { return mailOffice(context, officeId); });
}

bool messagingEnabled(const Row& office)
{
    // Only an explicit false switches sending off; an office without the setting counts as
    // enabled.
    return office.value("messaging_enabled", Row(true)) != Row(false);
}

bool isDemoAddress(const QString& address)
{
    // The "@" makes the whole domain match, not just its ending. Only the address is lowered, so
    // the constant has to be in lower case.
    return address.toLower().endsWith(u"@"_s + QString::fromLatin1(kDemoRecipientDomain));
}

bool hasPostalAddress(const Patient& patient)
{
    const auto filled = [](const std::optional<QString>& value) { return value && !value->trimmed().isEmpty(); };
    return filled(patient.street) && filled(patient.zip) && filled(patient.city);
}

// The order decides the reason: an office with sending switched off comes before any look at the
// address, and a demo address is named as such before the general address check.
Recipient recipientOf(const Row& office, const Patient& patient)
{
    if (!messagingEnabled(office))
        return Recipient::suppressed;
    const QString address = patient.email.value_or(QString()).trimmed();
    if (isDemoAddress(address))
        return Recipient::demo;
    if (!isDeliverableMailAddress(address))
        return Recipient::missing;
    return Recipient::deliverable;
}

// Call this only for a recipient that is not deliverable, since every value not tested here ends
// as "skipped" with "no_email". It changes the row in memory, which the caller still has to save,
// and returns the code for the answer. A missing address sets no error_message.
QString markNotSent(Row& row, Recipient recipient)
{
    if (recipient == Recipient::suppressed) {
        row["status"] = "suppressed";
        row["error_message"] = kMessagingOff.toStdString();
        return u"messaging_disabled"_s;
    }
    row["status"] = "skipped";
    if (recipient == Recipient::demo) {
        row["error_message"] = "demo_invalid_email";
        return u"demo_invalid_email"_s;
    }
    return u"no_email"_s;
}

// Builds the row in plain text; insertRow does the encryption. The address is trimmed just as in
// recipientOf and messageFor, so the row shows the one that was checked and used. A patient
// without an id gives a null patient_id.
Row sentEmailRow(qint64 officeId, const Patient& patient, const QString& identifier, const ComposedMail& mail,
                 const QString& status, Row metadata)
{
    return Row{{"office_id", officeId},
               {"patient_id", patient.id ? Row(*patient.id) : Row()},
               {"template_identifier", identifier.toStdString()},
               {"template_title", mail.templateTitle.toStdString()},
               {"recipient_email", patient.email.value_or(QString()).trimmed().toStdString()},
               {"subject", mail.subject.toStdString()},
               {"body", mail.html.toStdString()},
               {"status", status.toStdString()},
               {"provider", "smtp"},
               {"metadata", std::move(metadata)},
               {"deleted", false}};
}

// The row of a delivered (or failed) message, after the transport answered.
void recordOutcome(FunctionContext& context, qint64 rowId, const MailOutcome& outcome, const QString& sender)
{
    // sent_at is the moment the outcome is recorded, by the context's clock, not a time from the
    // transport.
    if (outcome.sent) {
        updateRow(context, u"sent_email"_s, rowId,
                  Row{{"status", "sent"},
                      {"sent_at", instantText(context.nowMicros()).toStdString()},
                      {"provider", "smtp"},
                      {"provider_message_id", outcome.messageId.toStdString()},
                      {"sender_email", sender.toStdString()}});
    } else {
        updateRow(context, u"sent_email"_s, rowId,
                  Row{{"status", "failed"}, {"error_message", outcome.error.toStdString()}});
    }
}

bool signedIn(FunctionContext& context)
{
    return context.caller().isSignedIn();
}

// An id that is no integer, an absent row and a deleted one all give none, so callers cannot tell
// them apart.
std::optional<Patient> patientById(FunctionContext& context, const Row& id)
{
    const std::optional<qint64> patientId = integerParam(id);
    if (!patientId)
        return std::nullopt;
    const std::optional<Row> row = rowById(context, u"patient"_s, *patientId);
    if (!row)
        return std::nullopt;
    return Patient::fromJson(*row);
}

QString therapistName(FunctionContext& context, const std::optional<qint64>& therapistId,
                      std::map<qint64, QString>& cache)
{
    if (!therapistId)
        return {};
    // A therapist who is not found gives an empty name, for which appointmentLine leaves out the
    // brackets.
    return cachedValue(cache, *therapistId, [&] {
        const std::optional<Row> row = rowById(context, u"therapist"_s, *therapistId);
        if (!row)
            return QString();
        const Row plain = decryptEntityJson(u"therapist"_s, *row);
        // The outer trim removes the joining space when one of the two names is blank.
        return (text(plain, "first_name") + u' ' + text(plain, "last_name")).trimmed();
    });
}

// Keeps the order of the ids and leaves out appointments that are absent, deleted or without a
// readable start. If none remains the text is empty, and fillValues then drops a line that holds
// only its token.
QString appointmentLines(FunctionContext& context, const QList<qint64>& appointmentIds)
{
    std::map<qint64, QString> therapists;
    QStringList lines;
    for (const qint64 id : appointmentIds) {
        const std::optional<Row> appointment = rowById(context, u"appointment"_s, id);
        if (!appointment)
            continue;
        // appointmentLine prints the time as it gets it, so the change to local time has to happen
        // here.
        const QDateTime start = QDateTime::fromString(text(*appointment, "start"), Qt::ISODateWithMs).toLocalTime();
        if (!start.isValid())
            continue;
        lines << MailComposer::appointmentLine(
            start, therapistName(context, integerParam(appointment->value("therapist_id", Row())), therapists));
    }
    return lines.join(u'\n');
}

// The PDF of the request: Base64 that decodes to a PDF of at most 10 MB.
std::optional<QByteArray> requestPdf(const Row& body)
{
    const QString encoded = text(body, "pdf_base64");
    // With Qt's default options, characters outside the Base64 alphabet are skipped, so the
    // "%PDF-" prefix below is what turns away other content. The size limit applies to the decoded
    // bytes, not to the longer Base64 text.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1());
    if (encoded.isEmpty() || !decoded || !decoded.decoded.startsWith("%PDF-") || decoded.decoded.size() > kMaxPdfBytes)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<SentEmail> sentEmailById(FunctionContext& context, const Row& idValue)
{
    const std::optional<qint64> id = integerParam(idValue);
    if (!id)
        return std::nullopt;
    const std::optional<Row> row = rowById(context, u"sent_email"_s, *id);
    if (!row)
        return std::nullopt;
    return SentEmail::fromJson(*row);
}

namespace {

MailMessage addressedTo(const Patient& patient, const QString& address, const QString& subject, const QString& html)
{
    MailMessage message;
    message.to = (patient.firstName + u' ' + patient.lastName).trimmed() + u" <"_s + address + u'>';
    message.subject = subject;
    message.htmlBody = html;
    return message;
}

} // namespace

// For HTML that comes without a plain part, to an address the caller chooses, which need not be
// the patient's own.
MailMessage messageFor(const Patient& patient, const QString& address, const QString& subject, const QString& html)
{
    MailMessage message = addressedTo(patient, address, subject, html);
    message.textBody = EmailEditorUtils::htmlToText(html);
    return message;
}

// Takes over the plain part that finish already made instead of converting the HTML again.
MailMessage messageFor(const Patient& patient, const ComposedMail& mail)
{
    MailMessage message = addressedTo(patient, patient.email.value_or(QString()).trimmed(), mail.subject, mail.html);
    message.textBody = mail.text;
    return message;
}

// refusal in the failure texts looks for this code and shows "message" in its place, so both
// fields belong together.
FunctionResponse deliveryFailed(const QString& error)
{
    return FunctionResponse{502, Row{{"ok", false}, {"error", "delivery_failed"}, {"message", error.toStdString()}}};
}

// Answers after one re-delivered row: "ok" when sent, else 502 with the transport's text.
MailFunction::Finish singleRowFinish(const QString& sender)
{
    // The sender is captured by value because the function runs after this call has returned.
    return [sender](FunctionContext& context, const Row&, const MailDelivery& delivery) {
        // With no outcome in the delivery, value(0) gives a default one instead of failing.
        const MailOutcome outcome = delivery.outcomes.value(0);
        // delivery.state must carry the number "row_id". The outcome is recorded before the answer
        // is chosen, so a failure reaches the row too.
        recordOutcome(context, delivery.state["row_id"].get<qint64>(), outcome, sender);
        if (!outcome.sent)
            return deliveryFailed(outcome.error);
        return FunctionResponse{200, Row{{"ok", true}, {"sent", 1}}};
    };
}

namespace {

const QString kAttachmentBucket = u"documents"_s;

// A file name fit for a storage path: letters, digits, dot, dash and underscore; anything else "_".
QString storedFileName(const QString& name, qsizetype index)
{
    // A slash becomes "_" too, so a name cannot add a folder to the path. "Befund März.pdf" at
    // index 0 ends as "1-Befund_M_rz.pdf".
    QString safe;
    for (const QChar c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                           || c == u'.' || c == u'-' || c == u'_';
        safe += plain ? c : u'_';
    }
    while (safe.startsWith(u'.'))
        safe.remove(0, 1);
    // The number in front keeps two attachments of the same name apart. "anhang" stands in for a
    // name that was empty or held only dots.
    return QString::number(index + 1) + u'-' + (safe.isEmpty() ? u"anhang"_s : safe.left(120));
}

} // namespace

// Uploads the files, then lists them in the row's metadata. The whole metadata field is written
// again, so the caller has to pass everything it should still contain.
void storeAttachments(FunctionContext& context, qint64 officeId, qint64 rowId, Row metadata,
                      const QList<MailAttachment>& attachments)
{
    if (attachments.isEmpty())
        return;
    Row listed = Row::array();
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        const MailAttachment& attachment = attachments[i];
        // The file name goes in last and has had any "%" replaced, so chained arg calls cannot
        // mistake part of it for a place marker.
        const QString path = u"%1/mail/%2/%3"_s.arg(officeId).arg(rowId).arg(storedFileName(attachment.fileName, i));
        context.upload(kAttachmentBucket, path, bytesForUpload(kAttachmentBucket, path, attachment.data));
        listed.push_back(Row{{"path", path.toStdString()},
                             {"file_name", attachment.fileName.toStdString()},
                             {"content_type", attachment.contentType.toStdString()}});
    }
    // Reached only after every upload went through; if one throws, the row's metadata stays
    // unchanged.
    metadata["attachments"] = std::move(listed);
    updateRow(context, u"sent_email"_s, rowId, Row{{"metadata", std::move(metadata)}});
}

// An empty list means that the mail has no attachments; none means that a listed file could not be
// had. A single missing file gives none for the whole mail, so callers never get part of the list.
std::optional<QList<MailAttachment>> storedAttachments(FunctionContext& context, const Row& metadata)
{
    QList<MailAttachment> attachments;
    const Row listed = metadata.is_object() ? metadata.value("attachments", Row::array()) : Row::array();
    if (!listed.is_array())
        return attachments;
    for (const Row& entry : listed) {
        const QString path = text(entry, "path");
        if (path.isEmpty())
            return std::nullopt;
        // A download or decoding error becomes none here, so it does not reach the caller as an
        // exception.
        try {
            attachments.append(MailAttachment{text(entry, "file_name"), text(entry, "content_type"),
                                              bytesFromStorage(context.download(kAttachmentBucket, path))});
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return attachments;
}

} // namespace mailfn
