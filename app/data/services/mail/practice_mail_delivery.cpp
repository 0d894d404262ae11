/*
 * Sends the waiting rows of sent_email through the mail server of the practice they belong to. A
 * run takes the practice of the oldest waiting row, loads its server settings, adds the password
 * and only then claims that practice's rows and turns them into messages. The transport finds the
 * settings again by sender address, and the finishing step writes the outcomes back to the rows by
 * position, using ids kept in the delivery's state. The password comes either from this device,
 * through a file or the secure store, or from one file per practice on a server; both ways share
 * the same delivery code.
 */
#include "app/data/services/mail/practice_mail_delivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <map>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QUrl>

#include "app/data/services/mail/mail_failure.h"
#include "app/data/services/mail/mail_function_support.h"
#include "app/data/services/mail/mail_functions.h"
#include "backend/function_registry.h"
#include "platform/backend/server_function_host.h"
#include "platform/mail/mail_address.h"
#include "platform/mail/smtp_transport.h"
#include "platform/prefs/preferences.h"
#include "platform/secure/secure_store.h"

using namespace Qt::StringLiterals;
using namespace mailfn;

namespace {

// Rows claimed per run: a long queue goes out over several runs, each in one delivery.
constexpr int kDeliveryBatch = 20;

std::optional<Row> mailSettingsRow(FunctionContext& context, qint64 officeId)
{
    TableRequest find;
    find.table = u"office_mail_settings"_s;
    find.filters.push_back(Filter{u"office_id"_s, FilterOp::Eq, Row(officeId)});
    const TableResult found = context.run(find);
    if (found.rows.empty())
        return std::nullopt;
    return found.rows.front();
}

// The queued rows this caller's practices wait with, oldest first.
std::vector<Row> waitingRows(FunctionContext& context, int limit)
{
    TableRequest find;
    find.table = u"sent_email"_s;
    find.columns = u"id,office_id,deleted"_s;
    find.filters.push_back(Filter{u"status"_s, FilterOp::Eq, Row("queued")});
    find.order.push_back(Order{u"id"_s, true});
    find.limit = limit;
    std::vector<Row> rows;
    for (const Row& row : context.run(find).rows) {
        // A row without a deleted value counts as not deleted.
        if (row.value("deleted", Row(false)) != Row(true))
            rows.push_back(row);
    }
    return rows;
}

// "queued" → "sending" unless another side took it first: the update matches only a row still queued.
bool claimRow(FunctionContext& context, qint64 rowId)
{
    TableRequest claim;
    claim.method = TableMethod::Update;
    claim.table = u"sent_email"_s;
    claim.columns = u"id"_s;
    claim.body = Row{{"status", "sending"}};
    claim.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(rowId)});
    claim.filters.push_back(Filter{u"status"_s, FilterOp::Eq, Row("queued")});
    // The update returns the rows it changed. An empty result means the row was no longer queued,
    // and the caller must leave it alone or the mail could go out twice.
    return !context.run(claim).rows.empty();
}

// Delivers through the practice's own mail server: the delivery step's preparation hands it the practice's
// settings, password included, under the sender address it writes into each message. Preparations run on
// the backend's worker threads, deliveries on the event loop: the map is shared between them.
class PracticeMailTransport final : public MailTransport {
public:
    explicit PracticeMailTransport(std::shared_ptr<SecureStore> secrets) : secrets_(std::move(secrets)) {}

    // Has to run before send() sees a message from this address, or that message fails as not set
    // up. A later call for the same address replaces the settings, so a changed server or password
    // takes effect with the next delivery.
    void expect(const MailServerSettings& server)
    {
        const QMutexLocker lock(&mutex_);
        // The key is lower case because send() lowers the address too; otherwise Praxis@ and
        // praxis@ would be two senders.
        servers_[server.fromAddress.toLower()] = server;
    }

