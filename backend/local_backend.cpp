/*
 * Gives the app a client for the embedded backend. Most public methods take down a log entry and,
 * where a caller matters, a CallContext at the moment of the call, then pass both to a coroutine
 * that waits in LocalBackendEngine::admit before it does the work. Clients made from one another
 * share the engine, while each has its own LocalClientState with session, headers and refresh
 * timer; a view from withHeaders shares that state too. The session is set by adopt and cleared by
 * dropSession, which also keep the timer, the stored session id and the listeners in step.
 */
#include "backend/local_backend.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "backend/local_realtime_channel.h"
#include "platform/errors/errors.h"
#include "platform/backend/backend_headers.h"

using namespace Qt::StringLiterals;

namespace {

using Engine = std::shared_ptr<LocalBackendEngine>;
using State = std::shared_ptr<LocalClientState>;

// The access token is refreshed this long before it expires.
constexpr qint64 refreshMarginMicros = 60'000'000;

// The word goes into the log entry's operation; a value outside the enum gives an empty one.
QString methodName(TableMethod method)
{
    switch (method) {
    case TableMethod::Select:
        return u"select"_s;
    case TableMethod::Insert:
        return u"insert"_s;
    case TableMethod::Update:
        return u"update"_s;
    case TableMethod::Upsert:
        return u"upsert"_s;
    case TableMethod::Delete:
        return u"delete"_s;
    }
    return {};
}

// A failure of the database file itself (full disk, too many bound values) reaches the caller as a backend
// error, like any other failed request.
template<class F>
auto databaseErrorsAsBackendErrors(F&& work) -> decltype(work())
{
    // Only SqliteError is translated. A BackendError thrown by the work passes through with its
    // own code, so callers can still tell a refused request from a broken database.
    try {
        return work();
    } catch (const SqliteError& error) {
        throw BackendError(u"database error: "_s + QString::fromUtf8(error.what()), u"XX000"_s);
    }
}

// For calls that need a session when the client has none. Signing out without one is not an error
// and does not use this.
BackendError sessionMissing()
{
    return BackendError(u"Auth session missing!"_s, u"session_missing"_s);
}

// Declared ahead because adopt schedules the refresh and the refresh calls adopt again.
void scheduleRefresh(const Engine& engine, const State& state);

// The session with the user's application metadata as it stands now: "office_id" is the user's practice
// (the one it joined first when profile rows name several), absent while the user belongs to none. Computed
// whenever a session is issued, so a refresh carries a membership accepted in the meantime.
AuthSession withAppMetadata(const Engine& engine, AuthSession session)
{
    // Starts from an empty object, so the "office_id" of a membership that has ended does not
    // linger.
    session.user.appMetadata = Row::object();
    if (const std::optional<qint64> office = engine->tables().firstOfficeOf(session.user.id))
        session.user.appMetadata["office_id"] = *office;
    return session;
}

// Makes `issued` the client's session and tells its auth-state listeners; returns it as stored.
AuthSession adopt(const Engine& engine, const State& state, const AuthSession& issued, AuthChangeEvent event)
{
    // The state is complete before the event is added, so a listener that asks for the current
    // session gets the new one.
    const AuthSession session = withAppMetadata(engine, issued);
    state->session = session;
    // The issued session carries no row id, so it is found through the access token. The id is
    // what gets stored for a restart, not the tokens.
    state->sessionId = engine->auth().resolve(session.accessToken).sessionId;
    if (state->persistSession)
        engine->persistSession(state->sessionId);
    scheduleRefresh(engine, state);
    state->authChanges.add(AuthChange{event, session});
    return session;
}

// Clears this client's side only; ending the session in the database is up to the caller. The
// stored id goes as well, so that the next start does not try to resume it.
void dropSession(const Engine& engine, const State& state)
{
    state->session.reset();
    state->sessionId = 0;
    state->refreshTimer.cancel();
    if (state->persistSession)
        engine->persistSession(std::nullopt);
    state->authChanges.add(AuthChange{AuthChangeEvent::SignedOut, std::nullopt});
}

void scheduleRefresh(const Engine& engine, const State& state)
{
    // At most one refresh is pending per client, so the old timer goes even when no new one
    // follows.
    state->refreshTimer.cancel();
    if (!state->session || !engine->options().autoRefreshToken)
        return;
    // A token valid for 3600 s is refreshed after 3540 s. One with less than 60 s left would give
    // a negative delay, which becomes 0.
    const qint64 due = std::max<qint64>(0, state->session->expiresAtMicros - refreshMarginMicros - engine->clock().nowMicros());
    // Held weakly: the state owns the timer, so a callback owning the state in turn would keep
    // client and engine alive until it had run.
    std::weak_ptr<LocalBackendEngine> weakEngine = engine;
    std::weak_ptr<LocalClientState> weakState = state;
    state->refreshTimer = engine->scheduler().singleShot(std::chrono::microseconds(due), [weakEngine, weakState] {
        const Engine engine = weakEngine.lock();
        const State state = weakState.lock();
        // The client may have been destroyed or signed out before the timer fired.
        if (!engine || !state || !state->session)
            return;
        try {
            // Uses the refresh token the session has now, since a manual refresh may have replaced
            // the earlier one. adopt then sets the next timer, which keeps the chain going.
            adopt(engine, state, engine->auth().refresh(state->session->refreshToken), AuthChangeEvent::TokenRefreshed);
        } catch (const BackendError&) {
            dropSession(engine, state); // ended elsewhere (sign-out of all devices): signed out here too
        }
    });
}

// Like the other coroutines here it takes its arguments by value: they live in the coroutine's
// frame, so the work can finish although the LocalBackend that started it is gone.
QCoro::Task<TableResult> runTable(Engine engine, CallContext context, LoggedRequest entry, TableRequest request)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    // callerFor runs after the wait, so the token is judged when the request runs and not when it
    // was made. Inside the wrapper, a database failure during that check is translated as well.
    co_return databaseErrorsAsBackendErrors([&] { return engine->executeTable(engine->callerFor(context), request); });
}

