/*
 * Turns backend calls into JSON frames on one WebSocket and the answers back into results. A
 * ServerBackend and the views made from it share one ServerConnection, which holds the socket,
 * session, headers, channels and the requests awaiting an answer. A call builds its frame,
 * ensureReady() connects when needed, sendRequest() files a promise under a fresh id, and onText()
 * finishes it when the answer with that id arrives. Pushed frames go to the channels or end the
 * session instead. Requests wait until the hello exchange has succeeded, and a known session is
 * sent ahead of them.
 */
#include "backend/server/server_backend.h"

#include <map>

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QSslConfiguration>
#include <QWebSocket>

#include "backend/local_storage.h"
#include "backend/queued_realtime_channel.h"
#include "backend/server/server_protocol.h"
#include "platform/async/detach.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/stream_controller.h"
#include "platform/backend/backend_headers.h"

using namespace Qt::StringLiterals;
using namespace server_protocol;

namespace {

// The "08" at the start of the code carries meaning: lost() reports the server unreachable for it,
// and runServerSignOut() does not pass it on to the caller.
BackendError unreachableError()
{
    return BackendError(u"Der Praxisserver ist nicht erreichbar."_s, u"08006"_s);
}

// The access token is refreshed this long before it expires.
constexpr qint64 kServerRefreshMarginMicros = 60'000'000;

} // namespace

// Channel and connection hold each other weakly, so a subscription keeps neither alive. The server
// is told the tables alone; event and filter are matched on this side by offer().
class ServerRealtimeChannel final : public QueuedRealtimeChannel {
public:
    ServerRealtimeChannel(QString name, QString key, std::weak_ptr<ServerConnection> connection)
        : QueuedRealtimeChannel(std::move(name)), key(std::move(key)), connection_(std::move(connection))
    {
    }
    void addTable(const QString& table)
    {
        // Two bindings on the same table name it once in the subscribe frame.
        if (!tables.contains(table))
            tables << table;
    }
    RealtimeChannel& onPostgresChanges(ChangeEventFilter event, const QString& table, std::optional<ChangeFilter> filter,
                                       ChangeCallback callback) override
    {
        addTable(table);
        return QueuedRealtimeChannel::onPostgresChanges(event, table, std::move(filter), std::move(callback));
    }
    // Read when the subscribe frame is built; a table bound after that is not part of the running
    // subscription.
    QStringList tables;
    // Names may repeat; the key tells this channel's frames from those of another of the same name.
    const QString key;

protected:
    void join() override;

private:
    std::weak_ptr<ServerConnection> connection_;
};

// Goes from Disconnected to Connecting in open(), to Ready in onHello(), and back through lost().
// It must be owned by a shared_ptr: the socket handlers and timers get weak_from_this(), so a late
// signal finds no connection instead of a destroyed one.
struct ServerConnection : std::enable_shared_from_this<ServerConnection> {
    enum class State { Disconnected, Connecting, Ready };

    ServerBackendOptions options;
    QUrl url;
    // Receiver of the socket's handlers and of the connect timeout; lost() and the destructor
    // detach the handlers by naming it.
    QObject context;
    QWebSocket* socket = nullptr;
    State state = State::Disconnected;
    std::shared_ptr<QPromise<bool>> ready; // while connecting
    // Why the last attempt or connection ended. onConnected() and onHello() set it before they
    // abort, so that the disconnected handler can pass on the real reason; open() clears it.
    std::optional<BackendError> lastFailure;
    int failures = 0;
    // Until this moment ensureReady() repeats lastFailure instead of connecting again.
    qint64 retryAtMicros = 0;
    // Request ids start at 1. The hello uses 0 and the session frame -1, so neither meets a
    // waiting request.
    qint64 lastId = 0;
    quint64 lastChannel = 0;
    // Requests sent and not yet answered, by id. The map keeps the promise alive while the caller
    // holds just its future.
    std::map<qint64, std::shared_ptr<QPromise<Row>>> pending;
    // Arrives with the hello answer and stays after a disconnect. It is empty before the first
    // hello, and so is the base of the URLs built from it.
    QString urlBase;
    // What the server presented on the last accepted connect. A certificate that fails the pin is
    // not stored here.
    QString fingerprint;

    std::optional<AuthSession> session;
    // The refresh under way: a second one would send the refresh token this one is about to retire.
    struct Refresh {
        // Wakes the callers that joined this refresh. They then read failure or session, so one of
        // the two must be set before it finishes.
        QPromise<bool> done;
        std::optional<AuthSession> session;
        std::exception_ptr failure;
    };
    std::shared_ptr<Refresh> refreshing;
    // Shared by the client and its views; a view's own extra headers are laid over these per
    // request.
    BackendHeaders headers;
    StreamController<AuthChange> authChanges;
    Subscription refreshTimer;
    // Keyed by the channel's key, not its name. Entries may have expired, so readers lock them
    // first.
    std::map<QString, std::weak_ptr<ServerRealtimeChannel>> channels;
    StreamController<bool> reachability;
    // Empty until the first connect succeeds or fails, which is neither reachable nor unreachable.
    std::optional<bool> reachable;

