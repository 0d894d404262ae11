#pragma once

// Steps the mail functions share: rows read and written through their context, the practice and patient a
// mail is for, the delivery record and its outcome.

#include <map>
#include <optional>

#include <QList>
#include <QString>

#include "app/data/entities/patient.h"
#include "app/data/entities/sent_email.h"
#include "app/data/services/mail/mail_composer.h"
#include "backend/function_registry.h"
#include "backend/mail_function.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/mail_server_settings.h"
#include "platform/mail/mail_transport.h"

using namespace Qt::StringLiterals;

namespace mailfn {

inline constexpr qint64 kStaleQueuedMicros = 15LL * 60 * 1'000'000;
inline constexpr qsizetype kMaxPdfBytes = 10 * 1024 * 1024;
inline const QString kInterrupted = u"Versand unterbrochen — ob die E-Mail ankam, ist unbekannt."_s;
inline const QString kMessagingOff = u"Der Nachrichtenversand ist abgeschaltet."_s;

// The value of `key` in `cache`, made by `make` the first time it is asked for.
template <typename Value, typename Make>
const Value& cachedValue(std::map<qint64, Value>& cache, qint64 key, Make make)
{
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, make()).first;
    return found->second;
}

// The trimmed text of a string field, else empty.
QString text(const Row& row, const char* key);
// A row that is not deleted.
std::optional<Row> rowById(FunctionContext& context, const QString& table, qint64 id);
// Inserts (encrypting what the table keeps encrypted) and answers the stored row.
Row insertRow(FunctionContext& context, const QString& table, Row row);
void updateRow(FunctionContext& context, const QString& table, qint64 id, Row changes);
// Marks the practice's mails of `status` unchanged for longer than kStaleQueuedMicros as failed with
// kInterrupted: a send that ended with its device may or may not have left.
void failStaleMails(FunctionContext& context, const char* status);
// The practice's own template row for `identifier`, if it has a live one.
std::optional<Row> liveTemplate(FunctionContext& context, qint64 officeId, const QString& identifier);
// From the decrypted practice row.
MailPractice practiceOf(const Row& office);
// A practice's row as stored and what its mails are built from.
struct MailOffice {
    Row office;
    MailPractice practice;
    qint64 officeId = 0;
};
std::optional<MailOffice> mailOffice(FunctionContext& context, qint64 officeId);
// The same, each practice read once into `cache`.
const std::optional<MailOffice>& mailOffice(FunctionContext& context, qint64 officeId,
                                            std::map<qint64, std::optional<MailOffice>>& cache);
bool messagingEnabled(const Row& office);
bool isDemoAddress(const QString& address);
bool hasPostalAddress(const Patient& patient);

// What a mail to this patient becomes before delivery, first match.
enum class Recipient { suppressed, demo, missing, deliverable };
Recipient recipientOf(const Row& office, const Patient& patient);
// Marks the sent_email row of a mail that does not go out ("suppressed", or "skipped" with the demo reason)
// and answers why: "messaging_disabled", "demo_invalid_email" or "no_email".
QString markNotSent(Row& row, Recipient recipient);

Row sentEmailRow(qint64 officeId, const Patient& patient, const QString& identifier, const ComposedMail& mail,
                 const QString& status, Row metadata);
// The row of a delivered (or failed) message, after the transport answered.
void recordOutcome(FunctionContext& context, qint64 rowId, const MailOutcome& outcome, const QString& sender);
bool signedIn(FunctionContext& context);
std::optional<Patient> patientById(FunctionContext& context, const Row& id);
// The therapist's "first last" name, read once per id into `cache`; empty without one.
QString therapistName(FunctionContext& context, const std::optional<qint64>& therapistId,
                      std::map<qint64, QString>& cache);
// "- Mo: 24.03.2026, 14:30 Uhr (Anna Berg)" per appointment still there, in the given order.
QString appointmentLines(FunctionContext& context, const QList<qint64>& appointmentIds);
// The PDF of the request: Base64 that decodes to a PDF of at most 10 MB.
std::optional<QByteArray> requestPdf(const Row& body);
std::optional<SentEmail> sentEmailById(FunctionContext& context, const Row& idValue);
MailMessage messageFor(const Patient& patient, const QString& address, const QString& subject, const QString& html);
// To the patient's own address, with the plain part the composer made (not converted again).
MailMessage messageFor(const Patient& patient, const ComposedMail& mail);
FunctionResponse deliveryFailed(const QString& error);
// Answers after one re-delivered row: "ok" when sent, else 502 with the transport's text.
MailFunction::Finish singleRowFinish(const QString& sender);

// Keeps the attachments of sent_email row `rowId` encrypted in "documents" under "<practice>/mail/<id>/"
// and lists them in the row's metadata ("attachments"), so a later re-delivery sends them again.
void storeAttachments(FunctionContext& context, qint64 officeId, qint64 rowId, Row metadata,
                      const QList<MailAttachment>& attachments);
// The attachments a row's metadata lists, read back and decrypted; none when one of them cannot be read.
std::optional<QList<MailAttachment>> storedAttachments(FunctionContext& context, const Row& metadata);

// The functions kept in files of their own; registerMailFunctions adds them.
MailFunction sendPrescriptionScanEmail(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings);
MailFunction sendPartialPaymentNotice(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings);
MailFunction sendSelectionEmail(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings);
MailFunction sendNewAppointmentsEmail(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings);
MailFunction sendAppointmentChangeEmails(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings);
// "termine.ics" of a held change mail: its appointments as they stand when it goes out, published by the
// practice from the address its mails come from.
MailAttachment appointmentChangesCalendar(FunctionContext& context, const Row& metadata, qint64 officeId,
                                          const QString& practiceName, const QString& senderAddress);


} // namespace mailfn
