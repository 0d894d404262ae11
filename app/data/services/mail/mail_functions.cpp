/*
 * Prepares and registers the mail functions of a server function host, and holds the code for
 * sending an invoice, releasing a held mail and retrying a failed one. Each is a pair: prepare
 * checks the request, writes the sent_email row and fills delivery.messages and delivery.state;
 * finish reads that state with the transport's outcome and settles the row. addMailFunction wraps
 * each prepare with the sign-in check and the settling of stale rows. In queuing mode the wrapper
 * also empties the message list, so the rows wait for another process. Registering from
 * preferences leads to no functions, functions that answer 503, or delivery by SMTP.
 */
#include "app/data/services/mail/mail_functions.h"

#include <QDateTime>

#include "app/data/entities/patient.h"
#include "app/data/entities/sent_email.h"
#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/communication/sent_email_status.h"
#include "app/data/services/mail/mail_composer.h"
#include "app/data/services/mail/mail_function_support.h"
#include "app/data/services/mail/mail_jobs.h"
#include "app/data/services/mail/practice_mail_delivery.h"
#include "backend/function_registry.h"
#include "backend/table_store.h"
#include "platform/log/dev_log.h"
#include "platform/mail/mail_address.h"
#include "platform/mail/smtp_transport.h"
#include "platform/backend/mail_function_names.h"

using namespace Qt::StringLiterals;
using namespace mailfn;