    ~ServerConnection()
    {
        refreshTimer.cancel();
        // The handlers are detached first, so that aborting does not signal into an object being
        // destroyed.
        if (socket) {
            socket->disconnect(&context);
            socket->abort();
            delete socket;
        }
        failPending(unreachableError());
    }

    void setReachable(bool now)
    {
        // An empty value equals neither true nor false, so the first finding is announced too;
        // later ones just when they differ.
        if (reachable == now)
            return;
        reachable = now;
        reachability.add(now);
    }

    void failPending(const BackendError& error)
    {
        // Emptied before the promises finish, so a request made in response lands in the fresh map
        // and is not failed along with the old ones.
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& [id, promise] : waiting) {
            // Shaped like a refusal from the server, so requestOf() turns both into an exception
            // in the same way.
            promise->addResult(Row{{"ok", false}, {"error", errorToJson(error)}});
            promise->finish();
        }
    }

    void finishConnecting(bool ok)
    {
        // Moving the promise out leaves ready empty, so a second call for the same attempt does
        // nothing.
        if (auto promise = std::move(ready)) {
            promise->addResult(ok);
            promise->finish();
        }
    }

    // The connection ended or never came up: requests in flight fail, channels end with CHANNEL_ERROR.
    void lost(const BackendError& error)
    {
        // Read before the state is overwritten: a connection that had been up does not count as a
        // failed attempt, and the next request may reconnect at once.
        const bool wasReady = state == State::Ready;
        state = State::Disconnected;
        if (socket) {
            // Detached first, because one broken attempt can raise both an error and a disconnect
            // and would be counted twice. Deleted later, because this often runs inside one of the
            // socket's own signals.
            socket->disconnect(&context);
            socket->deleteLater();
            socket = nullptr;
        }
        lastFailure = error;
        if (!wasReady) {
            ++failures;
            // Doubles from half a second: the first failure waits 0.5 s, the second 1 s, the sixth
            // 16 s. From the seventh on the shift stays at 6, and its 32 s are cut to 30 s. A
            // successful hello resets the count.
            retryAtMicros = options.clock->nowMicros() + std::min<qint64>(30'000'000, 500'000LL << std::min(failures - 1, 6));
        }
        // A refused version or a changed fingerprint comes from a server that did answer, so it
        // does not report the server unreachable.
        if (error.code.startsWith(u"08"_s))
            setReachable(false);
        failPending(error);
        finishConnecting(false);
        for (auto& [name, weak] : channels) {
            // Channels that already failed or left are passed over and get no second report.
            if (const auto channel = weak.lock(); channel && channel->isListening())
                channel->fail(ChannelStatus::ChannelError, u"Die Verbindung zum Praxisserver ist unterbrochen."_s);
        }
    }

    void send(const Row& frame)
    {
        if (socket)
            socket->sendTextMessage(QString::fromUtf8(frameText(frame)));
    }

    // Expects a ready connection. The promise is filed before the frame leaves, so the answer
    // finds it; the caller gets no exception here but an answer with "ok" false if the connection
    // is lost.
    std::shared_ptr<QPromise<Row>> sendRequest(Row frame)
    {
        const qint64 id = ++lastId;
        frame["id"] = id;
        auto promise = std::make_shared<QPromise<Row>>();
        promise->start();
        pending[id] = promise;
        send(frame);
        return promise;
    }

    // Starts one attempt and returns; the outcome comes through the ready promise. The attempt
    // succeeds in onHello() and not already when the socket connects.
    void open()
    {
        state = State::Connecting;
        ready = std::make_shared<QPromise<bool>>();
        ready->start();
        socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
        // The pinned fingerprint is the trust: no certificate authority vouches for a practice's server.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Lets the handshake finish with a certificate no authority signed, so that onConnected()
        // can read it and compare its fingerprint.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(tls);
        // 64 << 20 is 67,108,864 bytes. Downloads arrive as base64 in one message, which takes
        // four characters for three bytes, so about 48 MiB of content fit.
        socket->setMaxAllowedIncomingMessageSize(64 << 20);
        std::weak_ptr<ServerConnection> weak = weak_from_this();
        QObject::connect(socket, &QWebSocket::connected, &context, [weak] {
            if (const auto self = weak.lock())
                self->onConnected();
        });
        QObject::connect(socket, &QWebSocket::disconnected, &context, [weak] {
            // While connecting, a reason noted before the abort wins over the general one. A
            // connection that was ready ends as unreachable.
            if (const auto self = weak.lock())
                self->lost(self->lastFailure && self->state != State::Ready ? *self->lastFailure : unreachableError());
        });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &context, [weak](QAbstractSocket::SocketError) {
            // Limited to connecting: once the connection is ready, its end is handled by the
            // disconnected signal.
            if (const auto self = weak.lock(); self && self->state == State::Connecting)
                self->lost(self->lastFailure.value_or(unreachableError()));
        });
        // Ties the timeout to this socket. If the attempt fails after 2 s and another starts, the
        // old timer finds its socket gone or replaced and leaves the new attempt alone.
        QPointer<QWebSocket> attempt = socket;
        QTimer::singleShot(10'000, &context, [weak, attempt] {
            if (const auto self = weak.lock(); self && attempt && self->socket == attempt && self->state == State::Connecting)
                self->lost(unreachableError());
        });
        QObject::connect(socket, &QWebSocket::textMessageReceived, &context, [weak](const QString& text) {
            if (const auto self = weak.lock())
                self->onText(text);
        });
        // Cleared before connecting, so that a reason from an earlier attempt is not reported for
        // this one.
        lastFailure.reset();
        socket->open(url);
    }

    void onConnected()
    {
        // The fingerprint is checked before the hello is sent; no frame goes to a server that
        // fails the pin.
        const QString presented = certificateFingerprint(socket->sslConfiguration().peerCertificate());
        if (!options.pinnedFingerprint.isEmpty() && presented != options.pinnedFingerprint) {
            devLog(u"🔒 Praxisserver mit anderem Fingerabdruck abgelehnt"_s);
            lastFailure = BackendError(ServerBackend::fingerprintChangedMessage(options.pinnedFingerprint, presented),
                                       u"server_fingerprint_changed"_s);
            socket->abort();
            return;
        }
        fingerprint = presented;
        // Where the user is asked, the pin waits for the first sign-in (trustForSignIn).
        if (options.pinnedFingerprint.isEmpty() && !options.confirmFingerprint)
            pin(presented);
        // A negative option stands for the version this code speaks. The id 0 marks the answer as
        // the hello's.
        const int version = options.protocolVersion >= 0 ? options.protocolVersion : kVersion;
        send(Row{{"id", 0}, {"op", "hello"}, {"version", version}});
    }

    void pin(const QString& presented)
    {
        // Takes effect from the next connect on; the owner is told through onPinned so that the
        // pin can be kept beyond this object.
        options.pinnedFingerprint = presented;
        if (options.onPinned)
            options.onPinned(presented);
    }

    void onHello(const Row& answer)
    {
        if (!answer.value("ok", false)) {
            // Noted before the abort, so that lost() receives the server's own reason and
            // ensureReady() throws it to the waiting callers.
            lastFailure = errorFromJson(answer.value("error", Row::object()));
            devLog(u"⚠️ Praxisserver verweigert die Verbindung: "_s + lastFailure->message());
            if (socket)
                socket->abort();
            return;
        }
        const Row result = answer.value("result", Row::object());
        urlBase = text(result, "url_base");
        // Set before finishConnecting(), because ensureReady() checks the state again when its
        // callers resume.
        state = State::Ready;
        failures = 0;
        setReachable(true);
        // The session goes first: the server serves frames of one device in order.
        if (session)
            send(Row{{"id", -1}, {"op", "use_session"}, {"session", sessionToJson(*session)}});
        finishConnecting(true);
        // Channels that were joining when the connection came up.
        for (auto& [name, weak] : channels) {
            // Channels that ended with an earlier connection are not joined again here; their
            // owner has to subscribe anew.
            if (const auto channel = weak.lock(); channel && channel->state() == ChannelState::Joining)
                sendSubscribe(*channel);
        }
    }

    void sendSubscribe(const ServerRealtimeChannel& channel)
    {
        Row tables = Row::array();
        for (const QString& table : channel.tables)
            tables.push_back(table.toStdString());
        // The promise is not awaited: success or refusal of the join reaches the channel as a
        // status push.
        sendRequest(Row{{"op", "subscribe"}, {"channel", channel.key.toStdString()}, {"name", channel.name().toStdString()}, {"tables", std::move(tables)}});
    }

    void onText(const QString& text)
    {
        const Row frame = parseFrame(text.toUtf8());
        // Text that does not parse as a frame is dropped, and the connection stays up.
        if (frame.is_null())
            return;
        const QString kind = server_protocol::text(frame, "push");
        if (kind.isEmpty()) {
            const qint64 id = frame.value("id", qint64(0));
            // The hello's answer is recognised while connecting alone. Later a frame with id 0, or
            // without an id, finds no waiting request and is dropped.
            if (id == 0 && state == State::Connecting) {
                onHello(frame);
                return;
            }
            const auto found = pending.find(id);
            // Also the way out for the answer to the session frame, whose id -1 was not filed.
            if (found == pending.end())
                return;
            const std::shared_ptr<QPromise<Row>> promise = found->second;
            // Removed before it finishes, so isBusy() no longer counts it once the caller resumes.
            pending.erase(found);
            promise->addResult(frame);
            promise->finish();
            return;
        }
        const QString name = server_protocol::text(frame, "channel");
        const auto found = channels.find(name);
        // Null for a channel that was removed or released meanwhile; its late pushes are ignored.
        const std::shared_ptr<ServerRealtimeChannel> channel = found != channels.end() ? found->second.lock() : nullptr;
        if (kind == u"change" && channel) {
            // The server pushes by table. offer() drops what no binding's event and filter match.
            if (const std::optional<RowChange> change = changeFromJson(frame.value("change", Row::object())))
                channel->offer(*change);
        } else if (kind == u"status" && channel) {
            const std::optional<ChannelStatus> status = channelStatusFromName(server_protocol::text(frame, "status"));
            if (status == ChannelStatus::Subscribed)
                channel->joined();
            else if (status)
                channel->fail(*status, frame.contains("error") ? std::optional<QString>(server_protocol::text(frame, "error")) : std::nullopt);
        } else if (kind == u"session_ended") {
            dropSession();
        }
    }

    // Stores just the refresh token; restoreServerSession() exchanges it for a full session at the
    // next start. The write is not awaited, so signing in does not wait for the store.
    void persist()
    {
        if (!options.sessionStore)
            return;
        if (session)
            detach(options.sessionStore->write(options.sessionStoreKey, session->refreshToken));
        else
            detach(options.sessionStore->remove(options.sessionStoreKey));
    }

    // The one way a new session is taken over. The session is set first because persist() and
    // scheduleRefresh() read it, and the change is announced once both have run.
    AuthSession adopt(const AuthSession& next, AuthChangeEvent event)
    {
        session = next;
        persist();
        scheduleRefresh();
        authChanges.add(AuthChange{event, next});
        return next;
    }

    void dropSession()
    {
        // Without a session there is nothing to announce, so a sign-out followed by the server's
        // session_ended push reports SignedOut once.
        if (!session)
            return;
        session.reset();
        refreshTimer.cancel();
        persist();
        authChanges.add(AuthChange{AuthChangeEvent::SignedOut, std::nullopt});
    }

    void scheduleRefresh();
};