// A refused caller surfaces as a BackendError here, unlike in runInvoke, which answers with status
// 401.
QCoro::Task<Row> runRpc(Engine engine, CallContext context, LoggedRequest entry, QString name, Row params)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    co_return databaseErrorsAsBackendErrors(
        [&] { return engine->callDatabaseFunction(engine->callerFor(context), name, params); });
}

// An ordinary server function is one call. A mail function takes three steps that share one
// MailDelivery: prepare fills in the messages, the transport sends them, and finish sees the
// outcomes and makes the answer.
QCoro::Task<FunctionResponse> runInvoke(Engine engine, CallContext context, LoggedRequest entry, QString name, Row body)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    Caller caller;
    try {
        caller = databaseErrorsAsBackendErrors([&] { return engine->callerFor(context); });
    } catch (const BackendError& error) {
        // An ended session is an answer of the function gateway, not an exception.
        co_return FunctionResponse{401, Row{{"ok", false}, {"error", error.message().toStdString()}}};
    }
    // The function is copied below before the wait for delivery, so finish does not depend on what
    // the registry holds by then.
    const MailFunction* mail = engine->functions().mailFunction(name);
    if (!mail)
        co_return databaseErrorsAsBackendErrors([&] { return engine->callServerFunction(caller, name, body); });
    // Records of the prepared mails commit first; delivery runs outside the transaction, then the outcomes.
    const MailFunction function = *mail;
    MailDelivery delivery;
    const FunctionResponse prepared = databaseErrorsAsBackendErrors([&] {
        return engine->callInTransaction(caller, name, [&](FunctionContext& context) {
            return function.prepare(context, body, delivery);
        });
    });
    // A refusal, or a success with nothing to send, is already the final answer, and finish is not
    // called.
    if (prepared.status < 200 || prepared.status >= 300 || delivery.messages.isEmpty())
        co_return prepared;
    delivery.outcomes = co_await function.transport->send(delivery.messages);
    // The outcomes are written whatever the answer says, so the transaction sees a success.
    FunctionResponse answer;
    const FunctionResponse recorded = databaseErrorsAsBackendErrors([&] {
        return engine->callInTransaction(caller, name, [&](FunctionContext& context) {
            answer = function.finish(context, body, delivery);
            return FunctionResponse{200, Row::object()};
        });
    });
    // The callback reports 200 itself, so another status comes from callInTransaction. That
    // response is then returned, because answer may never have been filled.
    co_return recorded.status == 200 ? answer : recorded;
}