namespace {

// --- send_invoice_email -------------------------------------------------------------------------------------

std::optional<Row> invoiceToSend(FunctionContext& context, const Row& body, QString& problem)
{
    // Both lists together must hold exactly one id: one invoice id plus one prescription id makes
    // 2 and sets `problem`, as does an empty request. A value that is not an array counts as 0. An
    // invoice that is not found leaves `problem` empty, which lets the caller tell a 400 from a
    // 404.
    const Row invoiceIds = body.value("invoice_ids", Row::array());
    const Row prescriptionIds = body.value("prescription_ids", Row::array());
    const qsizetype count = (invoiceIds.is_array() ? invoiceIds.size() : 0)
                            + (prescriptionIds.is_array() ? prescriptionIds.size() : 0);
    if (count != 1) {
        problem = u"one_invoice_per_call"_s;
        return std::nullopt;
    }
    if (invoiceIds.is_array() && invoiceIds.size() == 1) {
        // An invoice named by its id is taken whatever its status; the draft or issued rule holds
        // only for the search by prescription below.
        const std::optional<qint64> id = integerParam(invoiceIds.at(0));
        return id ? rowById(context, u"invoice"_s, *id) : std::nullopt;
    }
    // The count is 1 and the invoice list did not supply it, so the prescription list is an array
    // with one element and at(0) exists.
    const std::optional<qint64> prescriptionId = integerParam(prescriptionIds.at(0));
    if (!prescriptionId)
        return std::nullopt;
    TableRequest find;
    find.table = u"invoice"_s;
    find.filters.push_back(Filter{u"prescription_id"_s, FilterOp::Eq, Row(*prescriptionId)});
    find.order.push_back(Order{u"id"_s, false});
    // Several invoices may belong to one prescription. The first in the requested id order that is
    // not deleted and is draft or issued wins; the rest are not looked at.
    for (const Row& row : context.run(find).rows) {
        const QString status = text(row, "status").toLower();
        if (row.value("deleted", Row(false)) != Row(true) && (status == u"draft" || status == u"issued"))
            return row;
    }
    return std::nullopt;
}

// The appointments behind the invoice's items, in the order they are first met. Two items for
// appointment 7 give the id once, so the mail lists it on one line; items without an integer
// appointment_id are passed over.
QList<qint64> invoiceAppointmentIds(FunctionContext& context, qint64 invoiceId)
{
    TableRequest find;
    find.table = u"invoice_item"_s;
    find.filters.push_back(Filter{u"invoice_id"_s, FilterOp::Eq, Row(invoiceId)});
    QList<qint64> ids;
    for (const Row& item : context.run(find).rows) {
        if (const std::optional<qint64> id = integerParam(item.value("appointment_id", Row())); id && !ids.contains(*id))
            ids << *id;
    }
    return ids;
}
// Sends one invoice with the PDF the caller supplies. A malformed request or unknown invoice is
// refused, while reasons not to mail a known invoice come back as a 200 with counters. The answer
// built in prepare travels through delivery.state to finish, which adds the sent or failed count.
MailFunction sendInvoiceEmail(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings)
{
    MailFunction function;
    function.transport = std::move(transport);
    function.prepare = [](FunctionContext& context, const Row& body, MailDelivery& delivery) {
        QString problem;
        const std::optional<Row> invoice = invoiceToSend(context, body, problem);
        if (!problem.isEmpty())
            return functionRefusal(400, problem);
        const std::optional<QByteArray> pdf = requestPdf(body);
        if (!pdf)
            return functionRefusal(400, u"invalid_pdf"_s);
        // Checked after the PDF, so a request with an unknown invoice and a bad PDF answers 400
        // invalid_pdf, not 404.
        if (!invoice)
            return functionRefusal(404, u"invoice_not_found"_s);

        const qint64 invoiceId = invoice->value("id", Row()).get<qint64>();
        const bool draft = text(*invoice, "status").toLower() == u"draft";
        // A draft gives created 1 and reused 0, any other status the reverse.
        Row answer{{"ok", true},        {"sent", 0},    {"failed", 0},           {"created", draft ? 1 : 0},
                   {"reused", draft ? 0 : 1}, {"letters", 0}, {"failures", Row::array()}};
        // Answers 200 on purpose: a refusal would roll back the preparation, and with it the
        // sent_email row some branches insert just before calling this.
        const auto fail = [&answer](const QString& why) {
            answer["failed"] = 1;
            answer["failures"].push_back(why.toStdString());
            return FunctionResponse{200, answer};
        };
        if (text(*invoice, "type").toLower() == u"storno")
            return fail(u"Eine Stornorechnung wird nicht per E-Mail verschickt."_s);
        const std::optional<Patient> patient = patientById(context, invoice->value("patient_id", Row()));
        if (!patient)
            return fail(u"Der Patient der Rechnung wurde nicht gefunden."_s);
        const qint64 officeId = invoice->value("office_id", Row()).get<qint64>();
        const std::optional<MailOffice> office = mailOffice(context, officeId);
        if (!office)
            return fail(u"Die Praxis der Rechnung wurde nicht gefunden."_s);
        const MailPractice& practice = office->practice;

        const QString number = text(*invoice, "public_invoice_number");
        const std::map<QString, QString> values{
            {u"{{rechnungsnummer}}"_s, number},
            {u"{{terminliste}}"_s, appointmentLines(context, invoiceAppointmentIds(context, invoiceId))},
            {u"{{offener_betrag}}"_s, MailComposer::euro(invoice->value("total_cents", Row(0)).get<qint64>())},
            {u"{{praxis_telefon}}"_s, practice.phone},
            {u"{{aufgaben}}"_s, QString()}};
        // With the number 17 the last argument is "Rechnung 17"; an invoice without a public
        // number gives plain "Rechnung", with no trailing blank.
        const ComposedMail mail = MailComposer::compose(u"invoice"_s, liveTemplate(context, officeId, u"invoice"_s),
                                                        *patient, practice, values,
                                                        number.isEmpty() ? u"Rechnung"_s : u"Rechnung "_s + number);
        Row metadata{{"invoice_id", invoiceId}};
        const Recipient recipient = recipientOf(office->office, *patient);
        // The order of the branches below matters. Suppressed comes first, so a practice with
        // messaging off does not get a letter row either. Postal comes before demo and missing: a
        // patient with postalDispatch and a working address gets a letter and no e-mail. A patient
        // without a usable address falls back to a letter only when the postal address is
        // complete.
        const bool postal = patient->postalDispatch || text(*invoice, "payer_type") == u"accident_insurer";
        if (recipient == Recipient::suppressed) {
            Row row = sentEmailRow(officeId, *patient, u"invoice"_s, mail, u"suppressed"_s, metadata);
            row["error_message"] = kMessagingOff.toStdString();
            insertRow(context, u"sent_email"_s, std::move(row));
            return fail(kMessagingOff);
        }
        if (postal || (recipient == Recipient::missing && hasPostalAddress(*patient))) {
            // A letter is just a "pending" row with provider "letter". Nothing goes into
            // delivery.messages, so the transport has no part in it and the answer counts it under
            // letters instead of sent.
            Row row = sentEmailRow(officeId, *patient, u"invoice"_s, mail, u"pending"_s, metadata);
            row["provider"] = "letter";
            insertRow(context, u"sent_email"_s, std::move(row));
            answer["letters"] = 1;
            return FunctionResponse{200, answer};
        }
        // A demo address is no failure: failed stays 0 and the answer gains a "skipped" key that
        // the other branches do not set.
        if (recipient == Recipient::demo) {
            Row row = sentEmailRow(officeId, *patient, u"invoice"_s, mail, u"skipped"_s, metadata);
            row["error_message"] = "demo_invalid_email";
            insertRow(context, u"sent_email"_s, std::move(row));
            answer["skipped"] = 1;
            return FunctionResponse{200, answer};
        }
        // Only patients without a postal address are left here, since the letter branch took the
        // others. The row is "skipped" like a demo mail, but the answer counts it as failed so the
        // caller learns of it.
        if (recipient == Recipient::missing) {
            Row row = sentEmailRow(officeId, *patient, u"invoice"_s, mail, u"skipped"_s, metadata);
            row["error_message"] = "missing_email_and_address";
            insertRow(context, u"sent_email"_s, std::move(row));
            return fail(u"Der Patient hat weder eine gültige E-Mail-Adresse noch eine vollständige Postanschrift."_s);
        }
        // The row exists before delivery starts, because the stored attachments and finish both
        // need its id. If delivery is cut off, it stays "queued" until a later call settles it as
        // failed.
        const Row queued =
            insertRow(context, u"sent_email"_s, sentEmailRow(officeId, *patient, u"invoice"_s, mail, u"queued"_s, metadata));
        MailMessage message = messageFor(*patient, mail);
        QString fileName = text(body, "pdf_filename");
        message.attachments.append(
            MailAttachment{fileName.isEmpty() ? u"Rechnung.pdf"_s : fileName, u"application/pdf"_s, *pdf});
        // Stored under the new row's id, so that retryFailedEmail can read the PDF back; the
        // caller's copy is gone by then.
        storeAttachments(context, officeId, queued.value("id", Row()).get<qint64>(), metadata, message.attachments);
        delivery.messages.append(message);
        delivery.state["row_ids"] = Row::array({queued.value("id", Row())});
        delivery.state["answer"] = answer;
        return FunctionResponse{200, answer};
    };
    // Copies just the sender address, because the lambda outlives this call while `settings` is a
    // reference, in one registration even to a temporary. value(0) yields a default outcome where
    // at(0) on an empty list would be out of range.
    function.finish = [sender = settings.fromAddress](FunctionContext& context, const Row&, const MailDelivery& delivery) {
        Row answer = delivery.state.value("answer", Row::object());
        const MailOutcome outcome = delivery.outcomes.value(0);
        recordOutcome(context, delivery.state["row_ids"].at(0).get<qint64>(), outcome, sender);
        if (outcome.sent) {
            answer["sent"] = 1;
        } else {
            answer["failed"] = 1;
            answer["failures"].push_back(outcome.error.toStdString());
        }
        return FunctionResponse{200, answer};
    };
    return function;
}


// Releases a held mail, with the subject and text the caller may have edited. On each path the
// refusals come before the first write to the row, so a refused mail stays held as it was.
MailFunction sendPendingEmail(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings)
{
    MailFunction function;
    function.transport = std::move(transport);
    function.prepare = [sender = settings.fromAddress](FunctionContext& context, const Row& body, MailDelivery& delivery) {
        const std::optional<SentEmail> held = sentEmailById(context, body.value("sent_email_id", Row()));
        if (!held)
            return functionRefusal(404, u"not_found"_s);
        if (!isHeldMail(*held))
            return functionRefusal(409, u"not_pending"_s);
        if (heldMailKind(*held) == u"dunning")
            return functionRefusal(409, u"unsupported_kind"_s);
        const std::optional<MailOffice> office = mailOffice(context, held->officeId);
        if (!office || !messagingEnabled(office->office))
            return functionRefusal(409, u"messaging_disabled"_s);
        const std::optional<Patient> patient =
            held->patientId ? patientById(context, Row(*held->patientId)) : std::nullopt;
        // Uses the patient's present address, not the one noted in the row. A row without a
        // patient, a patient not found and a patient without an address all end in no_recipient;
        // past this check `patient` is set, which messageFor below relies on.
        const QString address = patient ? patient->email.value_or(QString()).trimmed() : QString();
        if (address.isEmpty())
            return functionRefusal(409, u"no_recipient"_s);

        const MailPractice& practice = office->practice;
        QString subject = held->subject;
        Row metadata = held->metadata;
        // Either key makes the call an edit, and then both must carry text: a new subject without
        // body_text answers 400 empty_content. The body is trimmed only for this test and kept as
        // it was sent.
        const bool edited = body.contains("subject") || body.contains("body_text");
        if (edited) {
            const QString newSubject = text(body, "subject");
            const Row newBody = body.value("body_text", Row());
            if (newSubject.isEmpty() || !newBody.is_string() || rowString(newBody).trimmed().isEmpty())
                return functionRefusal(400, u"empty_content"_s);
            subject = newSubject;
            metadata["body_text"] = newBody;
        }
        QString html = held->body;
        // With body_text in the metadata, from before or from the edit just above, the HTML is
        // built anew; otherwise the stored HTML goes out unchanged. A footer kept with the row
        // wins over the practice's present one.
        if (metadata.value("body_text", Row()).is_string()) {
            const QString footer = metadata.value("footer_html", Row()).is_string()
                                       ? rowString(metadata["footer_html"])
                                       : practice.footerHtml;
            html = MailComposer::withFooter(EmailEditorUtils::textToHtmlSource(rowString(metadata["body_text"])), footer);
        }
        const qint64 rowId = *held->id;
        // An empty list is a good result for a mail without attachments; only nullopt means a
        // listed one cannot be read. Reading comes before the status change, so such a mail is not
        // queued without its files.
        const std::optional<QList<MailAttachment>> attachments = storedAttachments(context, metadata);
        if (!attachments)
            return functionRefusal(409, u"attachment_missing"_s);
        // Ends without a message but with a 200, so the edits and the "skipped" status are kept.
        // It is tested ahead of the general address check, which would answer with a refusal
        // instead.
        if (isDemoAddress(address)) {
            updateRow(context, u"sent_email"_s, rowId,
                      Row{{"status", "skipped"}, {"error_message", "demo_invalid_email"}, {"subject", subject.toStdString()},
                          {"body", html.toStdString()}, {"metadata", metadata}});
            return FunctionResponse{200, Row{{"ok", true}, {"skipped", "demo_invalid_email"}}};
        }
        if (!isDeliverableMailAddress(address))
            return functionRefusal(409, u"no_recipient"_s);
        // Saves the final subject, HTML and address with the status, because retryFailedEmail
        // later sends what the row holds and composes nothing.
        updateRow(context, u"sent_email"_s, rowId,
                  Row{{"status", "queued"}, {"recipient_email", address.toStdString()}, {"subject", subject.toStdString()},
                      {"body", html.toStdString()}, {"metadata", metadata}, {"provider", "smtp"}});
        MailMessage message = messageFor(*patient, address, subject, html);
        message.attachments = *attachments;
        // Its text promises a calendar file that updates the patient's calendar.
        if (heldMailKind(*held) == u"appointment_changes") {
            // In queuing mode the settings are default-constructed, so the organizer then comes
            // from the practice's own mail sender.
            const QString organizer = sender.isEmpty() ? practiceMailSender(context, held->officeId) : sender;
            message.attachments.append(appointmentChangesCalendar(context, metadata, held->officeId, practice.name, organizer));
            // Kept with the row, so a retry after a failed delivery sends the same calendar file.
            storeAttachments(context, held->officeId, rowId, metadata, message.attachments);
        }
        delivery.messages.append(message);
        delivery.state["row_id"] = rowId;
        return FunctionResponse{200, Row{{"ok", true}}};
    };
    // Shared with retryFailedEmail; both leave the row's id in delivery.state under "row_id".
    function.finish = singleRowFinish(settings.fromAddress);
    return function;
}

// Sends a failed mail again from its stored subject, HTML and attachments, to an address the
// caller gives. The same row goes back to "queued", so a retry adds no second row to the history.
MailFunction retryFailedEmail(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings)
{
    MailFunction function;
    function.transport = std::move(transport);
    function.prepare = [](FunctionContext& context, const Row& body, MailDelivery& delivery) {
        const std::optional<SentEmail> failed = sentEmailById(context, body.value("sent_email_id", Row()));
        if (!failed)
            return functionRefusal(404, u"not_found"_s);
        // A failed letter has no e-mail to repeat, so it is turned away here as well.
        if (!isFailedEmailNeedingAction(*failed) || failed->provider.trimmed().toLower() == u"letter")
            return functionRefusal(409, u"not_failed"_s);
        const std::optional<Row> office = rowById(context, u"office"_s, failed->officeId);
        if (!office || !messagingEnabled(*office))
            return functionRefusal(409, u"messaging_disabled"_s);
        const QString address = text(body, "recipient_email");
        // A demo address is refused here, whereas sendPendingEmail marks the row skipped: the
        // caller has just typed this address and can correct it.
        if (!isDeliverableMailAddress(address) || isDemoAddress(address))
            return functionRefusal(400, u"invalid_email"_s);
        const std::optional<Patient> patient =
            failed->patientId ? patientById(context, Row(*failed->patientId)) : std::nullopt;
        // Required even though the address comes from the request, since that address is written
        // to the patient's record below.
        if (!patient)
            return functionRefusal(404, u"patient_not_found"_s);
        // A mail that went out with attachments goes out again with them, or not at all.
        const std::optional<QList<MailAttachment>> attachments = storedAttachments(context, failed->metadata);
        if (!attachments)
            return functionRefusal(409, u"attachment_missing"_s);
        // The corrected address is the patient's from now on.
        updateRow(context, u"patient"_s, *patient->id, Row{{"email", address.toStdString()}});
        const qint64 rowId = *failed->id;
        // The null error_message clears the earlier failure text. Subject, body and metadata stay
        // untouched.
        updateRow(context, u"sent_email"_s, rowId,
                  Row{{"status", "queued"}, {"recipient_email", address.toStdString()}, {"error_message", Row()},
                      {"provider", "smtp"}});
        MailMessage message = messageFor(*patient, address, failed->subject, failed->body);
        message.attachments = *attachments;
        delivery.messages.append(message);
        delivery.state["row_id"] = rowId;
        return FunctionResponse{200, Row{{"ok", true}}};
    };
    function.finish = singleRowFinish(settings.fromAddress);
    return function;
}

// Every mail function needs a signed-in caller and first settles the rows a cut-off delivery left "queued"
// (a refusal rolls that back with the rest of the preparation).
// `queuing`: the prepared messages are not delivered here but stay "queued" for the side holding the
// password; then only rows claimed for delivery ("sending") can be cut off.
void addMailFunction(ServerFunctionHost& host, const QString& name, MailFunction function, bool queuing)
{
    // The given prepare is moved into the capture before the wrapper takes its place in
    // `function`; reading function.prepare from inside the wrapper would not reach the wrapped
    // step.
    function.prepare = [prepare = std::move(function.prepare), queuing](FunctionContext& context, const Row& body,
                                                                        MailDelivery& delivery) {
        // Comes before the settling, so a caller who is not signed in changes no rows.
        if (!signedIn(context))
            return functionRefusal(401, u"Nicht angemeldet."_s);
        if (!queuing) {
            // Runs ahead of prepare, which therefore reads rows that are already settled.
            expireStaleQueuedMails(context);
            return prepare(context, body, delivery);
        }
        expireStaleSendingMails(context);
        FunctionResponse answer = prepare(context, body, delivery);
        // The count is read before the list is cleared. An invoice mail thus answers queued 1
        // while sent is still 0, and nothing is left for the null transport. Refusals and answers
        // without a message pass through unchanged.
        if (answer.status >= 200 && answer.status < 300 && !delivery.messages.isEmpty()) {
            if (answer.data.is_object())
                answer.data["queued"] = delivery.messages.size();
            delivery.messages.clear();
        }
        return answer;
    };
    host.registerMailFunction(name, std::move(function));
}

// One list serves both modes, so a delivering host and a queuing host offer the same names. A
// function added here also needs its name in kMailFunctionNames, or it will not answer 503 when
// the mail server setting is unusable.
void addMailFunctions(ServerFunctionHost& host, const std::shared_ptr<MailTransport>& transport,
                      const MailServerSettings& settings, bool queuing)
{
    const auto add = [&](const char* name, MailFunction function) {
        addMailFunction(host, QString::fromLatin1(name), std::move(function), queuing);
    };
    add("send_invoice_email", sendInvoiceEmail(transport, settings));
    add("send_pending_email", sendPendingEmail(transport, settings));
    add("retry_failed_email", retryFailedEmail(transport, settings));
    add("send_prescription_scan_email", sendPrescriptionScanEmail(transport, settings));
    add("send_partial_payment_notice", sendPartialPaymentNotice(transport, settings));
    add("send_selection_email", sendSelectionEmail(transport, settings));
    add("send_new_appointments_email", sendNewAppointmentsEmail(transport, settings));
    add("send_appointment_change_emails", sendAppointmentChangeEmails(transport, settings));
    add(kRunMailJobsFunction, runMailJobs(transport, settings));
}

} // namespace