namespace {

using Connection = std::shared_ptr<ServerConnection>;

// Returns with the connection ready or throws the reason it is not. Callers that arrive while it
// connects wait for the same attempt instead of opening a second socket.
QCoro::Task<void> ensureReady(Connection connection)
{
    if (connection->state == ServerConnection::State::Ready)
        co_return;
    if (connection->state == ServerConnection::State::Disconnected) {
        // Within the waiting time the last failure is thrown again without touching the network.
        if (connection->lastFailure && connection->options.clock->nowMicros() < connection->retryAtMicros)
            throw *connection->lastFailure;
        connection->open();
    }
    QFuture<bool> future = connection->ready->future();
    const bool ok = co_await future;
    // The state is checked besides the result, since the connection may be lost between the
    // promise finishing and this caller resuming.
    if (!ok || connection->state != ServerConnection::State::Ready)
        throw connection->lastFailure.value_or(unreachableError());
}

// One request and its answer's result; the answer's error thrown.
QCoro::Task<Row> requestOf(Connection connection, Row frame)
{
    co_await ensureReady(connection);
    QFuture<Row> future = connection->sendRequest(std::move(frame))->future();
    const Row answer = co_await future;
    // An answer without "ok" counts as refused.
    if (!answer.value("ok", false))
        throw errorFromJson(answer.value("error", Row::object()));
    co_return answer.value("result", Row::object());
}

QCoro::Task<TableResult> runServerTable(Connection connection, Row frame)
{
    const Row result = co_await requestOf(connection, std::move(frame));
    co_return tableResultFromJson(result);
}

QCoro::Task<Row> runServerRpc(Connection connection, Row frame)
{
    const Row result = co_await requestOf(connection, std::move(frame));
    co_return result.value("value", Row());
}

QCoro::Task<FunctionResponse> runServerInvoke(Connection connection, Row frame)
{
    const Row result = co_await requestOf(connection, std::move(frame));
    // A function's error status is part of the result and is not thrown; just a refused request
    // is. A missing status reads as 200.
    co_return FunctionResponse{result.value("status", 200), result.value("data", Row::object())};
}

QCoro::Task<void> runServerVoid(Connection connection, Row frame)
{
    co_await requestOf(connection, std::move(frame));
}

QCoro::Task<QByteArray> runServerBytes(Connection connection, Row frame)
{
    const Row result = co_await requestOf(connection, std::move(frame));
    // File content travels as base64, because the frames are text.
    co_return QByteArray::fromBase64(text(result, "bytes").toLatin1());
}

QCoro::Task<QString> runServerText(Connection connection, Row frame, const char* key)
{
    const Row result = co_await requestOf(connection, std::move(frame));
    co_return text(result, key);
}

QCoro::Task<QStringList> runServerRemove(Connection connection, Row frame)
{
    const Row result = co_await requestOf(connection, std::move(frame));
    QStringList paths;
    // A missing list, or entries that are not text, leave the result shorter instead of failing
    // the call.
    if (result.contains("paths") && result.at("paths").is_array())
        for (const Row& path : result.at("paths"))
            if (path.is_string())
                paths << rowString(path);
    co_return paths;
}

// Before credentials leave for a server not pinned yet: the user confirms its fingerprint, then it is pinned.
QCoro::Task<void> trustForSignIn(Connection connection)
{
    co_await ensureReady(connection);
    // Without a confirmation callback onConnected() has already pinned the server.
    if (!connection->options.pinnedFingerprint.isEmpty() || !connection->options.confirmFingerprint)
        co_return;
    // Copied before the question is asked, since a reconnect meanwhile would overwrite the stored
    // value.
    const QString presented = connection->fingerprint;
    const bool confirmed = co_await connection->options.confirmFingerprint(presented);
    if (!confirmed) {
        devLog(u"🔒 Fingerabdruck des Praxisservers nicht bestätigt; keine Anmeldung"_s);
        throw BackendError(ServerBackend::fingerprintNotConfirmedMessage(), u"server_fingerprint_unconfirmed"_s);
    }
    // Connected anew while the user compared: only what was compared is pinned.
    co_await ensureReady(connection);
    if (connection->fingerprint != presented)
        throw BackendError(ServerBackend::fingerprintChangedMessage(presented, connection->fingerprint), u"server_fingerprint_changed"_s);
    // Another sign-in may have pinned the server while this one waited.
    if (connection->options.pinnedFingerprint.isEmpty())
        connection->pin(presented);
}

QCoro::Task<AuthSession> runServerSession(Connection connection, Row frame, AuthChangeEvent event)
{
    // Must come before the request, because the frame carries the password or the sign-in link.
    co_await trustForSignIn(connection);
    const Row result = co_await requestOf(connection, std::move(frame));
    co_return connection->adopt(sessionFromJson(result), event);
}

// Exchanges the refresh token for a new session, one exchange at a time. The first caller sends
// the request; callers that come before it ends wait on its Refresh and get the same session or
// the same exception.
QCoro::Task<AuthSession> runServerRefresh(Connection connection)
{
    // Asked again while one runs: its outcome is this one's too.
    const std::shared_ptr<ServerConnection::Refresh> running = connection->refreshing;
    if (running) {
        QFuture<bool> future = running->done.future();
        co_await future;
        if (running->failure)
            std::rethrow_exception(running->failure);
        AuthSession renewed = *running->session;
        co_return renewed;
    }
    if (!connection->session)
        throw BackendError(u"Auth session missing!"_s, u"session_missing"_s);
    const auto run = std::make_shared<ServerConnection::Refresh>();
    run->done.start();
    connection->refreshing = run;
    bool ended = false;
    try {
        Row frame{{"op", "refresh"}, {"refresh_token", connection->session->refreshToken.toStdString()}};
        const Row result = co_await requestOf(connection, std::move(frame));
        run->session = connection->adopt(sessionFromJson(result), AuthChangeEvent::TokenRefreshed);
    } catch (const BackendError& error) {
        // Just this code means that the session is over. After other failures, such as a lost
        // connection, the session stays and can be refreshed later.
        ended = error.code == u"refresh_token_not_found";
        run->failure = std::current_exception();
    } catch (...) {
        run->failure = std::current_exception();
    }
    // Cleared before the waiters wake, so one that asks again starts a new refresh instead of
    // joining the finished one.
    if (connection->refreshing == run)
        connection->refreshing.reset();
    // Signed out before the waiters wake, so they already find no session when the exception
    // reaches them.
    if (ended)
        connection->dropSession();
    // The value itself is not read by the waiters; they look at failure and session.
    run->done.addResult(!run->failure);
    run->done.finish();
    if (run->failure)
        std::rethrow_exception(run->failure);
    // A copy: what co_return is handed is moved from, and the callers waiting read it after.
    AuthSession renewed = *run->session;
    co_return renewed;
}

// Run by the timer, so nobody awaits its errors. Between attempts it holds the connection weakly,
// so a pending retry does not keep it alive; a session dropped meanwhile ends the retries.
QCoro::Task<void> refreshServerSessionInBackground(std::weak_ptr<ServerConnection> weak)
{
    const Connection connection = weak.lock();
    if (!connection || !connection->session)
        co_return;
    try {
        co_await runServerRefresh(connection);
    } catch (const BackendError& error) {
        // Out of reach: tried again shortly; ended: already signed out.
        if (error.code != u"refresh_token_not_found")
            connection->refreshTimer = connection->options.scheduler->singleShot(std::chrono::seconds(30), [weak] {
                detach(refreshServerSessionInBackground(weak));
            });
    }
}

// Asks the server first and drops the session afterwards: if this request has to connect,
// onHello() still needs the session to tell the server whose sign-out it is.
QCoro::Task<void> runServerSignOut(Connection connection, SignOutScope scope)
{
    std::optional<BackendError> failure;
    try {
        Row frame{{"op", "sign_out"}, {"scope", signOutScopeName(scope).toStdString()}};
        co_await requestOf(connection, std::move(frame));
    } catch (const BackendError& error) {
        failure = error;
    }
    // Signed out here whatever the server answered: an unreachable server must not keep a device signed in.
    if (scope != SignOutScope::Others)
        connection->dropSession();
    // A session the server no longer knows is already signed out, so that is not reported as an
    // error.
    if (failure && !failure->code.startsWith(u"08"_s) && failure->code != u"session_not_found")
        throw *failure;
}

// Signs in with the refresh token kept from an earlier run. It is started by the constructor and
// not awaited there; callers learn of success through the SignedIn change.
QCoro::Task<void> restoreServerSession(std::weak_ptr<ServerConnection> weak)
{
    const Connection connection = weak.lock();
    if (!connection || !connection->options.sessionStore)
        co_return;
    std::optional<QString> token;
    try {
        token = co_await connection->options.sessionStore->read(connection->options.sessionStoreKey);
    } catch (const SecureStoreError& error) {
        devLog(u"⚠️ Gespeicherte Sitzung des Praxisservers nicht lesbar: "_s + error.message());
    }
    // The session is checked after the read because a sign-in may have finished meanwhile, and it
    // takes precedence over the stored one.
    if (!token || token->isEmpty() || connection->session)
        co_return;
    try {
        Row frame{{"op", "refresh"}, {"refresh_token", token->toStdString()}};
        const Row result = co_await requestOf(connection, std::move(frame));
        connection->adopt(sessionFromJson(result), AuthChangeEvent::SignedIn);
    } catch (const BackendError& error) {
        // A token the server does not know is removed directly, since dropSession() does nothing
        // without a session. After other failures it stays for the next start.
        if (error.code == u"refresh_token_not_found")
            detach(connection->options.sessionStore->remove(connection->options.sessionStoreKey));
        devLog(u"🔒 Sitzung des Praxisservers nicht wiederhergestellt: "_s + error.message());
    }
}

QCoro::Task<void> refuseServerMailedAuth()
{
    throw BackendError(u"Auf dem Praxisserver legt die Praxisverwaltung die Konten an."_s, u"signup_disabled"_s);
    // Makes this function a coroutine, so the error reaches the caller when the task is awaited
    // and is not thrown by the call itself.
    co_return;
}

QCoro::Task<SignUpAnswer> refuseServerSignUp()
{
    co_await refuseServerMailedAuth();
    co_return SignUpAnswer{};
}

QCoro::Task<void> refuseUpload(qint64 size)
{
    throw BackendError(u"Die Datei ist zu groß für den Praxisserver (%1 MB, höchstens 20 MB)."_s.arg(size / (1024 * 1024)),
                       u"payload_too_large"_s);
    co_return;
}

} // namespace

