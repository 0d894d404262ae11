/*
 * Accepts devices over secure WebSockets and turns their text frames into calls on a database
 * client of their own. onText() runs the checks in a fixed order, then hands the frame to serve(),
 * which lets run() do the work and sends one reply with the frame's id through push(). A timer
 * starts a second path, the mail jobs, with clients that belong to no device. Coroutines can
 * outlive the server or the connection, so they hold a guarded pointer to the one and a shared
 * pointer to the other, and look again after a suspension.
 */
#include "server/practice_server.h"

#include <QDateTime>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

#include "backend/server/server_protocol.h"
#include "platform/async/detach.h"
#include "platform/backend/mail_function_names.h"

using namespace Qt::StringLiterals;
using namespace server_protocol;

// State of one connection. devices_ holds it while connected and a running serve() holds it as
// well, so the client stays valid until the last request is done, even when the socket is already
// gone.
struct PracticeServer::Device {
    QPointer<QWebSocket> socket;
    std::shared_ptr<PostgresBackend> client;
    QString address;
    bool greeted = false;
    bool ended = false; // its session ended: data requests are refused until it signs in again
    bool closed = false;
    PracticeServer::Bucket requests;
    // Keyed by the name the device chose for the channel, which need not be the name the channel
    // has at the backend.
    std::map<QString, std::shared_ptr<RealtimeChannel>> channels;
};

namespace {

// Operations that need a valid session. The list has two uses: onText() refuses them once the
// session has ended, and serve() may run them a second time after a token renewal. Session
// operations such as sign_in or refresh are left out, since they are the way back in.
const QStringList kDataOps = {u"table"_s, u"rpc"_s, u"invoke"_s, u"upload"_s, u"download"_s, u"signed_url"_s,
                              u"download_url"_s, u"remove"_s, u"subscribe"_s, u"update_password"_s};

BackendError sessionEnded()
{
    return BackendError(u"Session not found"_s, u"session_not_found"_s, u"The session has ended; sign in again."_s);
}

// The message gives whole megabytes, rounded down: a limit of 10485760 bytes reads as 10 MB.
BackendError tooLarge(qint64 limit)
{
    return BackendError(u"Die Anfrage ist größer, als der Praxisserver annimmt (höchstens %1 MB)."_s.arg(limit / (1024 * 1024)),
                        u"payload_too_large"_s);
}

// Empty when nobody is signed in, which renewedSince() counts as not renewed.
QString accessTokenOf(const PracticeServer::Device& device)
{
    const std::optional<AuthSession> session = device.client->currentSession();
    return session ? session->accessToken : QString();
}

// Whether the device holds a newer session than the token a request ran with.
bool renewedSince(const PracticeServer::Device& device, const QString& tokenUsed)
{
    const QString now = accessTokenOf(device);
    return !device.ended && !now.isEmpty() && now != tokenUsed;
}

// 0 stands for a frame without a usable id. onText() asks before it tests for a null frame, so
// this has to cope with one; contains() is false there.
qint64 frameId(const Row& frame)
{
    return frame.contains("id") && frame.at("id").is_number_integer() ? frame.at("id").get<qint64>() : 0;
}

} // namespace