    QCoro::Task<QList<MailOutcome>> send(QList<MailMessage> messages) override
    {
        // Sized in advance so each group can write its results at the original positions; the
        // caller matches outcomes to messages by index.
        QList<MailOutcome> outcomes(messages.size());
        ++inFlight_;
        QList<QString> senders;
        for (const MailMessage& message : messages) {
            const QString sender = splitMailbox(message.from).address.toLower();
            if (!senders.contains(sender))
                senders << sender;
        }
        // Messages are grouped by sender, since each sender has its own server. For senders A, B,
        // A the first group holds indexes 0 and 2, the second index 1.
        for (const QString& sender : senders) {
            QList<qsizetype> indexes;
            QList<MailMessage> group;
            for (qsizetype i = 0; i < messages.size(); ++i) {
                if (splitMailbox(messages[i].from).address.toLower() == sender) {
                    indexes << i;
                    group << messages[i];
                }
            }
            // The settings are copied out under the lock and the lock is released before the
            // co_await below. Held across the wait, it would block every preparation that calls
            // expect().
            std::optional<MailServerSettings> settings;
            {
                const QMutexLocker lock(&mutex_);
                if (const auto found = servers_.find(sender); found != servers_.end())
                    settings = found->second;
            }
            // Only this sender's messages fail; the other groups are still delivered.
            if (!settings) {
                for (const qsizetype i : indexes)
                    outcomes[i] = MailOutcome{false, {}, u"Der Mailserver der Praxis ist nicht eingerichtet."_s};
                continue;
            }
            // One connection per group, as SmtpTransport makes it; it lives until its delivery is done.
            auto smtp = std::make_shared<SmtpTransport>(*settings, secrets_);
            const QList<MailOutcome> delivered = co_await smtp->send(group);
            // Puts the group's results back at their original indexes. If fewer results than
            // messages came back, value() fills in a default outcome instead of reading past the
            // end.
            for (qsizetype k = 0; k < indexes.size(); ++k)
                outcomes[indexes[k]] = delivered.value(k);
        }
        --inFlight_;
        co_return outcomes;
    }
    int inFlight() const override { return inFlight_; }

private:
    std::shared_ptr<SecureStore> secrets_;
    QMutex mutex_;
    std::map<QString, MailServerSettings> servers_;
    int inFlight_ = 0;
};

// Where the delivery step finds the mail server's password.
struct DeliveryPassword {
    // The reason none is held here for any practice (checked before anything is claimed); empty when one may be.
    std::function<QString()> missing;
    // Completes the practice's settings with its password; the reason when there is none for it.
    std::function<std::optional<QString>(qint64 officeId, MailServerSettings& settings)> complete;
};

// All refusals come before the first claim. A claimed row is no longer queued and waitingRows
// would not find it again, so a missing server or password must be noticed while the rows still
// wait.
FunctionResponse prepareQueuedDelivery(FunctionContext& context, const DeliveryPassword& password,
                                       PracticeMailTransport& transport, MailDelivery& delivery)
{
    if (!signedIn(context))
        return functionRefusal(401, u"Nicht angemeldet."_s);
    // Runs before the password check, so rows stuck in "sending" are dealt with even when this run
    // is then refused.
    expireStaleSendingMails(context);
    if (const QString missing = password.missing(); !missing.isEmpty())
        return functionRefusal(503, missing);
    const std::vector<Row> waiting = waitingRows(context, kDeliveryBatch);
    // An empty queue is a success, not an error.
    if (waiting.empty())
        return FunctionResponse{200, Row{{"ok", true}, {"sent", 0}}};
    // One practice per run: its own server sends its own mails.
    const qint64 officeId = waiting.front().value("office_id", Row()).get<qint64>();
    MailServerSettingsLookup server = practiceMailServer(context, officeId);
    // A configured server with unusable settings reports its own problem; a practice without a
    // server gets the general hint where to enter one.
    if (!server.settings) {
        return functionRefusal(503, server.configured ? server.problem
                                                      : u"Der Mailserver der Praxis ist nicht eingerichtet "
                                                        "(Praxis → Einstellungen)."_s);
    }
    // Checked before anything is claimed: without it the mails keep waiting, untouched.
    if (const std::optional<QString> problem = password.complete(officeId, *server.settings))
        return functionRefusal(503, *problem);
    Row rowIds = Row::array();
    int unsendable = 0;
    for (const Row& row : waiting) {
        const qint64 rowId = row.value("id", Row()).get<qint64>();
        // The practice is compared first, so rows of other practices are never claimed and keep
        // waiting. With rows of practices 3, 7 and 3, this run takes both of practice 3 and leaves
        // the one of practice 7 for a later run.
        if (row.value("office_id", Row()) != Row(officeId) || !claimRow(context, rowId))
            continue;
        // The waiting list carries only id, practice and the deleted mark, so the mail itself is
        // loaded here, once the row is claimed.
        const std::optional<SentEmail> mail = sentEmailById(context, Row(rowId));
        const QString address = mail ? mail->recipientEmail.trimmed() : QString();
        const std::optional<QList<MailAttachment>> attachments =
            mail ? storedAttachments(context, mail->metadata) : std::nullopt;
        // The row is already claimed, so it has to be closed as failed here or it would stay in
        // "sending". A missing mail or address is named first; otherwise the attachments were the
        // cause.
        if (!mail || !attachments || address.isEmpty()) {
            const QString why = *mailCodeText(!mail || address.isEmpty() ? u"no_recipient"_s : u"attachment_missing"_s);
            updateRow(context, u"sent_email"_s, rowId, Row{{"status", "failed"}, {"error_message", why.toStdString()}});
            ++unsendable;
            continue;
        }
        const std::optional<Patient> patient = mail->patientId ? patientById(context, Row(*mail->patientId)) : std::nullopt;
        // The address stored in the row is used, not the patient's current one. Without a patient
        // the message is built from an empty one, and the recipient is then replaced by the bare
        // address.
        MailMessage message = messageFor(patient.value_or(Patient{}), address, mail->subject, mail->body);
        if (!patient)
            message.to = address;
        // The transport reads this address to find the server, so it has to match the fromAddress
        // that expect() registers below.
        message.from = server.settings->sender();
        message.attachments = *attachments;
        // Message and row id are added together; finishQueuedDelivery depends on both lists having
        // the same order.
        delivery.messages.append(message);
        rowIds.push_back(rowId);
    }
    // Must happen before this step returns, because the transport looks the settings up as soon as
    // it is given the messages.
    transport.expect(*server.settings);
    delivery.state["sender"] = server.settings->fromAddress.toStdString();
    delivery.state["row_ids"] = rowIds;
    delivery.state["unsendable"] = unsendable;
    // Interim numbers; finishQueuedDelivery counts again once the outcomes are there.
    return FunctionResponse{200, Row{{"ok", true}, {"sent", 0}, {"failed", unsendable}}};
}