void ServerConnection::scheduleRefresh()
{
    refreshTimer.cancel();
    if (!session || !options.autoRefreshToken)
        return;
    // A token with an hour left is refreshed in 59 minutes. One with 40 s left would give a
    // negative delay and is refreshed at once.
    const qint64 due = std::max<qint64>(0, session->expiresAtMicros - kServerRefreshMarginMicros - options.clock->nowMicros());
    std::weak_ptr<ServerConnection> weak = weak_from_this();
    refreshTimer = options.scheduler->singleShot(std::chrono::microseconds(due), [weak] { detach(refreshServerSessionInBackground(weak)); });
}

// Ready: the subscribe frame goes out now. Otherwise the channel stays joining and onHello()
// subscribes it.
void ServerRealtimeChannel::join()
{
    const std::shared_ptr<ServerConnection> connection = connection_.lock();
    if (!connection) {
        fail(ChannelStatus::ChannelError, u"Die Verbindung zum Praxisserver ist beendet."_s);
        return;
    }
    if (connection->state == ServerConnection::State::Ready) {
        connection->sendSubscribe(*this);
        return;
    }
    // Connects first; the subscription goes out once the connection is up (onHello), or the join fails.
    std::weak_ptr<ServerConnection> weak = connection_;
    const QString channelName = key;
    // Takes what it needs as parameters: they live in the coroutine's frame, while captures would
    // go with the lambda object when join() returns.
    auto attempt = [](std::weak_ptr<ServerConnection> weak, QString channelName) -> QCoro::Task<void> {
        const Connection connection = weak.lock();
        if (!connection)
            co_return;
        std::optional<BackendError> failure;
        try {
            co_await ensureReady(connection);
        } catch (const BackendError& error) {
            failure = error;
        }
        if (!failure)
            co_return;
        // Looked up again by key, so that waiting for the connection neither keeps the channel
        // alive nor fails one that was removed.
        const auto found = connection->channels.find(channelName);
        if (found == connection->channels.end())
            co_return;
        // If the attempt itself failed, lost() has already ended the channel and this is skipped.
        // It is still joining when ensureReady() refused at once within the waiting time.
        if (const auto channel = found->second.lock(); channel && channel->state() == ChannelState::Joining)
            channel->fail(failure->code == u"server_fingerprint_changed" ? ChannelStatus::ChannelError : ChannelStatus::TimedOut,
                          failure->message());
    };
    detach(attempt(weak, channelName));
}