void expireStaleQueuedMails(FunctionContext& context)
{
    failStaleMails(context, "queued");
}

// Needs a real transport: with queuing off, the prepared messages stay in the delivery.
void registerMailFunctions(ServerFunctionHost& host, std::shared_ptr<MailTransport> transport,
                           const MailServerSettings& settings)
{
    addMailFunctions(host, std::move(transport), settings, false);
}

void registerQueuingMailFunctions(ServerFunctionHost& host)
{
    // The transport is never called: every prepared message stays a "queued" row for the delivery step.
    addMailFunctions(host, nullptr, MailServerSettings{}, true);
}

void registerMailFunctions(ServerFunctionHost& host, const Preferences* preferences, std::shared_ptr<SecureStore> secrets)
{
    if (!preferences)
        return;
    // Read once, at registration; later changes to the preferences do not reach functions already
    // registered.
    const MailServerSettingsLookup lookup = mailServerSettingsFromPreferences(*preferences);
    if (!lookup.configured)
        return;
    if (!lookup.settings) {
        devLog(u"⚠️ Mailserver nicht verwendbar: "_s + lookup.problem);
        for (const char* name : kMailFunctionNames) {
            // Each handler keeps its own copy of the reason, because `lookup` ends with this call.
            // A plain server function is enough, as there is nothing to deliver.
            host.registerServerFunction(QString::fromLatin1(name),
                              [problem = lookup.problem](FunctionContext&, const Row&) { return functionRefusal(503, problem); });
        }
        return;
    }
    registerMailFunctions(host, std::make_shared<SmtpTransport>(*lookup.settings, std::move(secrets)), *lookup.settings);
}