PracticeServer::PracticeServer(PracticeServerOptions options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    if (!options_.log)
        options_.log = [](const QString& line) { fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    server_ = new QWebSocketServer(u"lumrik-server"_s, QWebSocketServer::SecureMode, this);
    QSslConfiguration tls = options_.tls;
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // devices prove themselves by signing in, not by certificate
    server_->setSslConfiguration(tls);
    connect(server_, &QWebSocketServer::newConnection, this, &PracticeServer::onNewConnection);
    // An interval of zero or less leaves the timer out; runMailJobs() then runs only when called
    // directly.
    if (options_.mailJobsInterval.count() > 0) {
        mailJobsTimer_ = options_.scheduler->periodic(
            std::chrono::duration_cast<Scheduler::Duration>(options_.mailJobsInterval), [this] { runMailJobs(); });
    }
}

// Returns false only when a run is still going or the server is stopping. Having no practice with
// a secret counts as done and returns true.
bool PracticeServer::runMailJobs()
{
    if (mailJobsRunning_ || stopping_)
        return false;
    // Each practice under the account its administrator made for the jobs, whether or not a device is
    // signed in; the devices run them too while they are open. Runs over one practice take their turns and
    // prepare each mail once, so devices and other server processes running them as well change nothing.
    QStringList problems;
    const std::map<qint64, QString> secrets = options_.mailJobSecrets ? options_.mailJobSecrets(problems) : std::map<qint64, QString>();
    for (const QString& problem : problems)
        log(u"mail_jobs_refused"_s, u"reason=\"%1\""_s.arg(problem));
    // A practice whose secret is no longer delivered loses its client here, and its session with
    // it.
    std::erase_if(mailJobAccounts_, [&](const auto& entry) { return !secrets.contains(entry.first); });
    std::vector<std::shared_ptr<MailJobAccount>> accounts;
    for (const auto& [officeId, secret] : secrets) {
        std::shared_ptr<MailJobAccount>& account = mailJobAccounts_[officeId];
        // An account is kept from run to run so that its session can be used again. A new entry
        // starts as a null pointer; a changed secret replaces the whole account, because the old
        // client is signed in with the old one.
        if (!account || account->secret != secret) {
            account = std::make_shared<MailJobAccount>();
            account->officeId = officeId;
            account->secret = secret;
            account->client = std::shared_ptr<PostgresBackend>(options_.engine->newClient());
        }
        accounts.push_back(account);
    }
    if (accounts.empty())
        return true;
    // Set before the coroutine starts: a QCoro task runs at once up to its first suspension, so a
    // run that never suspends would clear the flag first and a later set would block all further
    // runs.
    mailJobsRunning_ = true;
    detach(runMailJobsWith(QPointer<PracticeServer>(this), std::move(accounts)));
    return true;
}

// Runs one practice's jobs, with a second attempt only after status 401. For example, a kept
// session whose token ran out gets 401, is refreshed and the jobs run again. If the second attempt
// gets 401 too, that answer is returned and the caller logs status_401. It works only on the
// account, not on the server's state.
QCoro::Task<FunctionResponse> PracticeServer::runMailJobsOf(std::shared_ptr<MailJobAccount> account)
{
    FunctionResponse answer;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!account->client->currentSession())
            co_await account->client->signInForMailJobs(account->officeId, account->secret);
        answer = co_await account->client->invoke(QString::fromLatin1(kRunMailJobsFunction), Row::object());
        if (answer.status != 401) {
            // What goes out without approval leaves now, not when a device next asks.
            if (answer.status == 200 && answer.data.is_object() && answer.data.value("queued", 0) > 0) {
                const FunctionResponse sent = co_await account->client->invoke(QString::fromLatin1(kSendQueuedEmailsFunction), Row::object());
                // Added to the answer so that the caller can tell mails that were prepared but not
                // sent from a failed run.
                answer.data["delivery_status"] = sent.status;
            }
            break;
        }
        // The token ran out (or the session ended): renewed, else signed in anew.
        bool renewed = false;
        try {
            co_await account->client->refreshSession();
            renewed = true;
        } catch (const BackendError&) {
        }
        if (!renewed)
            account->client->useSession(std::nullopt);
    }
    co_return answer;
}

// Works through the practices one after another; a failure is logged and counted, and the next
// practice still gets its turn. The accounts are held by value, so they stay valid even if the map
// in the server changes meanwhile.
QCoro::Task<void> PracticeServer::runMailJobsWith(QPointer<PracticeServer> self, std::vector<std::shared_ptr<MailJobAccount>> accounts)
{
    int prepared = 0;
    int failed = 0;
    for (const std::shared_ptr<MailJobAccount>& account : accounts) {
        QString reason;
        int delivery = 200;
        try {
            const FunctionResponse answer = co_await runMailJobsOf(account);
            if (answer.status >= 200 && answer.status < 300 && answer.data.is_object()) {
                prepared += answer.data.value("prepared", 0);
                // No delivery_status means nothing was queued for sending, which counts as 200 and
                // is not logged.
                delivery = answer.data.value("delivery_status", 200);
            } else {
                reason = u"status_%1"_s.arg(answer.status);
            }
        } catch (const BackendError& error) {
            reason = error.code.left(40);
        } catch (const std::exception&) {
            reason = u"internal_error"_s;
        }
        // The server may have been destroyed during the wait; from here on its members are used
        // again.
        if (!self)
            co_return;
        if (!reason.isEmpty()) {
            ++failed;
            self->log(u"mail_jobs_failed"_s, u"practice=%1 reason=%2"_s.arg(account->officeId).arg(reason));
        } else if (delivery != 200) {
            // Prepared, but waiting: the practice's mail server or its password on this server is missing.
            self->log(u"mail_jobs_not_sent"_s, u"practice=%1 status=%2"_s.arg(account->officeId).arg(delivery));
        }
    }
    // Cleared only after the last practice, so a timer tick during a long run is skipped, not
    // stacked.
    self->mailJobsRunning_ = false;
    if (prepared > 0 || failed > 0)
        self->log(u"mail_jobs"_s, u"practices=%1 prepared=%2 failed=%3"_s.arg(accounts.size()).arg(prepared).arg(failed));
}