// Does not connect by itself: the first request, channel join or restored session does.
ServerBackend::ServerBackend(ServerBackendOptions options) : connection_(std::make_shared<ServerConnection>())
{
    connection_->options = std::move(options);
    connection_->url = socketUrl(connection_->options.address);
    if (connection_->options.sessionStore)
        detach(restoreServerSession(connection_));
}

ServerBackend::ServerBackend(std::shared_ptr<ServerConnection> connection, BackendHeaders extra)
    : connection_(std::move(connection)), extra_(std::move(extra)), isView_(true)
{
}

ServerBackend::~ServerBackend() = default;

// An https address with no path becomes wss with the path "/". An empty address stays empty.
QUrl ServerBackend::socketUrl(const QUrl& address)
{
    if (address.isEmpty())
        return {};
    QUrl url = address;
    url.setScheme(u"wss"_s);
    if (url.path().isEmpty())
        url.setPath(u"/"_s);
    return url;
}

QString ServerBackend::fingerprintNotConfirmedMessage()
{
    return u"Der Fingerabdruck des Praxisservers wurde nicht bestätigt; die Anmeldung wurde abgebrochen. Melde dich erst "
           "an, wenn er mit dem übereinstimmt, den „lumrik-server --setup“ auf dem Praxisserver ausgegeben hat."_s;
}

