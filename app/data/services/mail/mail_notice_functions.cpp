// Single notices to one patient: the scan of a prescription, and the remainder left after a partial payment.

#include <algorithm>

#include "app/data/crypto/storage_crypto.h"
#include "app/data/services/mail/mail_function_support.h"
#include "app/data/services/mail/mail_functions.h"
#include "app/data/services/patients/salutation.h"

using namespace Qt::StringLiterals;

namespace mailfn {

namespace {

// Names both the practice's own template and the stored mail; the title below serves the built-in
// text when there is no such template.
const QString kScanIdentifier = u"prescription_scan"_s;
const QString kScanTitle = u"Rezept-Scan"_s;

// The built-in text, used when the practice has none of its own. Every form other than formal gets
// the informal wording. The placeholders are left for `MailComposer` to fill.
QString scanText(Salutation form)
{
    if (form == Salutation::formal) {
        return u"{{anrede_formell}},\n\nanbei finden Sie den Scan Ihres Rezepts für Ihre Unterlagen.\n\n"
               "Viele Grüße\n{{praxis_name}}"_s;
    }
    return u"{{anrede_lieb}} {{patient_vorname}},\n\nanbei findest du den Scan deines Rezepts für deine Unterlagen.\n\n"
           "Viele Grüße\n{{praxis_name}}"_s;
}

// The scan as an attachment, its type told by its first bytes (scans are photos, some are PDFs).
MailAttachment scanAttachment(const QByteArray& bytes)
{
    // A JPEG is the fallback, not a tested case: any bytes that begin neither as a PDF nor as a
    // PNG get that name and type.
    if (bytes.startsWith("%PDF-"))
        return MailAttachment{u"Rezept.pdf"_s, u"application/pdf"_s, bytes};
    if (bytes.startsWith("\x89PNG"))
        return MailAttachment{u"Rezept.png"_s, u"image/png"_s, bytes};
    return MailAttachment{u"Rezept.jpg"_s, u"image/jpeg"_s, bytes};
}

// A row for a mail that does not go out, and the answer that says why ("ok" false: nothing was sent).
FunctionResponse notSent(FunctionContext& context, Row row, Recipient recipient, const QString& postalReason = {})
{
    // Suppression outranks the postal reason and is answered as "suppressed" 1 with the reason
    // under "error"; all other cases put it under "skipped". The status is 200 either way, so the
    // caller must look at "ok".
    Row answer{{"ok", false}, {"sent", 0}};
    if (recipient != Recipient::suppressed && !postalReason.isEmpty()) {
        row["status"] = "skipped";
        row["error_message"] = postalReason.toStdString();
        answer["skipped"] = postalReason.toStdString();
    } else {
        const std::string reason = markNotSent(row, recipient).toStdString();
        if (recipient == Recipient::suppressed)
            answer["suppressed"] = 1;
        answer[recipient == Recipient::suppressed ? "error" : "skipped"] = reason;
    }
    insertRow(context, u"sent_email"_s, std::move(row));
    return FunctionResponse{200, answer};
}

// Queues the row, keeps its attachments and hands the message to the delivery.
FunctionResponse queue(FunctionContext& context, const Patient& patient, const QString& identifier,
                       const ComposedMail& mail, Row metadata, const QList<MailAttachment>& attachments,
                       MailDelivery& delivery)
{
    // The row is written first because the attachments need its id, and `metadata` is moved only
    // after the row was built from it. "sent" is 0 in the answer since the message has only been
    // handed over; the row id goes along in the delivery's state for the finish step.
    const Row queued =
        insertRow(context, u"sent_email"_s, sentEmailRow(patient.officeId, patient, identifier, mail, u"queued"_s, metadata));
    const qint64 rowId = queued.value("id", Row()).get<qint64>();
    storeAttachments(context, patient.officeId, rowId, std::move(metadata), attachments);
    MailMessage message = messageFor(patient, mail);
    message.attachments = attachments;
    delivery.messages.append(message);
    delivery.state["row_id"] = rowId;
    return FunctionResponse{200, Row{{"ok", true}, {"sent", 0}}};
}

} // namespace

MailFunction sendPrescriptionScanEmail(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings)
{
    MailFunction function;
    function.transport = std::move(transport);
    function.prepare = [](FunctionContext& context, const Row& body, MailDelivery& delivery) {
        const std::optional<qint64> prescriptionId = integerParam(body.value("prescription_id", Row()));
        const std::optional<Row> prescription =
            prescriptionId ? rowById(context, u"prescription"_s, *prescriptionId) : std::nullopt;
        // The refusals up to the download come before any row is written, so a refused request
        // leaves no trace in `sent_email`.
        if (!prescription)
            return functionRefusal(404, u"prescription_not_found"_s);
        const QString scanPath = text(*prescription, "scan_image_path");
        if (scanPath.isEmpty())
            return functionRefusal(409, u"no_scan"_s);
        const std::optional<Patient> patient = patientById(context, prescription->value("patient_id", Row()));
        if (!patient)
            return functionRefusal(404, u"patient_not_found"_s);
        const std::optional<MailOffice> office = mailOffice(context, patient->officeId);
        if (!office)
            return functionRefusal(404, u"office_not_found"_s);
        QByteArray scan;
        // A failed download and bytes that cannot be restored are answered like a missing scan,
        // since there is nothing to attach in any of these cases.
        try {
            scan = bytesFromStorage(context.download(u"images"_s, scanPath));
        } catch (const std::exception&) {
            return functionRefusal(409, u"no_scan"_s);
        }

        const MailPractice& practice = office->practice;
        const std::optional<Row> own = liveTemplate(context, patient->officeId, kScanIdentifier);
        ComposedMail mail;
        // A template with an empty body counts as none, so the patient does not get a blank mail
        // around the scan.
        if (own && !text(*own, "body").isEmpty()) {
            mail = MailComposer::compose(kScanIdentifier, own, *patient, practice, {});
        } else {
            mail = MailComposer::composeText(kScanTitle + u" – "_s + practice.name,
                                             scanText(resolveSalutation(practice.salutationPolicy, patient->salutation)),
                                             *patient, practice, {});
            // The built-in text comes from no template, so its title is set by hand.
            mail.templateTitle = kScanTitle;
        }
        const Row metadata{{"prescription_id", *prescriptionId}};
        const Recipient recipient = recipientOf(office->office, *patient);
        // The status is passed empty because `notSent` settles it. The scan was loaded before this
        // test, so an unreadable one is refused even for a patient who cannot be written to.
        if (recipient != Recipient::deliverable)
            return notSent(context, sentEmailRow(patient->officeId, *patient, kScanIdentifier, mail, {}, metadata), recipient);
        return queue(context, *patient, kScanIdentifier, mail, metadata, {scanAttachment(scan)}, delivery);
    };
    function.finish = singleRowFinish(settings.fromAddress);
    return function;
}

MailFunction sendPartialPaymentNotice(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings)
{
    MailFunction function;
    function.transport = std::move(transport);
    function.prepare = [](FunctionContext& context, const Row& body, MailDelivery& delivery) {
        static const QString identifier = u"invoice_wrong_amount"_s;
        const std::optional<qint64> missingCents = integerParam(body.value("missing_cents", Row()));
        // The caller states the missing amount; zero or less would announce a debt that does not
        // exist.
        if (!missingCents || *missingCents <= 0)
            return functionRefusal(400, u"invalid_amount"_s);
        // The notice goes out without a PDF when none could be made, never with a damaged one.
        std::optional<QByteArray> pdf;
        // An absent or empty field means a notice without a PDF, while content that cannot be read
        // as one refuses the whole request.
        if (!text(body, "pdf_base64").isEmpty()) {
            pdf = requestPdf(body);
            if (!pdf)
                return functionRefusal(400, u"invalid_pdf"_s);
        }
        const std::optional<qint64> invoiceId = integerParam(body.value("invoice_id", Row()));
        const std::optional<Row> invoice = invoiceId ? rowById(context, u"invoice"_s, *invoiceId) : std::nullopt;
        if (!invoice)
            return functionRefusal(404, u"invoice_not_found"_s);
        const std::optional<Patient> patient = patientById(context, invoice->value("patient_id", Row()));
        if (!patient)
            return functionRefusal(404, u"patient_not_found"_s);
        const std::optional<MailOffice> office = mailOffice(context, patient->officeId);
        if (!office)
            return functionRefusal(404, u"office_not_found"_s);

        const MailPractice& practice = office->practice;
        const qint64 total = integerParam(invoice->value("total_cents", Row())).value_or(0);
        // The received amount is derived, not looked up: a total of 100.00 with 25.00 missing
        // gives 75.00. It stops at 0 if the missing amount exceeds the total or the invoice has
        // none.
        const std::map<QString, QString> values{
            {u"{{rechnungsnummer}}"_s, text(*invoice, "public_invoice_number")},
            {u"{{rechnungsbetrag}}"_s, MailComposer::euro(total)},
            {u"{{erhaltener_betrag}}"_s, MailComposer::euro(std::max<qint64>(0, total - *missingCents))},
            {u"{{offener_betrag}}"_s, MailComposer::euro(*missingCents)},
            {u"{{praxis_telefon}}"_s, practice.phone}};
        const ComposedMail mail = MailComposer::compose(identifier, liveTemplate(context, patient->officeId, identifier),
                                                        *patient, practice, values);
        const Row metadata{{"invoice_id", *invoiceId}, {"missing_cents", *missingCents}};
        const Recipient recipient = recipientOf(office->office, *patient);
        Row row = sentEmailRow(patient->officeId, *patient, identifier, mail, {}, metadata);
        // The order decides which reason is recorded: suppression first, then the wish for post,
        // then a missing or unusable address. A patient who wants post and has no e-mail address
        // is thus noted as "postal_dispatch".
        if (recipient == Recipient::suppressed)
            return notSent(context, std::move(row), recipient);
        if (patient->postalDispatch)
            return notSent(context, std::move(row), recipient, u"postal_dispatch"_s);
        if (recipient != Recipient::deliverable)
            return notSent(context, std::move(row), recipient);
        QList<MailAttachment> attachments;
        if (pdf) {
            const QString fileName = text(body, "pdf_filename");
            // The caller's file name is used as given; the default stands in only when it is
            // empty.
            attachments.append(
                MailAttachment{fileName.isEmpty() ? u"Restzahlung.pdf"_s : fileName, u"application/pdf"_s, *pdf});
        }
        return queue(context, *patient, identifier, mail, metadata, attachments, delivery);
    };
    function.finish = singleRowFinish(settings.fromAddress);
    return function;
}

} // namespace mailfn
