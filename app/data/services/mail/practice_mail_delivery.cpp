#include "app/data/services/mail/practice_mail_delivery.h"

#include <map>

#include <QDateTime>
#include <QUrl>

#include "app/data/services/mail/mail_failure.h"
#include "app/data/services/mail/mail_function_support.h"
#include "app/data/services/mail/mail_functions.h"
#include "backend/postgres/postgres_backend.h"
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
    return !context.run(claim).rows.empty();
}

// Delivers through the practice's own mail server: the delivery step's preparation hands it the practice's
// settings under the sender address it writes into each message; the password is this device's.
class PracticeMailTransport final : public MailTransport {
public:
    PracticeMailTransport(MailServerSettings own, std::shared_ptr<SecureStore> secrets)
        : own_(std::move(own)), secrets_(std::move(secrets))
    {
    }

    void expect(const MailServerSettings& server) { servers_[server.fromAddress.toLower()] = server; }

    QCoro::Task<QList<MailOutcome>> send(QList<MailMessage> messages) override
    {
        QList<MailOutcome> outcomes(messages.size());
        ++inFlight_;
        QList<QString> senders;
        for (const MailMessage& message : messages) {
            const QString sender = splitMailbox(message.from).address.toLower();
            if (!senders.contains(sender))
                senders << sender;
        }
        for (const QString& sender : senders) {
            QList<qsizetype> indexes;
            QList<MailMessage> group;
            for (qsizetype i = 0; i < messages.size(); ++i) {
                if (splitMailbox(messages[i].from).address.toLower() == sender) {
                    indexes << i;
                    group << messages[i];
                }
            }
            const auto found = servers_.find(sender);
            if (found == servers_.end()) {
                for (const qsizetype i : indexes)
                    outcomes[i] = MailOutcome{false, {}, u"Der Mailserver der Praxis ist nicht eingerichtet."_s};
                continue;
            }
            MailServerSettings settings = found->second;
            settings.password = own_.password;
            settings.passwordFromFile = own_.passwordFromFile;
            // One connection per group, as SmtpTransport makes it; it lives until its delivery is done.
            auto smtp = std::make_shared<SmtpTransport>(settings, secrets_);
            const QList<MailOutcome> delivered = co_await smtp->send(group);
            for (qsizetype k = 0; k < indexes.size(); ++k)
                outcomes[indexes[k]] = delivered.value(k);
        }
        --inFlight_;
        co_return outcomes;
    }
    int inFlight() const override { return inFlight_; }

private:
    MailServerSettings own_;
    std::shared_ptr<SecureStore> secrets_;
    std::map<QString, MailServerSettings> servers_;
    int inFlight_ = 0;
};

FunctionResponse prepareQueuedDelivery(FunctionContext& context, const DeviceMailPassword& password,
                                       PracticeMailTransport& transport, MailDelivery& delivery)
{
    if (!signedIn(context))
        return functionRefusal(401, u"Nicht angemeldet."_s);
    expireStaleSendingMails(context);
    if (!password.held())
        return functionRefusal(503, u"Das Passwort des Mailservers ist auf diesem Gerät nicht eingerichtet."_s);
    const std::vector<Row> waiting = waitingRows(context, kDeliveryBatch);
    if (waiting.empty())
        return FunctionResponse{200, Row{{"ok", true}, {"sent", 0}}};
    // One practice per run: its own server sends its own mails.
    const qint64 officeId = waiting.front().value("office_id", Row()).get<qint64>();
    const MailServerSettingsLookup server = practiceMailServer(context, officeId);
    if (!server.settings) {
        return functionRefusal(503, server.configured ? server.problem
                                                      : u"Der Mailserver der Praxis ist nicht eingerichtet "
                                                        "(Praxis → Einstellungen)."_s);
    }
    Row rowIds = Row::array();
    int unsendable = 0;
    for (const Row& row : waiting) {
        const qint64 rowId = row.value("id", Row()).get<qint64>();
        if (row.value("office_id", Row()) != Row(officeId) || !claimRow(context, rowId))
            continue;
        const std::optional<SentEmail> mail = sentEmailById(context, Row(rowId));
        const QString address = mail ? mail->recipientEmail.trimmed() : QString();
        const std::optional<QList<MailAttachment>> attachments =
            mail ? storedAttachments(context, mail->metadata) : std::nullopt;
        if (!mail || !attachments || address.isEmpty()) {
            const QString why = *mailCodeText(!mail || address.isEmpty() ? u"no_recipient"_s : u"attachment_missing"_s);
            updateRow(context, u"sent_email"_s, rowId, Row{{"status", "failed"}, {"error_message", why.toStdString()}});
            ++unsendable;
            continue;
        }
        const std::optional<Patient> patient = mail->patientId ? patientById(context, Row(*mail->patientId)) : std::nullopt;
        MailMessage message = messageFor(patient.value_or(Patient{}), address, mail->subject, mail->body);
        if (!patient)
            message.to = address;
        message.from = server.settings->sender();
        message.attachments = *attachments;
        delivery.messages.append(message);
        rowIds.push_back(rowId);
    }
    transport.expect(*server.settings);
    delivery.state["sender"] = server.settings->fromAddress.toStdString();
    delivery.state["row_ids"] = rowIds;
    delivery.state["unsendable"] = unsendable;
    return FunctionResponse{200, Row{{"ok", true}, {"sent", 0}, {"failed", unsendable}}};
}