QString ServerBackend::fingerprintChangedMessage(const QString& pinned, const QString& presented)
{
    return u"Der Praxisserver weist sich mit einem anderen Fingerabdruck aus als beim ersten Anmelden. Die Verbindung "
           "wurde aus Sicherheitsgründen abgelehnt. Bitte frage in deiner Praxis nach, ob der Server neu eingerichtet "
           "wurde.\nBisher: %1\nJetzt: %2"_s.arg(pinned, presented);
}

// Merged when the call is made, so a later setHeaders() does not change a request already waiting
// for the connection. The account requests further down go out without headers.
Row ServerBackend::withHeadersOf(Row frame) const
{
    frame["headers"] = headersToJson(overlaidHeaders(connection_->headers, extra_));
    return frame;
}

QCoro::Task<TableResult> ServerBackend::execute(TableRequest request)
{
    // The task owns a reference to the connection and none to this object, so a view may be
    // destroyed while its request is under way.
    return runServerTable(connection_, withHeadersOf(Row{{"op", "table"}, {"request", tableRequestToJson(request)}}));
}

QCoro::Task<Row> ServerBackend::rpc(QString name, Row params)
{
    return runServerRpc(connection_, withHeadersOf(Row{{"op", "rpc"}, {"name", name.toStdString()}, {"params", std::move(params)}}));
}