FunctionResponse finishQueuedDelivery(FunctionContext& context, const MailDelivery& delivery)
{
    const QString sender = text(delivery.state, "sender");
    int sent = 0;
    // Starts with the rows that already failed during preparation. With 2 of those and 5 messages
    // of which 1 fails, the answer is 4 sent and 3 failed.
    int failed = delivery.state.value("unsendable", 0);
    const Row rowIds = delivery.state.value("row_ids", Row::array());
    // Runs over the row ids and not the outcomes, so every claimed row gets a result recorded even
    // if the transport returned too few.
    for (qsizetype i = 0; i < qsizetype(rowIds.size()); ++i) {
        const MailOutcome outcome = delivery.outcomes.value(i);
        recordOutcome(context, rowIds.at(std::size_t(i)).get<qint64>(), outcome, sender);
        ++(outcome.sent ? sent : failed);
    }
    // Here ok means that the run itself completed; failed mails show only in the count.
    return FunctionResponse{200, Row{{"ok", true}, {"sent", sent}, {"failed", failed}}};
}

} // namespace

// Trimming turns a path of blanks into an empty one, which refresh() takes as a sign to use the
// secure store.
DeviceMailPassword::DeviceMailPassword(QString passwordFile, std::shared_ptr<SecureStore> secrets)
    : passwordFile_(std::move(passwordFile).trimmed()), secrets_(std::move(secrets))
{
}

// Missing preferences and a missing entry both give an empty path, and so the secure store.
std::shared_ptr<DeviceMailPassword> DeviceMailPassword::fromPreferences(const Preferences* preferences,
                                                                        std::shared_ptr<SecureStore> secrets)
{
    const QString file =
        preferences ? preferences->getString(QString::fromLatin1(kMailPasswordFilePreference)).value_or(QString()) : QString();
    return std::make_shared<DeviceMailPassword>(file, std::move(secrets));
}

// Finds out whether a password can be had and keeps the answer in held_ and problem_, not the
// password itself. A configured file takes precedence: if it cannot be read, the secure store is
// not tried instead.
QCoro::Task<bool> DeviceMailPassword::refresh()
{
    problem_.clear();
    if (!passwordFile_.isEmpty()) {
        QString problem;
        held_ = readMailPasswordFile(passwordFile_, problem).has_value();
        problem_ = problem;
        co_return held_;
    }
    // Cleared before the wait below, so an earlier positive answer does not stand while the store
    // is still being read.
    held_ = false;
    if (!secrets_) {
        problem_ = u"Das Passwort des Mailservers ist auf diesem Gerät nicht eingerichtet."_s;
        co_return false;
    }
    try {
        // An empty entry counts as no password, and so does a store that throws.
        const std::optional<QString> stored = co_await secrets_->read(QString::fromLatin1(kMailPasswordSecret));
        held_ = stored && !stored->isEmpty();
    } catch (const SecureStoreError&) {
        held_ = false;
    }
    if (!held_)
        problem_ = u"Das Passwort des Mailservers ist auf diesem Gerät nicht eingerichtet (lumrik --set-mail-password "
                   "oder mail_password_file)."_s;
    co_return held_;
}