PracticeServer::~PracticeServer()
{
    for (auto& [socket, device] : devices_) {
        // Marked closed before the abort: should the abort report the disconnect straight away,
        // onClosed() returns early and does not erase from the map this loop is walking.
        device->closed = true;
        if (device->socket)
            device->socket->abort();
    }
    devices_.clear();
}

void PracticeServer::registerServerFunction(const QString& name, ServerFunction function)
{
    options_.engine->registerServerFunction(name, std::move(function));
}

void PracticeServer::registerMailFunction(const QString& name, MailFunction function)
{
    options_.engine->registerMailFunction(name, std::move(function));
}

bool PracticeServer::listen(const QHostAddress& address, quint16 port)
{
    if (!server_->listen(address, port))
        return false;
    // Logs the port really in use, which differs from the argument when that was 0 and the system
    // chose one.
    log(u"start"_s, u"address=%1 port=%2"_s.arg(address.toString()).arg(server_->serverPort()));
    return true;
}

quint16 PracticeServer::port() const
{
    return server_->serverPort();
}

QString PracticeServer::errorString() const
{
    return server_->errorString();
}

int PracticeServer::deviceCount() const
{
    return int(devices_.size());
}

// Writes one line of key=value fields, such as "time=... event=start address=... port=...". The
// separating space is added only when there are fields.
void PracticeServer::log(const QString& event, const QString& fields) const
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    options_.log(u"time=%1 event=%2%3"_s.arg(time, event, fields.isEmpty() ? QString() : u" "_s + fields));
}

void PracticeServer::onNewConnection()
{
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        // While the server stops, a late connection is turned away the same way as one beyond the
        // device limit, and is logged as limit=devices too.
        if (stopping_ || int(devices_.size()) >= options_.limits.maxDevices) {
            log(u"limit_hit"_s, u"limit=devices address=%1"_s.arg(socket->peerAddress().toString()));
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            socket->deleteLater();
            continue;
        }
        // A pending socket is a child of the listening server; from now on its lifetime follows
        // this object.
        socket->setParent(this);
        // A frame beyond the largest upload ends the connection at once (the WebSocket's "too much data").
        socket->setMaxAllowedIncomingMessageSize(quint64(options_.limits.maxUploadBytes * 4 / 3 + options_.limits.maxRequestBytes));
        auto device = std::make_shared<Device>();
        device->socket = socket;
        device->address = socket->peerAddress().toString();
        device->client = std::shared_ptr<PostgresBackend>(options_.engine->newClient());
        // The bucket starts full, so a device may send its whole burst right after connecting.
        device->requests = Bucket{options_.limits.requestBurst, options_.clock->nowMicros()};
        devices_[socket] = device;
        // The handlers live as long as the socket. A shared pointer in them would keep the device
        // and its database client alive after onClosed() has let go of it.
        std::weak_ptr<Device> weak = device;
        connect(socket, &QWebSocket::textMessageReceived, this, [this, weak](const QString& text) {
            if (const std::shared_ptr<Device> device = weak.lock())
                onText(device, text);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, weak](const QByteArray&) {
            if (const std::shared_ptr<Device> device = weak.lock())
                refuse(device, 0, BackendError(u"Der Praxisserver nimmt nur Textnachrichten an."_s, u"invalid_request"_s));
        });
        connect(socket, &QWebSocket::disconnected, this, [this, weak] {
            if (const std::shared_ptr<Device> device = weak.lock())
                onClosed(device);
        });
        log(u"device_connected"_s, u"address=%1 devices=%2"_s.arg(device->address).arg(devices_.size()));
    }
}