QCoro::Task<FunctionResponse> ServerBackend::invoke(QString name, Row body)
{
    return runServerInvoke(connection_, withHeadersOf(Row{{"op", "invoke"}, {"name", name.toStdString()}, {"body", std::move(body)}}));
}

std::shared_ptr<RealtimeChannel> ServerBackend::channel(const QString& name)
{
    // The counter gives the keys "1", "2" and so on, so two channels of one name get separate
    // entries.
    auto channel = std::make_shared<ServerRealtimeChannel>(name, QString::number(++connection_->lastChannel), connection_);
    // Channels released without removeChannel() leave expired entries behind, which are swept out
    // here.
    std::erase_if(connection_->channels, [](const auto& entry) { return entry.second.expired(); });
    connection_->channels[channel->key] = channel;
    return channel;
}

QCoro::Task<void> ServerBackend::removeChannel(std::shared_ptr<RealtimeChannel> channel)
{
    auto* ours = dynamic_cast<ServerRealtimeChannel*>(channel.get());
    if (!ours)
        co_return;
    // Left first, so nothing queued is delivered any more, whether or not the server can be told.
    ours->leave();
    const auto found = connection_->channels.find(ours->key);
    if (found != connection_->channels.end()) {
        connection_->channels.erase(found);
        // Without a ready connection there is nothing to send, and a later onHello() no longer
        // finds the channel. The answer is not awaited.
        if (connection_->state == ServerConnection::State::Ready)
            connection_->sendRequest(Row{{"op", "unsubscribe"}, {"channel", ours->key.toStdString()}});
    }
}

QCoro::Task<void> ServerBackend::upload(QString bucket, QString path, QByteArray bytes, UploadOptions options)
{
    // Checked before encoding: 20 MB are 20,971,520 bytes, which are let through, and grow to
    // about 28 million characters as base64.
    if (bytes.size() > 20LL * 1024 * 1024)
        return refuseUpload(bytes.size());
    return runServerVoid(connection_, withHeadersOf(Row{{"op", "upload"},
                                                        {"bucket", bucket.toStdString()},
                                                        {"path", path.toStdString()},
                                                        {"bytes", bytes.toBase64().toStdString()},
                                                        {"content_type", options.contentType.toStdString()},
                                                        {"cache_control", options.cacheControl.toStdString()},
                                                        {"upsert", options.upsert}}));
}

QString ServerBackend::publicUrl(const QString& bucket, const QString& path) const
{
    return storageObjectUrl(connection_->urlBase, u"public"_s, bucket, path);
}

QString ServerBackend::functionUrl(const QString& path) const
{
    return functionObjectUrl(connection_->urlBase, path);
}

QCoro::Task<QString> ServerBackend::createSignedUrl(QString bucket, QString path, int expiresInSeconds)
{
    return runServerText(connection_,
                         withHeadersOf(Row{{"op", "signed_url"}, {"bucket", bucket.toStdString()}, {"path", path.toStdString()}, {"expires_in", expiresInSeconds}}),
                         "url");
}