// A channel of another type, or a null pointer, fails the cast and is ignored.
QCoro::Task<void> leaveChannel(std::shared_ptr<RealtimeChannel> channel)
{
    if (auto* local = dynamic_cast<LocalRealtimeChannel*>(channel.get()))
        local->leave();
    co_return;
}

// The bytes are a parameter by value, so they stay available while the upload waits to be
// admitted.
QCoro::Task<void> runUpload(Engine engine, CallContext context, LoggedRequest entry, QString bucket, QString path,
                            QByteArray bytes, UploadOptions options)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    databaseErrorsAsBackendErrors([&] { engine->storage().upload(engine->callerFor(context), bucket, path, bytes, options); });
}

QCoro::Task<QString> runSignedUrl(Engine engine, CallContext context, LoggedRequest entry, QString bucket, QString path,
                                  int expiresInSeconds)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    // The caller is resolved before the URL is made, so a failure there yields no URL.
    co_return databaseErrorsAsBackendErrors(
        [&] { return engine->storage().signedUrl(engine->callerFor(context), bucket, path, expiresInSeconds); });
}

QCoro::Task<QByteArray> runDownload(Engine engine, CallContext context, LoggedRequest entry, QString bucket, QString path)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    co_return databaseErrorsAsBackendErrors([&] { return engine->storage().download(engine->callerFor(context), bucket, path); });
}

QCoro::Task<QByteArray> runDownloadUrl(Engine engine, CallContext context, LoggedRequest entry, QString url)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    // The whole URL arrives here, query included; the log entry made beforehand holds it without.
    co_return databaseErrorsAsBackendErrors([&] { return engine->storage().downloadUrl(engine->callerFor(context), url); });
}

QCoro::Task<QStringList> runRemove(Engine engine, CallContext context, LoggedRequest entry, QString bucket,
                                   QStringList paths)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    co_return databaseErrorsAsBackendErrors([&] { return engine->storage().remove(engine->callerFor(context), bucket, paths); });
}

QCoro::Task<AuthSession> runPasswordSignIn(Engine engine, State state, LoggedRequest entry, QString email,
                                           QString password)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    const AuthSession issued = databaseErrorsAsBackendErrors([&] { return engine->auth().signInWithPassword(email, password); });
    // Runs before adopt, because adopt reads the user's practice from the tables: one set up for a
    // newcomer here is then already in the session's metadata.
    databaseErrorsAsBackendErrors([&] { engine->welcomeNewcomer(issued.user); });
    co_return adopt(engine, state, issued, AuthChangeEvent::SignedIn);
}

// Takes no client state, since asking for a link signs nobody in; the session comes when the link
// is opened.
QCoro::Task<void> runLinkRequest(Engine engine, LoggedRequest entry, QString email, QString redirectTo)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    databaseErrorsAsBackendErrors([&] { engine->auth().requestLink(email, redirectTo); });
}

QCoro::Task<AuthSession> runSessionFromLink(Engine engine, State state, LoggedRequest entry, QString link)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    AuthLinkKind kind = AuthLinkKind::MagicLink;
    const AuthSession issued = databaseErrorsAsBackendErrors([&] { return engine->auth().sessionFromLink(link, &kind); });
    databaseErrorsAsBackendErrors([&] { engine->welcomeNewcomer(issued.user); });
    // A recovery link signs in as well, but with its own event, so listeners can ask for a new
    // password.
    co_return adopt(engine, state, issued,
                    kind == AuthLinkKind::Recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn);
}