FunctionResponse finishQueuedDelivery(FunctionContext& context, const MailDelivery& delivery)
{
    const QString sender = text(delivery.state, "sender");
    int sent = 0;
    int failed = delivery.state.value("unsendable", 0);
    const Row rowIds = delivery.state.value("row_ids", Row::array());
    for (qsizetype i = 0; i < qsizetype(rowIds.size()); ++i) {
        const MailOutcome outcome = delivery.outcomes.value(i);
        recordOutcome(context, rowIds.at(std::size_t(i)).get<qint64>(), outcome, sender);
        ++(outcome.sent ? sent : failed);
    }
    return FunctionResponse{200, Row{{"ok", true}, {"sent", sent}, {"failed", failed}}};
}

} // namespace

DeviceMailPassword::DeviceMailPassword(QString passwordFile, std::shared_ptr<SecureStore> secrets)
    : passwordFile_(std::move(passwordFile).trimmed()), secrets_(std::move(secrets))
{
}

std::shared_ptr<DeviceMailPassword> DeviceMailPassword::fromPreferences(const Preferences* preferences,
                                                                        std::shared_ptr<SecureStore> secrets)
{
    const QString file =
        preferences ? preferences->getString(QString::fromLatin1(kMailPasswordFilePreference)).value_or(QString()) : QString();
    return std::make_shared<DeviceMailPassword>(file, std::move(secrets));
}

QCoro::Task<bool> DeviceMailPassword::refresh()
{
    problem_.clear();
    if (!passwordFile_.isEmpty()) {
        QString problem;
        held_ = readMailPasswordFile(passwordFile_, problem).has_value();
        problem_ = problem;
        co_return held_;
    }
    held_ = false;
    if (!secrets_) {
        problem_ = u"Das Passwort des Mailservers ist auf diesem Gerät nicht eingerichtet."_s;
        co_return false;
    }
    try {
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

MailServerSettingsLookup practiceMailServer(FunctionContext& context, qint64 officeId)
{
    const std::optional<Row> row = mailSettingsRow(context, officeId);
    const QString host = row ? text(*row, "server") : QString();
    if (host.isEmpty())
        return {};
    const std::optional<qint64> port = integerParam(row->value("port", Row()));
    QUrl url;
    url.setScheme(port.value_or(465) == 465 ? u"smtps"_s : u"smtp"_s);
    url.setHost(host);
    url.setUserName(text(*row, "user_name"));
    if (port)
        url.setPort(int(*port));
    if (!url.isValid() || (port && (*port < 1 || *port > 65535))) {
        MailServerSettingsLookup refused;
        refused.configured = true;
        refused.problem = u"Der Mailserver der Praxis (Praxis → Einstellungen) ist keine gültige Adresse."_s;
        return refused;
    }
    return mailServerSettingsFrom({url.toString(), text(*row, "sender"), QString(), text(*row, "ca_file")});
}

QString practiceMailSender(FunctionContext& context, qint64 officeId)
{
    const std::optional<Row> row = mailSettingsRow(context, officeId);
    return row ? splitMailbox(text(*row, "sender")).address : QString();
}

void expireStaleSendingMails(FunctionContext& context)
{
    failStaleMails(context, "sending");
}

bool isPracticeServer(const BackendClient& backend)
{
    return dynamic_cast<const PostgresBackend*>(&backend) != nullptr;
}

void registerPracticeMailFunctions(BackendClient& backend, std::shared_ptr<DeviceMailPassword> password)
{
    auto* server = dynamic_cast<PostgresBackend*>(&backend);
    if (!server || !password)
        return;
    registerQueuingMailFunctions(backend);
    auto transport = std::make_shared<PracticeMailTransport>(password->ownSettings(), password->secrets());
    MailFunction deliver;
    deliver.transport = transport;
    deliver.prepare = [password, transport](FunctionContext& context, const Row&, MailDelivery& delivery) {
        return prepareQueuedDelivery(context, *password, *transport, delivery);
    };
    deliver.finish = [](FunctionContext& context, const Row&, const MailDelivery& delivery) {
        return finishQueuedDelivery(context, delivery);
    };
    server->registerMailFunction(QString::fromLatin1(kSendQueuedEmailsFunction), std::move(deliver));
}