// The file is read again on each call, so a changed password applies to the next delivery without
// a restart. With the secure store the settings come back without a password, and SmtpTransport is
// given the store itself.
MailServerSettings DeviceMailPassword::ownSettings() const
{
    // Only the password is this device's; the practice's settings come with each delivery.
    MailServerSettings own;
    if (!passwordFile_.isEmpty()) {
        QString problem;
        own.password = readMailPasswordFile(passwordFile_, problem).value_or(QString());
        own.passwordFromFile = true;
    }
    return own;
}

// Has three results: an empty lookup when no server is entered, configured with a problem when the
// address is invalid, and otherwise what mailServerSettingsFrom makes of the assembled URL.
MailServerSettingsLookup practiceMailServer(FunctionContext& context, qint64 officeId)
{
    const std::optional<Row> row = mailSettingsRow(context, officeId);
    const QString host = row ? text(*row, "server") : QString();
    if (host.isEmpty())
        return {};
    const std::optional<qint64> port = integerParam(row->value("port", Row()));
    QUrl url;
    // Port 465, or no port at all, means TLS from the first byte (smtps); any other port gives
    // smtp. So 587 becomes smtp with port 587.
    url.setScheme(port.value_or(465) == 465 ? u"smtps"_s : u"smtp"_s);
    url.setHost(host);
    url.setUserName(text(*row, "user_name"));
    if (port)
        url.setPort(int(*port));
    // The range is checked on the 64-bit value, because the conversion to int above can wrap:
    // 4294967761 would arrive in the URL as the valid port 465.
    if (!url.isValid() || (port && (*port < 1 || *port > 65535))) {
        MailServerSettingsLookup refused;
        refused.configured = true;
        refused.problem = u"Der Mailserver der Praxis (Praxis → Einstellungen) ist keine gültige Adresse."_s;
        return refused;
    }
    // The practice's row supplies no password here; the delivery's complete step adds it
    // afterwards.
    return mailServerSettingsFrom({url.toString(), text(*row, "sender"), QString(), text(*row, "ca_file")});
}

// Gives the bare address without the display name, and an empty string when the practice has no
// settings row.
QString practiceMailSender(FunctionContext& context, qint64 officeId)
{
    const std::optional<Row> row = mailSettingsRow(context, officeId);
    return row ? splitMailbox(text(*row, "sender")).address : QString();
}

void expireStaleSendingMails(FunctionContext& context)
{
    failStaleMails(context, "sending");
}

namespace {

// Registers the queuing functions together with the delivery that empties the queue. Where the
// password comes from is the only thing the two callers below do differently.
void registerDelivery(ServerFunctionHost& host, DeliveryPassword password, std::shared_ptr<SecureStore> secrets)
{
    registerQueuingMailFunctions(host);
    // The same transport object serves as the function's transport and is captured by prepare, so
    // the settings stored by expect() are the ones send() finds.
    auto transport = std::make_shared<PracticeMailTransport>(std::move(secrets));
    MailFunction deliver;
    deliver.transport = transport;
    deliver.prepare = [password = std::move(password), transport](FunctionContext& context, const Row&, MailDelivery& delivery) {
        return prepareQueuedDelivery(context, password, *transport, delivery);
    };
    deliver.finish = [](FunctionContext& context, const Row&, const MailDelivery& delivery) {
        return finishQueuedDelivery(context, delivery);
    };
    host.registerMailFunction(QString::fromLatin1(kSendQueuedEmailsFunction), std::move(deliver));
}

} // namespace