QCoro::Task<SignUpAnswer> runSignUp(Engine engine, State state, LoggedRequest entry, QString email, QString password,
                                    QString redirectTo)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    SignUpAnswer answer = databaseErrorsAsBackendErrors([&] { return engine->auth().signUp(email, password, redirectTo); });
    // There is no session when the address already has an account or still has to be confirmed.
    // The client then keeps the session it had, if there was one.
    if (answer.session) {
        databaseErrorsAsBackendErrors([&] { engine->welcomeNewcomer(answer.session->user); });
        // Replaced by the adopted session, so the caller gets the one with application metadata.
        answer.session = adopt(engine, state, *answer.session, AuthChangeEvent::SignedIn);
    }
    co_return answer;
}

// Completes without a hint when the address is unknown or already confirmed; a malformed one
// throws.
QCoro::Task<void> runResend(Engine engine, LoggedRequest entry, QString email, QString redirectTo)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    databaseErrorsAsBackendErrors([&] { engine->auth().resendConfirmation(email, redirectTo); });
}

QCoro::Task<void> runRecoveryRequest(Engine engine, LoggedRequest entry, QString email, QString redirectTo)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    databaseErrorsAsBackendErrors([&] { engine->auth().requestRecovery(email, redirectTo); });
}

QCoro::Task<AuthSession> runRefresh(Engine engine, State state, LoggedRequest entry)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    // Checked after the wait, since a sign-out may have been carried out in the meantime.
    if (!state->session)
        throw sessionMissing();
    // A failure goes to the caller and leaves the session in place, unlike the timer's refresh,
    // which drops it.
    const AuthSession issued
        = databaseErrorsAsBackendErrors([&] { return engine->auth().refresh(state->session->refreshToken); });
    co_return adopt(engine, state, issued, AuthChangeEvent::TokenRefreshed);
}

QCoro::Task<void> runSignOut(Engine engine, State state, LoggedRequest entry, SignOutScope scope)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    // Without a session there is nothing to end, so no event is sent either.
    if (!state->session)
        co_return;
    try {
        engine->auth().signOut(state->session->accessToken, scope);
    } catch (const BackendError&) {
        // Already ended or expired: this client is signed out all the same.
    }
    // Others ends the user's remaining sessions and keeps this one, so the client stays signed in.
    if (scope != SignOutScope::Others)
        dropSession(engine, state);
}

QCoro::Task<AuthUser> runUpdatePassword(Engine engine, State state, LoggedRequest entry, QString newPassword)
{
    co_await LocalBackendEngine::admit(engine, std::move(entry));
    if (!state->session)
        throw sessionMissing();
    const AuthUser user = databaseErrorsAsBackendErrors(
        [&] { return engine->auth().updatePassword(state->session->accessToken, newPassword); });
    // The session goes out unchanged: a new password issues no new tokens.
    state->authChanges.add(AuthChange{AuthChangeEvent::UserUpdated, state->session});
    co_return user;
}

} // namespace

// Makes the first client of a new engine and, if the options ask for it, restores the session
// stored by an earlier run. The delegated constructor has already created the state filled in
// here.
LocalBackend::LocalBackend(LocalBackendOptions options)
    : LocalBackend(std::make_shared<LocalBackendEngine>(std::move(options)), false)
{
    state_->persistSession = engine_->options().persistSession;
    if (!state_->persistSession)
        return;
    if (const std::optional<qint64> sessionId = engine_->persistedSession()) {
        if (std::optional<AuthSession> session = engine_->auth().resume(*sessionId)) {
            // Set directly and not through adopt: nobody can be listening during construction, and
            // the stored id is already the right one. The metadata is computed anew, as the
            // practice may have changed since the last run.
            state_->session = withAppMetadata(engine_, std::move(*session));
            state_->sessionId = *sessionId;
            scheduleRefresh(engine_, state_);
        } else {
            // The session has ended or expired, so its id is forgotten and not tried again at the
            // next start.
            engine_->persistSession(std::nullopt);
        }
    }
}

// A client of its own on a shared engine: it sees the same data, but has a separate id, session
// and set of headers.
LocalBackend::LocalBackend(std::shared_ptr<LocalBackendEngine> engine, bool service)
    : engine_(std::move(engine)), state_(std::make_shared<LocalClientState>())
{
    state_->id = engine_->nextClientId();
    state_->service = service;
}