// Takes a device out of service once; a second call does nothing.
void PracticeServer::onClosed(const std::shared_ptr<Device>& device)
{
    if (device->closed)
        return;
    // From here push() drops whatever is meant for this device, including replies of requests that
    // are still running.
    device->closed = true;
    if (device->socket && device->socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        log(u"limit_hit"_s, u"limit=frame_size address=%1"_s.arg(device->address));
    // Its channels stop listening now; its client (and the database connection of its channels) goes once
    // the requests still in flight have finished with it.
    for (auto& [name, channel] : device->channels)
        detach(device->client->removeChannel(channel));
    device->channels.clear();
    QWebSocket* socket = device->socket.data();
    // The caller's shared pointer keeps the device valid beyond this line.
    devices_.erase(socket);
    // Deleted later, not now, because this runs inside a signal of that very socket.
    if (socket)
        socket->deleteLater();
    log(u"device_disconnected"_s, u"address=%1 devices=%2"_s.arg(device->address).arg(devices_.size()));
}

void PracticeServer::answer(const std::shared_ptr<Device>& device, qint64 id, const Row& result)
{
    push(device, Row{{"id", id}, {"ok", true}, {"result", result}});
}

void PracticeServer::refuse(const std::shared_ptr<Device>& device, qint64 id, const BackendError& error)
{
    push(device, Row{{"id", id}, {"ok", false}, {"error", errorToJson(error)}});
}

// The single way out to a device. A reply that comes too late for its connection is dropped
// without an error, so callers need not check.
void PracticeServer::push(const std::shared_ptr<Device>& device, const Row& frame)
{
    if (device->closed || !device->socket)
        return;
    device->socket->sendTextMessage(QString::fromUtf8(frameText(frame)));
}

// A token bucket: it fills by perSecond up to burst, and a request costs one token. With 10 per
// second, a burst of 20 and 0.5 tokens left, 0.2 seconds later it holds 2.5, so the request passes
// and 1.5 remain. Fractions are kept on refusal as well, so frequent refused calls do not stop it
// from filling. A clock that steps back counts as no time passed.
bool PracticeServer::takeToken(Bucket& bucket, double perSecond, double burst)
{
    const qint64 now = options_.clock->nowMicros();
    const double elapsed = double(std::max<qint64>(0, now - bucket.refilledAtMicros)) / 1e6;
    bucket.refilledAtMicros = now;
    bucket.tokens = std::min(burst, bucket.tokens + elapsed * perSecond);
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

// Limits an account across all its devices, in addition to the bucket of the single connection.
bool PracticeServer::takeAccountToken(const QString& userId)
{
    const PracticeServerLimits& limits = options_.limits;
    auto found = accounts_.find(userId);
    if (found == accounts_.end()) {
        // Buckets that have filled up again hold nothing worth keeping.
        const qint64 now = options_.clock->nowMicros();
        // Cleaned up only when a new account appears. Dropping a full bucket changes nothing, as a
        // new one starts full: with 5 per second and a burst of 100, one left at 40 can go after
        // 12 seconds.
        std::erase_if(accounts_, [&](const auto& entry) {
            const double elapsed = double(now - entry.second.refilledAtMicros) / 1e6;
            return entry.second.tokens + elapsed * limits.accountRequestsPerSecond >= limits.accountRequestBurst;
        });
        found = accounts_.emplace(userId, Bucket{limits.accountRequestBurst, now}).first;
    }
    return takeToken(found->second, limits.accountRequestsPerSecond, limits.accountRequestBurst);
}

// The window is one minute from its first failure and does not slide. With a limit of 5 and the
// fifth failure 20 seconds in, the address waits the remaining 40 seconds. An expired window is
// removed on the way.
bool PracticeServer::signInBlocked(const QString& address)
{
    auto found = signIns_.find(address);
    if (found == signIns_.end())
        return false;
    if (options_.clock->nowMicros() - found->second.startMicros >= 60'000'000) {
        signIns_.erase(found);
        return false;
    }
    return found->second.failures >= options_.limits.signInFailuresPerMinute;
}

void PracticeServer::noteSignInFailure(const QString& address)
{
    SignInWindow& window = signIns_[address];
    const qint64 now = options_.clock->nowMicros();
    // A count of 0 marks an entry just created by the lookup above; an old window is started
    // afresh in the same way. A successful sign-in does not reset the count.
    if (window.failures == 0 || now - window.startMicros >= 60'000'000) {
        window.startMicros = now;
        window.failures = 0;
    }
    ++window.failures;
}

// Checks a frame from the cheapest test to the dearest: readable, size, greeting, stopping,
// request rates, blocked sign-ins, ended session. The order matters, since the size limit depends
// on the operation and nothing but "hello" is accepted before the greeting.
void PracticeServer::onText(const std::shared_ptr<Device>& device, const QString& text)
{
    // Sizes are measured in UTF-8 bytes, not in characters: an umlaut counts as two.
    const QByteArray utf8 = text.toUtf8();
    Row frame = parseFrame(utf8);
    const qint64 id = frameId(frame);
    if (frame.is_null()) {
        refuse(device, 0, BackendError(u"Ungültige Nachricht an den Praxisserver."_s, u"invalid_request"_s));
        return;
    }
    const QString op = server_protocol::text(frame, "op");
    // Base64 makes 4 characters out of 3 bytes, so an upload limit of 3 MB allows a frame of 4 MB,
    // plus 4096 bytes for the other fields. The refusal still names the 3 MB.
    const qint64 limit = op == u"upload" ? options_.limits.maxUploadBytes * 4 / 3 + 4096 : options_.limits.maxRequestBytes;
    if (utf8.size() > limit) {
        log(u"limit_hit"_s, u"limit=request_size op=%1 bytes=%2 address=%3"_s.arg(op).arg(utf8.size()).arg(device->address));
        refuse(device, id, tooLarge(op == u"upload" ? options_.limits.maxUploadBytes : options_.limits.maxRequestBytes));
        return;
    }
    if (!device->greeted) {
        const int version = frame.contains("version") && frame.at("version").is_number_integer() ? frame.at("version").get<int>() : 0;
        // A missing or non-integer version counts as 0 and is refused like one that is too old.
        // The refusal is sent before the close, so the device learns the reason.
        if (op != u"hello" || version < kOldestDeviceVersion) {
            log(u"device_refused"_s, u"reason=version version=%1 address=%2"_s.arg(version).arg(device->address));
            refuse(device, id, BackendError(updateRequiredMessage(), u"update_required"_s));
            device->socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            return;
        }
        device->greeted = true;
        QString urlBase = options_.engine->functionUrl(QString());
        // Cuts 14 characters, the length of that path; the result is right only as long as
        // functionUrl() of an empty name ends with it.
        urlBase.chop(QStringLiteral("/functions/v1/").size());
        answer(device, id, Row{{"version", kVersion}, {"url_base", urlBase.toStdString()}});
        return;
    }
    if (stopping_) {
        // 08006 is PostgreSQL's code for a failed connection, so a stopping server looks to the
        // device like a lost one.
        refuse(device, id, BackendError(u"Der Praxisserver wird gerade beendet."_s, u"08006"_s));
        return;
    }
    const auto tooMany = [] {
        return BackendError(u"Zu viele Anfragen in kurzer Zeit. Bitte versuche es gleich noch einmal."_s, u"rate_limited"_s);
    };
    // The device's token is spent first and is not given back if the account's limit then refuses
    // the request.
    if (!takeToken(device->requests, options_.limits.requestsPerSecond, options_.limits.requestBurst)) {
        log(u"limit_hit"_s, u"limit=request_rate address=%1"_s.arg(device->address));
        refuse(device, id, tooMany());
        return;
    }
    // The account by its id only: its address is personal data.
    if (const std::optional<AuthSession> session = device->client->currentSession();
        session && !session->user.id.isEmpty() && !takeAccountToken(session->user.id)) {
        log(u"limit_hit"_s, u"limit=account_rate user=%1 address=%2"_s.arg(session->user.id, device->address));
        refuse(device, id, tooMany());
        return;
    }
    if (op == u"sign_in" && signInBlocked(device->address)) {
        log(u"sign_in_refused"_s, u"reason=rate_limit address=%1"_s.arg(device->address));
        refuse(device, id, BackendError(u"Zu viele fehlgeschlagene Anmeldungen. Bitte warte eine Minute und versuche es dann erneut."_s,
                                        u"over_request_rate_limit"_s));
        return;
    }
    if (device->ended && kDataOps.contains(op)) {
        refuse(device, id, sessionEnded());
        return;
    }
    // These are answered here without serve(), so they do not count as in flight. Unsubscribing
    // from an unknown channel is answered as a success.
    if (op == u"subscribe" || op == u"unsubscribe" || op == u"ping") {
        if (op == u"subscribe")
            subscribe(device, frame);
        else if (op == u"unsubscribe") {
            const auto found = device->channels.find(server_protocol::text(frame, "channel"));
            if (found != device->channels.end()) {
                detach(device->client->removeChannel(found->second));
                device->channels.erase(found);
            }
        }
        answer(device, id, Row::object());
        return;
    }
    // Not awaited: a device may have several requests running, and their replies can arrive in
    // another order than they were sent. The id tells them apart.
    detach(serve(QPointer<PracticeServer>(this), device, std::move(frame)));
}

// Opens a channel and passes its changes and status on as "push" frames, which carry the device's
// key instead of a request id.
void PracticeServer::subscribe(const std::shared_ptr<Device>& device, const Row& frame)
{
    // The device's key of the channel; names may repeat among its channels.
    const QString name = server_protocol::text(frame, "channel");
    // Reusing a key replaces the earlier channel, so changes are not delivered twice under one
    // key.
    if (const auto found = device->channels.find(name); found != device->channels.end()) {
        detach(device->client->removeChannel(found->second));
        device->channels.erase(found);
    }
    std::shared_ptr<RealtimeChannel> channel = device->client->channel(server_protocol::text(frame, "name"));
    // One listener per table: the device applies its own event and equality filters to what it gets, so a
    // change reaches it once however many of its listeners want it.
    QStringList tables;
    if (frame.contains("tables") && frame.at("tables").is_array()) {
        for (const Row& table : frame.at("tables"))
            if (table.is_string() && !tables.contains(rowString(table)))
                tables << rowString(table);
    }
    // The device owns the channel and the channel its callbacks; a shared pointer in them would
    // close a circle and none would ever be freed.
    std::weak_ptr<Device> weak = device;
    QPointer<PracticeServer> self(this);
    for (const QString& table : tables) {
        channel->onPostgresChanges(ChangeEventFilter::All, table, std::nullopt, [self, weak, name](const ChangeEvent& change) {
            const std::shared_ptr<Device> device = weak.lock();
            if (self && device)
                self->push(device, Row{{"push", "change"}, {"channel", name.toStdString()}, {"change", changeToJson(change)}});
        });
    }
    channel->subscribe([self, weak, name](ChannelStatus status, const std::optional<QString>& error) {
        const std::shared_ptr<Device> device = weak.lock();
        if (!self || !device)
            return;
        Row frame{{"push", "status"}, {"channel", name.toStdString()}, {"status", channelStatusName(status).toStdString()}};
        if (error)
            frame["error"] = error->toStdString();
        self->push(device, frame);
    });
    device->channels[name] = std::move(channel);
}

// Runs one request to its reply and turns whatever run() throws into a refusal, so no exception
// leaves this task. Needs the server alive on entry; after that only the guarded pointer tells.
QCoro::Task<void> PracticeServer::serve(QPointer<PracticeServer> self, std::shared_ptr<Device> device, Row frame)
{
    const qint64 id = frameId(frame);
    const QString op = server_protocol::text(frame, "op");
    // shutdown() waits for this count to fall to 0.
    ++self->inFlight_;
    // A refresh of this device's session retires the access token a request already carries: such a request
    // is refused as if the session had ended, though only its token is old.
    const bool dataOp = kDataOps.contains(op);
    std::optional<Row> retry;
    // The first attempt moves the frame away, so a copy is kept for the second. Operations that
    // are never repeated save themselves that copy.
    if (dataOp)
        retry = frame;
    QString tokenUsed;
    std::optional<Row> result;
    std::optional<BackendError> error;
    for (int attempt = 0; attempt < 2 && !result; ++attempt) {
        error.reset();
        // Taken anew for each attempt. Example: a request starts with token A, a refresh sets B
        // meanwhile, and the request is refused as session_not_found. A differs from B, so it runs
        // once more, now with B.
        tokenUsed = accessTokenOf(*device);
        Row request = attempt == 0 ? std::move(frame) : *retry;
        try {
            Row value = co_await self->run(device, op, std::move(request));
            result = std::move(value);
        } catch (const BackendError& failure) {
            error = failure;
        } catch (const std::exception& failure) {
            // The device gets only a general message; the details go to the log, cut to 200
            // characters.
            error = BackendError(u"Interner Fehler des Praxisservers."_s, u"internal_error"_s);
            if (self)
                self->log(u"request_failed"_s, u"op=%1 error=%2"_s.arg(op, QString::fromUtf8(failure.what()).left(200)));
        }
        if (!self)
            co_return;
        // Refused before it began: once more with the renewed token.
        if (!error || !dataOp || error->code != u"session_not_found" || !renewedSince(*device, tokenUsed))
            break;
    }
    --self->inFlight_;
    if (error) {
        const bool ended = error->code == u"session_not_found" || error->code == u"refresh_token_not_found";
        // Asked again for the token of the last attempt: if the device got a newer session in the
        // meantime, that one must not be thrown away because of an old refusal.
        if (ended && !renewedSince(*device, tokenUsed)) {
            // Ended elsewhere (signed out everywhere, or removed): this device's session is gone too.
            device->client->useSession(std::nullopt);
            device->ended = true;
            // Sent before the refusal, so the device hears that its session is gone before its
            // request fails.
            self->push(device, Row{{"push", "session_ended"}});
        }
        self->refuse(device, id, *error);
    } else {
        self->answer(device, id, *result);
    }
}

// Carries out one operation and returns the result for the reply; every failure is thrown and
// handled in serve(). Data operations go through a view with the request's own headers. Session
// operations and the password change use the device's client itself, because its session has to
// hold for later requests too.
QCoro::Task<Row> PracticeServer::run(std::shared_ptr<Device> device, QString op, Row frame)
{
    // Everything of `this` is read before the first suspension; what follows holds only the device.
    const PracticeServerLimits limits = options_.limits;
    QPointer<PracticeServer> self(this);
    std::unique_ptr<BackendClient> view = device->client->withHeaders(
        headersFromJson(frame.contains("headers") ? frame.at("headers") : Row::object()));
    // A missing key yields null, which rpc and invoke turn into an empty object. The reference to
    // the frame stays valid over suspensions, as the parameter lives in the coroutine.
    const auto member = [&](const char* key) { return frame.contains(key) ? frame.at(key) : Row(); };

    if (op == u"table") {
        TableResult result = co_await view->execute(tableRequestFromJson(member("request")));
        co_return tableResultToJson(result);
    }
    if (op == u"rpc") {
        Row params = member("params");
        if (params.is_null())
            params = Row::object();
        const QString name = server_protocol::text(frame, "name");
        Row value = co_await view->rpc(name, std::move(params));
        co_return Row{{"value", std::move(value)}};
    }
    if (op == u"invoke") {
        Row body = member("body");
        if (body.is_null())
            body = Row::object();
        const QString name = server_protocol::text(frame, "name");
        FunctionResponse response = co_await view->invoke(name, std::move(body));
        co_return Row{{"status", response.status}, {"data", std::move(response.data)}};
    }
    if (op == u"upload") {
        const QByteArray bytes = QByteArray::fromBase64(server_protocol::text(frame, "bytes").toLatin1());
        // Checked again after decoding: the frame limit in onText() has 4096 bytes to spare, which
        // could hold about 3 KB more than allowed.
        if (bytes.size() > limits.maxUploadBytes)
            throw tooLarge(limits.maxUploadBytes);
        UploadOptions options;
        options.contentType = server_protocol::text(frame, "content_type");
        options.cacheControl = server_protocol::text(frame, "cache_control");
        options.upsert = frame.value("upsert", false);
        co_await view->upload(server_protocol::text(frame, "bucket"), server_protocol::text(frame, "path"), bytes, options);
        co_return Row::object();
    }
    if (op == u"download" || op == u"download_url") {
        QByteArray bytes;
        if (op == u"download")
            bytes = co_await view->download(server_protocol::text(frame, "bucket"), server_protocol::text(frame, "path"));
        else
            bytes = co_await view->downloadUrl(server_protocol::text(frame, "url"));
        co_return Row{{"bytes", bytes.toBase64().toStdString()}};
    }
    if (op == u"signed_url") {
        const int expires = frame.value("expires_in", 60);
        const QString url = co_await view->createSignedUrl(server_protocol::text(frame, "bucket"), server_protocol::text(frame, "path"), expires);
        co_return Row{{"url", url.toStdString()}};
    }
    if (op == u"remove") {
        QStringList paths;
        // Entries that are not strings are skipped, and the answer lists only what the backend
        // reports as removed.
        if (frame.contains("paths") && frame.at("paths").is_array())
            for (const Row& path : frame.at("paths"))
                if (path.is_string())
                    paths << rowString(path);
        const QStringList removed = co_await view->remove(server_protocol::text(frame, "bucket"), paths);
        Row list = Row::array();
        for (const QString& path : removed)
            list.push_back(path.toStdString());
        co_return Row{{"paths", std::move(list)}};
    }
    if (op == u"sign_in") {
        const QString address = device->address;
        try {
            AuthSession session = co_await device->client->signInWithPassword(server_protocol::text(frame, "email"),
                                                                               server_protocol::text(frame, "password"));
            // Lifts the block on data operations that serve() set when the earlier session ended.
            device->ended = false;
            co_return sessionToJson(session);
        } catch (const BackendError& error) {
            // Codes starting with 08 are connection errors and say nothing about the password. If
            // they counted, a database outage would soon lock out the address.
            if (self && !error.code.startsWith(u"08"_s)) {
                self->noteSignInFailure(address);
                self->log(u"sign_in_refused"_s, u"reason=%1 address=%2"_s.arg(error.code, address));
            }
            throw;
        }
    }
    if (op == u"sign_in_otp") {
        co_await device->client->signInWithOtp(server_protocol::text(frame, "email"), server_protocol::text(frame, "redirect_to"));
        co_return Row::object();
    }
    if (op == u"session_from_link") {
        AuthSession session = co_await device->client->sessionFromLink(server_protocol::text(frame, "link"));
        device->ended = false;
        co_return sessionToJson(session);
    }
    if (op == u"use_session") {
        device->client->useSession(sessionFromJson(member("session")));
        device->ended = false;
        co_return Row::object();
    }
    if (op == u"refresh") {
        // The device's own refresh token: after a reconnect, or at its start from the token it kept.
        const std::optional<AuthSession> before = device->client->currentSession();
        const QString token = server_protocol::text(frame, "refresh_token");
        if (!token.isEmpty()) {
            // Only the refresh token is replaced; the rest of the current session is kept. Without
            // one, as after a reconnect, an empty session carries the token.
            AuthSession held = before.value_or(AuthSession{});
            held.refreshToken = token;
            device->client->useSession(held);
        }
        std::optional<AuthSession> renewed;
        try {
            AuthSession session = co_await device->client->refreshSession();
            renewed = session;
        } catch (const BackendError& error) {
            // A token older than the session this device already renewed to (two refreshes crossed): that
            // session stands.
            const bool stale = error.code == u"refresh_token_not_found" && before && !device->ended
                               && !before->refreshToken.isEmpty() && before->refreshToken != token;
            if (!stale)
                throw;
            // Puts back the session that was overwritten with the older token above; the device
            // gets it as the answer, as if the refresh had worked.
            device->client->useSession(before);
            renewed = before;
        }
        device->ended = false;
        co_return sessionToJson(*renewed);
    }
    if (op == u"sign_out") {
        co_await device->client->signOut(signOutScopeFromName(server_protocol::text(frame, "scope")));
        co_return Row::object();
    }
    if (op == u"update_password") {
        AuthUser user = co_await device->client->updatePassword(server_protocol::text(frame, "password"));
        co_return userToJson(user);
    }
    // The unknown name comes from the device, so only 40 characters of it go into the message.
    throw BackendError(u"Unbekannte Anfrage an den Praxisserver: %1"_s.arg(op.left(40)), u"invalid_request"_s);
}

// Stops in stages: take no new work, give running requests the grace period, then close the
// connections. Mail job runs are not part of the count and are not waited for.
QCoro::Task<void> PracticeServer::shutdown()
{
    // Set before the first wait, so frames and mail job ticks that arrive during it are already
    // refused.
    stopping_ = true;
    server_->close();
    log(u"stopping"_s, u"requests_in_flight=%1 devices=%2"_s.arg(inFlight_).arg(devices_.size()));
    // Milliseconds to microseconds: a grace of 5000 becomes 5,000,000. It uses the system's clock,
    // not the one from the options, to match the real timers in the loop below.
    const qint64 deadline = Clock::system().nowMicros() + qint64(options_.limits.shutdownGrace.count()) * 1000;
    QPointer<PracticeServer> self(this);
    // Looks every 20 ms. The event loop keeps running between the looks, which the open requests
    // need in order to finish.
    while (self && self->inFlight_ > 0 && Clock::system().nowMicros() < deadline) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20);
        co_await qCoro(&timer, &QTimer::timeout);
    }
    if (!self)
        co_return;
    // A copy, because closing a socket can lead to onClosed(), which erases from devices_.
    const auto devices = devices_;
    for (const auto& [socket, device] : devices) {
        if (device->socket)
            device->socket->close(QWebSocketProtocol::CloseCodeGoingAway, u"Der Praxisserver wird beendet."_s);
    }
    log(u"stopped"_s, u"requests_unfinished=%1"_s.arg(inFlight_));
}