void registerPracticeMailFunctions(ServerFunctionHost& host, std::shared_ptr<DeviceMailPassword> password)
{
    // Without a password source nothing is registered, not even the functions that queue mails.
    if (!password)
        return;
    DeliveryPassword source;
    // Asks at the time of each delivery, so a refresh() after registration is taken into account.
    source.missing = [password] {
        return password->held() ? QString() : u"Das Passwort des Mailservers ist auf diesem Gerät nicht eingerichtet."_s;
    };
    // The practice number is ignored: this device holds one password and uses it for whichever
    // practice's rows are being sent.
    source.complete = [password](qint64, MailServerSettings& settings) -> std::optional<QString> {
        // Only the password is this device's; the practice's settings come with each delivery.
        const MailServerSettings own = password->ownSettings();
        settings.password = own.password;
        settings.passwordFromFile = own.passwordFromFile;
        return std::nullopt;
    };
    registerDelivery(host, std::move(source), password->secrets());
}

void registerServerMailFunctions(ServerFunctionHost& host, std::shared_ptr<const ServerMailPasswords> passwords)
{
    DeliveryPassword source;
    // Each practice has its own password file, and the practice is not known yet at this point, so
    // the real check is left to complete, which still runs before any row is claimed.
    source.missing = [] { return QString(); };
    source.complete = [passwords](qint64 officeId, MailServerSettings& settings) -> std::optional<QString> {
        QString problem;
        const std::optional<QString> password = passwords->read(officeId, problem);
        if (!password)
            return problem;
        settings.password = *password;
        settings.passwordFromFile = true;
        return std::nullopt;
    };
    // No secure store is passed on, as the password is already in the settings from the practice's
    // file.
    registerDelivery(host, std::move(source), nullptr);
}

ServerMailPasswords::ServerMailPasswords(QString folder) : folder_(std::move(folder)) {}

// One file per practice: number 7 gives practice-7 inside the folder. Reading and storing both go
// through here, so they always agree on the name.
QString ServerMailPasswords::fileOf(qint64 officeId) const
{
    return QDir(folder_).filePath(u"practice-%1"_s.arg(officeId));
}

std::optional<QString> ServerMailPasswords::read(qint64 officeId, QString& problem) const
{
    const QString path = fileOf(officeId);
    // Checked separately so a password that was never set up gets a message with the command and
    // practice number; for a file that exists but cannot be read, readMailPasswordFile gives the
    // reason.
    if (!QFile::exists(path)) {
        problem = u"Das Passwort des Mailservers ist auf dem Praxisserver nicht eingerichtet "
                  "(lumrik-server --set-mail-password --practice %1)."_s.arg(officeId);
        return std::nullopt;
    }
    std::optional<QString> password = readMailPasswordFile(path, problem);
    // An empty password is refused here, before any mail is claimed, instead of failing later at
    // the mail server.
    if (password && password->isEmpty()) {
        problem = u"Das Passwort des Mailservers ist auf dem Praxisserver leer "
                  "(lumrik-server --set-mail-password --practice %1)."_s.arg(officeId);
        return std::nullopt;
    }
    return password;
}

// Storing an empty password removes the file, and removing one that does not exist counts as
// success.
bool ServerMailPasswords::store(qint64 officeId, const QString& password, QString& problem) const
{
    // Refused before a path is built, so no file is made or removed for practice 0 or a negative
    // number.
    if (officeId <= 0) {
        problem = u"--practice braucht die Nummer einer Praxis (größer 0)."_s;
        return false;
    }
    const QString path = fileOf(officeId);
    if (password.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            problem = u"Das Passwort in %1 lässt sich nicht entfernen."_s.arg(path);
            return false;
        }
        return true;
    }
    return writeOwnerOnlyFile(folder_, path, password.toUtf8() + '\n', problem);
}

bool writeOwnerOnlyFile(const QString& folder, const QString& path, const QByteArray& bytes, QString& problem)
{
    // The folder first, closed to everyone else; then the file, made with the owner's rights only and
    // renamed into place, so the secret is never readable by others, not even for a moment.
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        problem = u"Der Ordner %1 lässt sich nicht anlegen."_s.arg(folder);
        return false;
    }
    // The temporary file lies next to the target, because rename replaces a file in one step only
    // within the same file system. Until then the old content stays in place.
    const QString partial = path + u".neu"_s;
    const int fd = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The mode given to open applies only to a newly created file, so fchmod also corrects a
    // leftover partial file with wider rights before anything is written. The fsync puts the bytes
    // on disk before the rename makes them visible under the real name.
    bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size()
                   && ::fsync(fd) == 0;
    if (fd >= 0)
        written = (::close(fd) == 0) && written;
    // On any failure the partial file is removed and an existing file at path keeps its old
    // content.
    if (!written || ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(partial);
        problem = u"%1 lässt sich nicht speichern."_s.arg(path);
        return false;
    }
    return true;
}