// A view: it shares the state, so signing in or out through it changes the original client too.
// Only the extra headers are its own.
LocalBackend::LocalBackend(std::shared_ptr<LocalBackendEngine> engine, std::shared_ptr<LocalClientState> state,
                           BackendHeaders extraHeaders)
    : engine_(std::move(engine)), state_(std::move(state)), extraHeaders_(std::move(extraHeaders)), isView_(true)
{
}

LocalBackend::~LocalBackend()
{
    // A view leaves the shared session's refresh to the client it was made from.
    if (!isView_)
        state_->refreshTimer.cancel();
}

std::unique_ptr<LocalBackend> LocalBackend::newClient() const
{
    return std::unique_ptr<LocalBackend>(new LocalBackend(engine_, false));
}

// The service flag travels in each CallContext, so calls of this client need no session to be told
// apart from those of a user.
std::unique_ptr<LocalBackend> LocalBackend::newServiceClient() const
{
    return std::unique_ptr<LocalBackend>(new LocalBackend(engine_, true));
}

// The client's current headers with this view's extras laid over them. Worked out per call, so a
// later setHeaders also reaches existing views.
BackendHeaders LocalBackend::requestHeaders() const
{
    return overlaidHeaders(state_->headers, extraHeaders_);
}

// A snapshot: token and headers are copied now, so a sign-out or setHeaders that follows does not
// alter a request already under way. Without a session the token stays empty, which is no error at
// this point.
CallContext LocalBackend::context() const
{
    CallContext context;
    context.client = state_;
    context.service = state_->service;
    context.headers = normalisedHeaders(requestHeaders());
    if (state_->session)
        context.accessToken = state_->session->accessToken;
    return context;
}

// Records the headers as the client holds them, whereas context() normalises them for the
// functions that read them.
LoggedRequest LocalBackend::logEntry(RequestKind kind, QString target, QString operation, Row params) const
{
    LoggedRequest entry;
    entry.clientId = state_->id;
    entry.kind = kind;
    entry.target = std::move(target);
    entry.operation = std::move(operation);
    entry.params = std::move(params);
    entry.headers = requestHeaders();
    return entry;
}

// Entry and context are made before the coroutine is entered, so they describe the client at the
// time of the call, however long the request then waits.
QCoro::Task<TableResult> LocalBackend::execute(TableRequest request)
{
    LoggedRequest entry = logEntry(RequestKind::Table, request.table, methodName(request.method));
    if (engine_->controls().keepsRequests())
        entry.table = request; // a batch's body is copied only for a log that keeps it
    return runTable(engine_, context(), std::move(entry), std::move(request));
}

QCoro::Task<Row> LocalBackend::rpc(QString name, Row params)
{
    // The entry takes copies of name and parameters, because the originals are moved into the
    // coroutine on the next line.
    LoggedRequest entry = logEntry(RequestKind::DatabaseFunction, name, u"rpc"_s, params);
    return runRpc(engine_, context(), std::move(entry), std::move(name), std::move(params));
}

QCoro::Task<FunctionResponse> LocalBackend::invoke(QString name, Row body)
{
    LoggedRequest entry = logEntry(RequestKind::ServerFunction, name, u"invoke"_s, body);
    return runInvoke(engine_, context(), std::move(entry), std::move(name), std::move(body));
}

// The channel is registered with the engine before the caller gets it, and it is tied to this
// client's state.
std::shared_ptr<RealtimeChannel> LocalBackend::channel(const QString& name)
{
    auto channel = std::make_shared<LocalRealtimeChannel>(name, engine_, state_);
    engine_->addChannel(channel);
    return channel;
}

QCoro::Task<void> LocalBackend::removeChannel(std::shared_ptr<RealtimeChannel> channel)
{
    return leaveChannel(std::move(channel));
}

QCoro::Task<void> LocalBackend::upload(QString bucket, QString path, QByteArray bytes, UploadOptions options)
{
    // The log gets the size of the file and not its content.
    LoggedRequest entry = logEntry(RequestKind::Storage, bucket, u"upload"_s,
                                   Row{{"path", path.toStdString()},
                                       {"contentType", options.contentType.toStdString()},
                                       {"cacheControl", options.cacheControl.toStdString()},
                                       {"upsert", options.upsert},
                                       {"size", bytes.size()}});
    return runUpload(engine_, context(), std::move(entry), std::move(bucket), std::move(path), std::move(bytes),
                     std::move(options));
}