QCoro::Task<QByteArray> ServerBackend::download(QString bucket, QString path)
{
    return runServerBytes(connection_, withHeadersOf(Row{{"op", "download"}, {"bucket", bucket.toStdString()}, {"path", path.toStdString()}}));
}

QCoro::Task<QByteArray> ServerBackend::downloadUrl(QString url)
{
    return runServerBytes(connection_, withHeadersOf(Row{{"op", "download_url"}, {"url", url.toStdString()}}));
}

QCoro::Task<QStringList> ServerBackend::remove(QString bucket, QStringList paths)
{
    Row list = Row::array();
    for (const QString& path : paths)
        list.push_back(path.toStdString());
    return runServerRemove(connection_, withHeadersOf(Row{{"op", "remove"}, {"bucket", bucket.toStdString()}, {"paths", std::move(list)}}));
}

QCoro::Task<AuthSession> ServerBackend::signInWithPassword(QString email, QString password)
{
    return runServerSession(connection_, Row{{"op", "sign_in"}, {"email", email.toStdString()}, {"password", password.toStdString()}},
                            AuthChangeEvent::SignedIn);
}

QCoro::Task<void> ServerBackend::signInWithOtp(QString email, QString redirectTo)
{
    return runServerVoid(connection_, Row{{"op", "sign_in_otp"}, {"email", email.toStdString()}, {"redirect_to", redirectTo.toStdString()}});
}

QCoro::Task<AuthSession> ServerBackend::sessionFromLink(QString link)
{
    return runServerSession(connection_, Row{{"op", "session_from_link"}, {"link", link.toStdString()}}, AuthChangeEvent::SignedIn);
}

QCoro::Task<AuthSession> ServerBackend::refreshSession()
{
    return runServerRefresh(connection_);
}

std::optional<AuthSession> ServerBackend::currentSession() const
{
    return connection_->session;
}

Stream<AuthChange> ServerBackend::authStateChanges() const
{
    return connection_->authChanges.stream();
}

QCoro::Task<void> ServerBackend::signOut(SignOutScope scope)
{
    return runServerSignOut(connection_, scope);
}

QCoro::Task<AuthUser> ServerBackend::updatePassword(QString newPassword)
{
    // A lambda without captures, for the same reason as in join(): the connection and password
    // live in the coroutine's frame.
    auto run = [](Connection connection, QString password) -> QCoro::Task<AuthUser> {
        Row frame{{"op", "update_password"}, {"password", password.toStdString()}};
        const Row result = co_await requestOf(connection, std::move(frame));
        AuthUser user = userFromJson(result);
        // The session may have ended while the request ran. The tokens stay as they are, so
        // nothing is stored or rescheduled.
        if (connection->session) {
            connection->session->user = user;
            connection->authChanges.add(AuthChange{AuthChangeEvent::UserUpdated, connection->session});
        }
        co_return user;
    };
    return run(connection_, std::move(newPassword));
}

QCoro::Task<SignUpAnswer> ServerBackend::signUp(QString, QString, QString)
{
    return refuseServerSignUp();
}

QCoro::Task<void> ServerBackend::resend(QString, QString)
{
    return refuseServerMailedAuth();
}

QCoro::Task<void> ServerBackend::resetPasswordForEmail(QString, QString)
{
    return refuseServerMailedAuth();
}

BackendHeaders ServerBackend::headers() const
{
    return connection_->headers;
}

void ServerBackend::setHeaders(BackendHeaders headers)
{
    // Also changes what existing views send from their next request on, since they share the
    // connection.
    connection_->headers = std::move(headers);
}

std::unique_ptr<BackendClient> ServerBackend::withHeaders(BackendHeaders extra)
{
    // A view of a view adds to the extra headers already there. Session, channels and socket stay
    // shared, so signing out through a view signs out the client too.
    return std::unique_ptr<BackendClient>(new ServerBackend(connection_, overlaidHeaders(extra_, extra)));
}

std::optional<Stream<bool>> ServerBackend::reachabilityChanges() const
{
    return connection_->reachability.stream();
}

bool ServerBackend::serverUnreachable() const
{
    // False as well before the first connect, when nothing is known yet.
    return connection_->reachable == false;
}

bool ServerBackend::isBusy() const
{
    // Counts requests whose answer nobody awaits too, such as subscribe and unsubscribe.
    return connection_->state == ServerConnection::State::Connecting || !connection_->pending.empty();
}

QString ServerBackend::serverFingerprint() const
{
    // Before the first accepted connect this is the pin from the options, which may be empty.
    return connection_->fingerprint.isEmpty() ? connection_->options.pinnedFingerprint : connection_->fingerprint;
}

QCoro::Task<void> ServerBackend::roundTrip()
{
    return runServerVoid(connection_, Row{{"op", "ping"}});
}

void ServerBackend::dropConnection()
{
    // Ends like a real loss: the disconnected handler calls lost(), which fails waiting requests
    // and channels. The session stays and is sent again on the next connect.
    if (connection_->socket)
        connection_->socket->abort();
}