// Only puts a URL together: no log entry, no wait and no look at the session.
QString LocalBackend::publicUrl(const QString& bucket, const QString& path) const
{
    return engine_->storage().publicUrl(bucket, path);
}

QString LocalBackend::functionUrl(const QString& path) const
{
    return functionObjectUrl(engine_->storage().urlBase(), path);
}

QCoro::Task<QString> LocalBackend::createSignedUrl(QString bucket, QString path, int expiresInSeconds)
{
    LoggedRequest entry = logEntry(RequestKind::Storage, bucket, u"createSignedUrl"_s,
                                   Row{{"path", path.toStdString()}, {"expiresIn", expiresInSeconds}});
    return runSignedUrl(engine_, context(), std::move(entry), std::move(bucket), std::move(path), expiresInSeconds);
}

QCoro::Task<QByteArray> LocalBackend::download(QString bucket, QString path)
{
    LoggedRequest entry = logEntry(RequestKind::Storage, bucket, u"download"_s, Row{{"path", path.toStdString()}});
    return runDownload(engine_, context(), std::move(entry), std::move(bucket), std::move(path));
}

// The entry for ".../a.pdf?token=x" says ".../a.pdf", while the coroutine gets the full URL it
// needs for the download.
QCoro::Task<QByteArray> LocalBackend::downloadUrl(QString url)
{
    // The token of a signed URL is a credential: the log keeps the URL without its query.
    LoggedRequest entry = logEntry(RequestKind::Storage, QString(), u"downloadUrl"_s,
                                   Row{{"url", url.section(u'?', 0, 0).toStdString()}});
    return runDownloadUrl(engine_, context(), std::move(entry), std::move(url));
}

QCoro::Task<QStringList> LocalBackend::remove(QString bucket, QStringList paths)
{
    // The path list is turned into a JSON array for the log; the coroutine gets the original list.
    Row listed = Row::array();
    for (const QString& path : paths)
        listed.push_back(path.toStdString());
    LoggedRequest entry = logEntry(RequestKind::Storage, bucket, u"remove"_s, Row{{"paths", listed}});
    return runRemove(engine_, context(), std::move(entry), std::move(bucket), std::move(paths));
}

QCoro::Task<AuthSession> LocalBackend::signInWithPassword(QString email, QString password)
{
    // The entry names the address but not the password, as in signUp.
    LoggedRequest entry = logEntry(RequestKind::Auth, u"token"_s, u"signInWithPassword"_s,
                                   Row{{"email", email.toStdString()}});
    return runPasswordSignIn(engine_, state_, std::move(entry), std::move(email), std::move(password));
}

QCoro::Task<void> LocalBackend::signInWithOtp(QString email, QString redirectTo)
{
    LoggedRequest entry = logEntry(RequestKind::Auth, u"otp"_s, u"signInWithOtp"_s,
                                   Row{{"email", email.toStdString()}, {"redirectTo", redirectTo.toStdString()}});
    return runLinkRequest(engine_, std::move(entry), std::move(email), std::move(redirectTo));
}

QCoro::Task<AuthSession> LocalBackend::sessionFromLink(QString link)
{
    // Logged without parameters, because the link contains a token that signs in.
    LoggedRequest entry = logEntry(RequestKind::Auth, u"verify"_s, u"sessionFromLink"_s);
    return runSessionFromLink(engine_, state_, std::move(entry), std::move(link));
}

QCoro::Task<AuthSession> LocalBackend::refreshSession()
{
    return runRefresh(engine_, state_, logEntry(RequestKind::Auth, u"token"_s, u"refreshSession"_s));
}

// Returns a copy, so a session held by the caller does not follow later refreshes;
// authStateChanges reports those.
std::optional<AuthSession> LocalBackend::currentSession() const
{
    return state_->session;
}

Stream<AuthChange> LocalBackend::authStateChanges() const
{
    return state_->authChanges.stream();
}

QCoro::Task<void> LocalBackend::signOut(SignOutScope scope)
{
    // Indexed by the enum's value, so the words must stand in the order in which SignOutScope
    // declares its members. Reordering one without the other would log the wrong scope.
    static const char* const scopes[] = {"local", "global", "others"};
    LoggedRequest entry = logEntry(RequestKind::Auth, u"logout"_s, u"signOut"_s,
                                   Row{{"scope", scopes[int(scope)]}});
    return runSignOut(engine_, state_, std::move(entry), scope);
}

QCoro::Task<AuthUser> LocalBackend::updatePassword(QString newPassword)
{
    // The entry has no parameters, which keeps the new password out of the log.
    return runUpdatePassword(engine_, state_, logEntry(RequestKind::Auth, u"user"_s, u"updatePassword"_s),
                             std::move(newPassword));
}

QCoro::Task<SignUpAnswer> LocalBackend::signUp(QString email, QString password, QString emailRedirectTo)
{
    LoggedRequest entry = logEntry(RequestKind::Auth, u"signup"_s, u"signUp"_s, Row{{"email", email.toStdString()}});
    return runSignUp(engine_, state_, std::move(entry), std::move(email), std::move(password), std::move(emailRedirectTo));
}

QCoro::Task<void> LocalBackend::resend(QString email, QString emailRedirectTo)
{
    LoggedRequest entry = logEntry(RequestKind::Auth, u"resend"_s, u"resend"_s,
                                   Row{{"email", email.toStdString()}, {"type", "signup"}});
    return runResend(engine_, std::move(entry), std::move(email), std::move(emailRedirectTo));
}

QCoro::Task<void> LocalBackend::resetPasswordForEmail(QString email, QString redirectTo)
{
    LoggedRequest entry = logEntry(RequestKind::Auth, u"recover"_s, u"resetPasswordForEmail"_s,
                                   Row{{"email", email.toStdString()}});
    return runRecoveryRequest(engine_, std::move(entry), std::move(email), std::move(redirectTo));
}

// The client's shared headers without the extras of a view; requestHeaders gives the combined set.
BackendHeaders LocalBackend::headers() const
{
    return state_->headers;
}

// Writes to the shared state, so a call through a view also changes the client it came from.
void LocalBackend::setHeaders(BackendHeaders headers)
{
    state_->headers = std::move(headers);
}

// Extras add up: a view made from a view carries the headers of both, the newer laid over the
// older.
std::unique_ptr<BackendClient> LocalBackend::withHeaders(BackendHeaders extra)
{
    return std::unique_ptr<BackendClient>(new LocalBackend(engine_, state_, overlaidHeaders(extraHeaders_, extra)));
}

// Goes straight to the accounts, with no log entry, no wait in admit and no change to this
// client's session. A SqliteError arrives here as it is, not as a BackendError.
AuthUser LocalBackend::createUser(const QString& email, const QString& password)
{
    return engine_->auth().createUser(email, password);
}

std::vector<OutboxMail> LocalBackend::outbox() const
{
    return engine_->auth().outbox();
}

// The controls belong to the engine, so a change affects all clients that share it.
LocalBackendControls& LocalBackend::controls()
{
    return engine_->controls();
}

// Registered with the engine, so clients made from this one can call the function too.
void LocalBackend::registerDatabaseFunction(const QString& name, DatabaseFunction function)
{
    engine_->functions().addDatabaseFunction(name, std::move(function));
}

void LocalBackend::registerServerFunction(const QString& name, ServerFunction function)
{
    engine_->functions().addServerFunction(name, std::move(function));
}

// runInvoke asks for a mail function before it tries a server function, so the mail function runs
// when a name has both.
void LocalBackend::registerMailFunction(const QString& name, MailFunction function)
{
    engine_->functions().addMailFunction(name, std::move(function));
}

const BackendCatalogue& LocalBackend::catalogue() const
{
    return engine_->tables().catalogue();
}

QString LocalBackend::storageDirectory() const
{
    return engine_->storage().rootDirectory();
}

// A view has the id of the client it was made from, so their log entries carry the same one.
quint64 LocalBackend::clientId() const
{
    return state_->id;
}
