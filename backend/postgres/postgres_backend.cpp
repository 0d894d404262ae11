/*
 * Serves table, function, storage, sign-in and realtime calls from a PostgreSQL server over pooled
 * connections. Public methods pass a snapshot of the client to free coroutines, which for data
 * work open a PgRequest: begin() starts a transaction and has the database identify the caller,
 * statements run, then commit() or rollback() ends it. Registered handlers run on a worker thread
 * over that same connection. Sign-in coroutines lease a connection directly and publish their
 * result through adopt() or dropSession(). Clients of one server share a PgShared; each has its
 * own PgClientState, which the views from withHeaders() share with it.
 */
#include "backend/postgres/postgres_backend.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QCoroFuture>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <libpq-fe.h>

#include "backend/access_functions.h"
#include "backend/account_functions.h"
#include "backend/audit_subject.h"
#include "backend/local_storage.h"
#include "backend/password_hash.h"
#include "backend/postgres/pg_realtime.h"
#include "backend/postgres/pg_table_sql.h"
#include "backend/table_store.h"
#include "platform/async/detach.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/stream_controller.h"
#include "platform/backend/backend_headers.h"
#include "platform/backend/mail_function_names.h"

using namespace Qt::StringLiterals;

// What the clients of one server share: connections and the function registry.
struct PgShared {
    PostgresBackendOptions options;
    std::shared_ptr<PgPool> pool;
    std::shared_ptr<PgPool> servicePool;
    FunctionRegistry functions;
    QString urlBase;
    quint64 lastClientId = 0;
    int busy = 0; // requests being answered
    std::vector<std::weak_ptr<PgRealtime>> realtimes; // of every client
    StreamController<bool> reachability;
    // Empty until the first connection attempt has an outcome, so a server that was not tried yet
    // is neither reachable nor unreachable.
    std::optional<bool> reachable;

    // A connection failure ("08...") says the server is out of reach; anything it answers, that it is back.
    void setReachable(bool now)
    {
        // An empty optional equals neither true nor false, so the first report is published
        // whichever way it goes; after that only a change is.
        if (reachable == now)
            return;
        // Stored before the event goes out, so that a listener asking serverUnreachable() from its
        // handler already gets the new value.
        reachable = now;
        reachability.add(now);
    }

    // Picks the pool by the kind of client. Service clients connect under a different address and
    // so never draw on the ordinary connections.
    std::shared_ptr<PgPool> poolFor(bool service)
    {
        if (!service)
            return pool;
        // The service pool is made at the first use and then kept, with two connections at most. A
        // configuration without a service address fails here with a StateError instead of falling
        // back to the ordinary pool.
        if (!servicePool) {
            if (!options.serviceAddress)
                throw StateError(u"no service address is configured for the practice server"_s);
            servicePool = std::make_shared<PgPool>(*options.serviceAddress, 2, *options.clock, options.connectTimeout);
        }
        return servicePool;
    }
};

// What one client holds: its session, headers, auth-state stream and realtime connection. Shared with the
// requests in flight, which may outlive the client.
struct PgClientState {
    quint64 id = 0;
    bool service = false;
    // Set only for the client made by the public constructor. Clients from newClient() and
    // newServiceClient() leave it false, so that their sign-ins do not overwrite or remove the one
    // refresh token in the session store.
    bool persistSession = false;
    std::optional<AuthSession> session;
    BackendHeaders headers;
    StreamController<AuthChange> authChanges;
    // The pending refresh of the access token, or the pending retry after a failed one. Storing a
    // new timer here replaces the last, so one client has one refresh outstanding.
    Subscription refreshTimer;
    // Made by the first channel() call; null before that, which is why its users test it first.
    std::shared_ptr<PgRealtime> realtime;
};

// A request's view of its client at the moment it was sent.
struct PostgresBackend::Call {
    std::shared_ptr<PgShared> shared;
    std::shared_ptr<PgClientState> state;
    // Copied when the call is made: a refresh or sign-out while the request waits for a connection
    // does not change the rights it runs with. Empty means that nobody is signed in.
    std::optional<QString> accessToken;
    BackendHeaders headers; // keys in lower case
    bool service = false;
    bool mailJobs = false; // a function a mailing jobs' session may run (kMailJobAccountFunctions)
};

namespace {

using Shared = std::shared_ptr<PgShared>;
using State = std::shared_ptr<PgClientState>;
using Call = PostgresBackend::Call;

// The access token is refreshed this long before it expires.
constexpr qint64 refreshMarginMicros = 60'000'000;

// Counts a request as being answered for as long as it lives.
struct Busy {
    Shared shared;
    explicit Busy(Shared s) : shared(std::move(s)) { ++shared->busy; }
    ~Busy() { --shared->busy; }
    // A copy would lower the counter twice for one increment, and isBusy() would then report an
    // idle server too early.
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

// begin() looks the actor headers up by lower-case names, so the spelling a client used in
// setHeaders() or withHeaders() must not matter.
BackendHeaders lowerCaseHeaders(const BackendHeaders& headers)
{
    BackendHeaders lower;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        lower.insert(it.key().toLower(), it.value());
    return lower;
}

// Turns an empty text into an absent parameter, so the database function sees NULL for a header
// that was not sent instead of an empty string.
std::optional<QByteArray> textParam(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text.toUtf8();
}

BackendError sessionMissing()
{
    return BackendError(u"Auth session missing!"_s, u"session_missing"_s);
}

// Reads PostgreSQL's text form of a bigint array: "{3,17}" gives 3 and 17, and "{}" gives an empty
// set because empty parts are skipped. It serves plain number arrays only; quoted elements are not
// handled.
QSet<qint64> officesFromArray(const QString& text)
{
    QSet<qint64> offices;
    for (const QString& part : QString(text).remove(u'{').remove(u'}').split(u',', Qt::SkipEmptyParts))
        offices.insert(part.toLongLong());
    return offices;
}

// One leased connection inside a transaction that started with the caller's access token and headers.
class PgRequest {
public:
    // The order of the members matters: shared_ is declared before busy_, so it is copied from the
    // parameter before busy_ moves that parameter away. The request counts as busy from here on,
    // also while it waits for a connection.
    PgRequest(std::shared_ptr<PgPool> pool, Shared shared) : pool_(std::move(pool)), shared_(shared), busy_(std::move(shared)) {}

    // Leases a connection and begins. A connection that went stale while idle (a restarted server) fails
    // before anything was sent for the request, so the next one is tried.
    QCoro::Task<void> begin(const Call& call)
    {
        // Tries up to five times, attempts 0 to 4. Only code 08006, a lost connection, leads to
        // another try; at attempt 4 even that is passed on to the caller.
        for (int attempt = 0;; ++attempt) {
            std::optional<BackendError> stale;
            try {
                // The failed connection is given back before the next is asked for, so that one
                // request does not hold a connection while it waits for another.
                lease_.reset();
                lease_.emplace(co_await PgPool::acquire(pool_));
                co_await (*lease_)->exec(QByteArrayLiteral("BEGIN"));
            } catch (const BackendError& error) {
                // A lost connection alone says nothing about the server until the tries are used
                // up, since idle connections die when it restarts. Other codes of class 08 report
                // it unreachable at once, and codes outside that class leave the reachability as
                // it was.
                if (error.code.startsWith(u"08"_s) && (error.code != u"08006" || attempt >= 4))
                    shared_->setReachable(false);
                if (error.code != u"08006" || attempt >= 4)
                    throw;
                stale = error;
            }
            if (!stale)
                break;
        }
        shared_->setReachable(true);
        // Set before begin_request runs: if that call fails or the session is refused below, the
        // transaction is already open and rollback() has to end it.
        began_ = true;
        // Built apart from the co_await: g++ 12 mishandles temporaries of a conditional inside one.
        std::optional<QByteArray> token;
        if (call.accessToken)
            token = textParam(*call.accessToken);
        // The header names are written in lower case to match the keys that call() prepared. The
        // actor name is handed over in its Base64 form, undecoded.
        PgParams params = pgParams(std::move(token), textParam(call.headers.value(u"x-actor-name-b64"_s)),
                                   textParam(call.headers.value(u"x-actor-role"_s)),
                                   textParam(call.headers.value(u"x-actor-source"_s)));
        const PgResult answer = co_await (*lease_)->exec(
            QByteArrayLiteral("SELECT r_status, r_user_id, r_email, r_offices, r_now_micros, r_mail_jobs_office "
                              "FROM lumrik_api.begin_request($1, $2, $3, $4)"),
            std::move(params));
        // The row's columns are read by position: 0 status, 1 user id, 2 email, 3 offices, 4
        // server time, 5 the office of a mailing jobs' account. A change to the SELECT list must
        // be repeated in the reads below.
        const QString status = answer.text(0, 0);
        // The database's clock rather than this machine's; runHandler() passes it to handlers as
        // their current time.
        nowMicros_ = answer.text(0, 4).toLongLong();
        caller_.headers = call.headers;
        caller_.service = call.service;
        // A service client is identified by its connection, so the session status is not looked at
        // and the caller keeps no user, email or offices.
        if (call.service)
            co_return;
        if (status == u"ended")
            throw BackendError(u"Session not found"_s, u"session_not_found"_s, u"The session has ended; sign in again."_s);
        if (status == u"expired")
            throw BackendError(u"JWT expired"_s, u"PGRST301"_s, u"The access token has expired; refresh the session."_s);
        // A status other than ended, expired or ok raises no error. The request then goes on with
        // a caller that has no user id, which is how calls without a sign-in reach the database.
        if (status == u"ok") {
            caller_.userId = answer.text(0, 1);
            caller_.email = answer.text(0, 2);
            caller_.officeIds = officesFromArray(answer.text(0, 3));
            if (!answer.isNull(0, 5)) {
                // The practice server's account for the mailing jobs: the jobs of its one practice and their
                // delivery, nothing else.
                if (!call.mailJobs)
                    throw BackendError(u"Diese Anmeldung des Praxisservers führt nur die automatischen E-Mails aus."_s, u"42501"_s);
                // Replaces the offices read above, so that handlers of a mailing job see exactly
                // the one practice the account belongs to.
                caller_.officeIds = {answer.text(0, 5).toLongLong()};
            }
        }
    }

    // Needs a begin() that succeeded: lease_ is dereferenced unchecked.
    QCoro::Task<PgResult> exec(QByteArray sql, PgParams params = {}) { return (*lease_)->exec(std::move(sql), std::move(params)); }

    // began_ is cleared only after the server has confirmed. When COMMIT throws it stays true, and
    // the caller's rollback() still tries to end the transaction.
    QCoro::Task<void> commit()
    {
        co_await (*lease_)->exec(QByteArrayLiteral("COMMIT"));
        began_ = false;
    }

    // Never throws: a connection that cannot roll back is dropped by the pool, and the server ends its
    // transaction.
    QCoro::Task<void> rollback()
    {
        // Nothing is sent when no transaction was opened, when it is already committed or when the
        // connection is gone. Callers can therefore call this after a failure at whatever point,
        // including one inside begin().
        if (!began_ || !lease_ || (*lease_)->isBroken())
            co_return;
        try {
            co_await (*lease_)->exec(QByteArrayLiteral("ROLLBACK"));
            began_ = false;
        } catch (const BackendError&) {
        }
    }

    const Caller& caller() const { return caller_; }
    qint64 nowMicros() const { return nowMicros_; }
    const std::shared_ptr<PgConnection>& connection() const { return lease_->connection(); }

private:
    std::shared_ptr<PgPool> pool_;
    // Declared after pool_, so it is destroyed first and the connection goes back to a pool that
    // is still alive.
    std::optional<PgPool::Lease> lease_;
    Shared shared_;
    Busy busy_;
    bool began_ = false;
    Caller caller_;
    qint64 nowMicros_ = 0;
};

QByteArray byteaText(const QByteArray& bytes);
QByteArray bytesOfBytea(const PgResult& result, int row, int column);
BackendError objectNotFound();

// A handler's table requests on the connection of its transaction, from a worker thread. Each request is
// atomic (a savepoint), so a handler that catches a refused request can go on with its transaction.
class PgFunctionTables final : public FunctionTables {
public:
    // Keeps references only: the connection and the catalogue must outlive the object. In
    // runHandler() the worker's closure owns both.
    PgFunctionTables(PgConnection& connection, const BackendCatalogue& catalogue, bool ownerConnection)
        : connection_(connection), catalogue_(catalogue), ownerConnection_(ownerConnection)
    {
    }

    const BackendCatalogue& catalogue() const override { return catalogue_; }

    TableResult run(const Caller& caller, const TableRequest& request) override
    {
        refuseService(caller);
        // Planned before the savepoint is set, so a request that cannot be planned fails without
        // leaving anything to undo.
        const PgTablePlan plan = planTableRequest(catalogue_, request, ownerConnection_);
        // The same name serves each request. PostgreSQL lets a later savepoint hide an earlier one
        // of that name, so one left behind by ROLLBACK TO does not disturb the next request.
        connection_.execBlocking("SAVEPOINT lumrik_request");
        try {
            if (plan.precondition)
                checkPrecondition(plan, connection_.execBlocking(plan.precondition->sql, plan.precondition->params));
            std::optional<PgResult> count;
            if (plan.count)
                count = connection_.execBlocking(plan.count->sql, plan.count->params);
            std::vector<PgResult> answers;
            for (const PgStatement& statement : plan.statements)
                answers.push_back(connection_.execBlocking(statement.sql, statement.params));
            // Evaluated while the savepoint still stands: when the answers turn out to be
            // unacceptable and this throws, the rows already written are taken back as well.
            TableResult result = finishTableRequest(plan, count, answers);
            connection_.execBlocking("RELEASE SAVEPOINT lumrik_request");
            return result;
        } catch (const BackendError&) {
            // On a broken connection the rollback would fail with an error of its own and hide the
            // one that tells what happened.
            if (!connection_.isBroken())
                connection_.execBlocking("ROLLBACK TO SAVEPOINT lumrik_request");
            throw;
        }
    }

    // Storage objects in the caller's transaction: the same statements and row policies as a client's.
    void upload(const Caller& caller, const QString& bucket, const QString& path, const QByteArray& bytes) override
    {
        refuseService(caller);
        checkStorageBucket(bucket);
        // When the object exists already, only its bytes are replaced; its content type and cache
        // control stay as they were. A new object gets the fixed values given here.
        call("INSERT INTO public.storage_objects (bucket, path, bytes, content_type, cache_control) "
             "VALUES ($1, $2, $3::bytea, 'application/octet-stream', '3600') ON CONFLICT (bucket, path) DO UPDATE "
             "SET bytes = EXCLUDED.bytes",
             pgParams(bucket.toUtf8(), normalisedObjectPath(path).toUtf8(), byteaText(bytes)));
    }

    QByteArray download(const Caller& caller, const QString& bucket, const QString& path) override
    {
        refuseService(caller);
        checkStorageBucket(bucket);
        const PgResult result = call("SELECT bytes FROM public.storage_objects WHERE bucket = $1 AND path = $2",
                                     pgParams(bucket.toUtf8(), normalisedObjectPath(path).toUtf8()));
        // No row means that the object is missing or that the policies hide it from this caller;
        // both give the same error, so the answer does not reveal which.
        if (result.rows() == 0)
            throw objectNotFound();
        return bytesOfBytea(result, 0, 0);
    }

    // Only the owner's connection writes it from here; a caller's reveal leaves its row in the database's own
    // function (0010_record_subjects.sql).
    void recordReveal(const Caller& caller, const QString& table, const Row& row) override
    {
        if (!caller.service || !ownerConnection_)
            throw BackendError(u"a reveal is recorded by the database's own function"_s, u"42501"_s);
        // Yields the named field as a number in text form. A row that is no object, or a field
        // that is absent or no integer, becomes an absent parameter instead of an error.
        const auto integer = [&](const char* key) -> std::optional<QByteArray> {
            const std::optional<qint64> value = row.is_object() ? integerParam(row.value(key, Row())) : std::nullopt;
            return value ? std::optional<QByteArray>(QByteArray::number(*value)) : std::nullopt;
        };
        const std::optional<std::string> subject = auditSubjectLabel(row);
        call("SELECT lumrik_private.write_audit($1::bigint, $2, $3::bigint, 'reveal', '', $4)",
             pgParams(integer("office_id"), table.toUtf8(), integer("id"),
                      subject ? std::optional<QByteArray>(QByteArray::fromStdString(*subject)) : std::nullopt));
    }

    // One statement of the database's own functions, atomic like a table request.
    PgResult call(const QByteArray& sql, const PgParams& params = {})
    {
        connection_.execBlocking("SAVEPOINT lumrik_request");
        try {
            PgResult result = connection_.execBlocking(sql, params);
            connection_.execBlocking("RELEASE SAVEPOINT lumrik_request");
            return result;
        } catch (const BackendError&) {
            // Mirrors run(): the failed statement is undone, the transaction stays usable for the
            // handler, and the original error goes on to it.
            if (!connection_.isBroken())
                connection_.execBlocking("ROLLBACK TO SAVEPOINT lumrik_request");
            throw;
        }
    }

private:
    // runHandler() sets the owner flag and the caller's service flag from the same call, so the
    // two differ only when a handler passes a caller of its own making. Such a request would
    // expect rights that this connection does not have, and is refused.
    void refuseService(const Caller& caller) const
    {
        if (caller.service && !ownerConnection_)
            throw BackendError(u"a request with the server's own rights cannot run on the practice server; "
                               "what needs them runs in the database"_s,
                               u"42501"_s);
    }

    PgConnection& connection_;
    const BackendCatalogue& catalogue_;
    bool ownerConnection_;
};

// The access functions reach tables no client may read; on the practice server that part runs in the
// database (0002_access.sql). A service client holds the owner's connection and runs the embedded backend's
// handlers unchanged.
PgFunctionTables& pgTablesOf(FunctionContext& context)
{
    // The unchecked cast holds because the functions registered by this backend get their context
    // from runHandler(), which builds it on a PgFunctionTables. Calling them with a context of
    // another backend would be undefined behaviour.
    return static_cast<PgFunctionTables&>(context.tables());
}

// Only a signed-in user without service rights takes the database's function; service and
// anonymous callers go through the shared handler. The database's number is returned as a bare
// value, not wrapped in an object.
Row pgAcceptOfficeInvitationByEmail(FunctionContext& context, const Row& params)
{
    if (context.caller().service || !context.caller().isSignedIn())
        return acceptOfficeInvitationByEmail(context, params);
    const PgResult answer = pgTablesOf(context).call("SELECT lumrik_api.accept_office_invitation_by_email()");
    return Row(answer.text(0, 0).toLongLong());
}

// Signed-in members of at least one office get their flags from here. Service callers, anonymous
// callers and users without an office are answered by the shared handler.
Row pgPublicConfig(FunctionContext& context, const Row& params)
{
    const Caller& caller = context.caller();
    if (caller.service || !caller.isSignedIn() || caller.officeIds.isEmpty())
        return getPublicConfig(context, params);
    // Both hide flags are constant for members; only is_test_practice depends on the practice and
    // is filled from the database below.
    Row flags{{"hide_bank_connection", false}, {"hide_email_domain", false}, {"is_test_practice", false}};
    const PgResult answer = pgTablesOf(context).call("SELECT lumrik_api.is_test_practice()");
    // PostgreSQL writes a boolean as "t" or "f" in text form.
    flags["is_test_practice"] = answer.text(0, 0) == u"t";
    return flags;
}

// Stores or reveals the unlock PIN of a therapist or user. The input is checked here, from the
// sign-in down to the id, while the question whether this caller may do it is answered by the
// database function's status.
FunctionResponse pgUnlockPin(FunctionContext& context, const Row& body)
{
    const Caller& caller = context.caller();
    if (caller.service)
        return unlockPin(context, body);
    if (!caller.isSignedIn())
        return functionRefusal(401, u"Nicht angemeldet."_s);
    // Gives an empty text for a missing field and for one that is no string. A PIN sent as the
    // number 1234 is therefore refused like a missing one; it has to come as "1234".
    const auto text = [&](const char* key) {
        const Row value = body.is_object() ? body.value(key, Row()) : Row();
        return value.is_string() ? rowString(value) : QString();
    };
    const QString action = text("action");
    const QString kind = text("kind");
    const std::optional<qint64> id = body.is_object() ? integerParam(body.value("id", Row())) : std::nullopt;
    if (action != u"store" && action != u"reveal")
        return functionRefusal(400, u"Unbekannte Aktion."_s);
    if (kind != u"therapist" && kind != u"user")
        return functionRefusal(400, u"Unbekannte Art."_s);
    if (!id)
        return functionRefusal(400, u"id fehlt oder ist ungültig."_s);
    const QByteArray idText = QByteArray::number(*id);

    if (action == u"store") {
        // Compiled once for all calls; C++ makes the first initialisation of a local static
        // thread-safe, which matters because handlers run on worker threads. "0420" passes and
        // "123" does not. The PIN stays text throughout, so leading zeros survive.
        static const QRegularExpression pinPattern(u"^[0-9]{4,6}$"_s);
        const QString pin = text("pin");
        if (!pinPattern.match(pin).hasMatch())
            return functionRefusal(400, u"Der PIN muss aus 4 bis 6 Ziffern bestehen."_s);
        const PgResult stored = pgTablesOf(context).call("SELECT lumrik_api.store_unlock_pin($1, $2::bigint, $3)",
                                                         pgParams(kind.toUtf8(), idText, pin.toUtf8()));
        if (stored.text(0, 0) == u"forbidden")
            return functionRefusal(403, pinOfOthersMessage());
        // Once "forbidden" is handled, a status other than "ok" is answered as an entry that was
        // not found.
        if (stored.text(0, 0) != u"ok")
            return functionRefusal(404, u"Eintrag nicht gefunden."_s);
        return FunctionResponse{200, Row{{"ok", true}}};
    }
    const PgResult revealed = pgTablesOf(context).call("SELECT r_status, r_pin FROM lumrik_api.reveal_unlock_pin($1, $2::bigint)",
                                                       pgParams(kind.toUtf8(), idText));
    const QString status = revealed.text(0, 0);
    if (status == u"missing")
        return functionRefusal(404, u"Eintrag nicht gefunden."_s);
    if (status == u"forbidden")
        return functionRefusal(403, u"Nur Administratoren dürfen PINs einsehen."_s);
    // The statuses left over here mean that the entry exists but has no PIN, which gets its own
    // message although the code is 404 as for a missing entry.
    if (status != u"ok")
        return functionRefusal(404, u"Für diesen Eintrag ist kein PIN hinterlegt."_s);
    return FunctionResponse{200, Row{{"ok", true}, {"pin", revealed.text(0, 1).toStdString()}}};
}

// The logins live in the database: its own function deletes the account (0005_account.sql).
FunctionResponse pgDeleteOwnAccount(FunctionContext& context, const Row& /*body*/)
{
    const Caller& caller = context.caller();
    // A service client has no login of its own that could be deleted, so it is answered like
    // somebody who is not signed in.
    if (caller.service || !caller.isSignedIn())
        return functionRefusal(401, u"Nicht angemeldet."_s);
    const PgResult answer = pgTablesOf(context).call("SELECT lumrik_api.delete_own_account()");
    const QString status = answer.text(0, 0);
    if (status == u"last_member_not_admin")
        return functionRefusal(403, lastMemberNotAdminMessage());
    // The deletion may also have asked for the end of the whole practice; the client learns this
    // from the flag, which is true only for that one status.
    return FunctionResponse{200, Row{{"ok", true}, {"office_deletion_requested", status == u"practice_deletion_requested"}}};
}

// An administrator's invitation and removal of a practice user reach the logins, which live in the
// database (0009_practice_users.sql); a refusal comes back as its code.
FunctionResponse pgRefusalOf(const QString& status)
{
    // Gives the database's refusal its HTTP status: "not_found" becomes 404, "email_in_use" 409,
    // and a status not listed here 400. The code itself is sent as the error text, so clients can
    // tell the cases apart without parsing a message.
    const int code = status == u"admin_required" ? 403
                     : status == u"not_found"      ? 404
                     : status == u"rate_limited"   ? 429
                     : status == u"already_member" || status == u"email_in_use" ? 409
                                                                                  : 400;
    return functionRefusal(code, status);
}

FunctionResponse pgInviteUserToOffice(FunctionContext& context, const Row& body)
{
    const Caller& caller = context.caller();
    if (caller.service || !caller.isSignedIn())
        return functionRefusal(401, u"Nicht angemeldet."_s);
    const std::optional<qint64> office = body.is_object() ? integerParam(body.value("office_id", Row())) : std::nullopt;
    // Without a usable office number there is nothing the caller could be administrator of, so the
    // refusal is the one a non-administrator gets.
    if (!office)
        return functionRefusal(403, u"admin_required"_s);
    const Row email = body.is_object() ? body.value("email", Row()) : Row();
    // A missing address, or one that is no string, goes on as an empty text; this function does
    // not judge addresses itself but returns the status the database gives.
    const QByteArray address = email.is_string() ? rowString(email).toUtf8() : QByteArray();
    const PgResult answer = pgTablesOf(context).call(
        "SELECT r_status, r_invitation FROM lumrik_api.invite_user_to_office($1::bigint, $2)",
        pgParams(QByteArray::number(*office), address));
    const QString status = answer.text(0, 0);
    if (status != u"ok")
        return pgRefusalOf(status);
    return FunctionResponse{200, Row{{"ok", true}, {"invitation_id", answer.text(0, 1).toLongLong()}}};
}

FunctionResponse pgDeleteOfficeUser(FunctionContext& context, const Row& body)
{
    const Caller& caller = context.caller();
    if (caller.service || !caller.isSignedIn())
        return functionRefusal(401, u"Nicht angemeldet."_s);
    // The field is named user_id but is read as an integer, whereas the ids of the logins are
    // texts.
    const std::optional<qint64> profile = body.is_object() ? integerParam(body.value("user_id", Row())) : std::nullopt;
    if (!profile)
        return functionRefusal(400, u"invalid_user_id"_s);
    const PgResult answer = pgTablesOf(context).call("SELECT lumrik_api.delete_office_user($1::bigint)",
                                                     pgParams(QByteArray::number(*profile)));
    const QString status = answer.text(0, 0);
    if (status != u"ok")
        return pgRefusalOf(status);
    return FunctionResponse{200, Row{{"success", true}}};
}

// Carries either the handler's result or its exception from the worker thread back to the
// coroutine. T needs a default constructor, since value exists also when the work failed.
template<class T>
struct WorkerOutcome {
    T value{};
    std::exception_ptr error;
};

// Runs `work` with a function context on a worker thread that holds the request's connection alone.
template<class T, class Work>
QCoro::Task<T> runHandler(const PgRequest& request, std::shared_ptr<const BackendCatalogue> catalogue, bool owner, Work work)
{
    // The closure owns copies or shared pointers of everything it uses and takes no reference into
    // the coroutine. Until the future is finished nothing else may use the connection, because a
    // libpq connection serves one thread at a time; the request keeps to this by awaiting below.
    QFuture<WorkerOutcome<T>> future = QtConcurrent::run(
        [connection = request.connection(), catalogue, owner, caller = request.caller(), now = request.nowMicros(),
         work = std::move(work)]() -> WorkerOutcome<T> {
            WorkerOutcome<T> outcome;
            try {
                // Created on the worker and gone before it returns, so a handler must not keep the
                // context or its tables beyond its own call.
                PgFunctionTables tables(*connection, *catalogue, owner);
                FunctionContext context(caller, tables, now);
                outcome.value = work(context);
            } catch (...) {
                // Every exception is caught, not only BackendError: the caller rethrows it with
                // its original type, and runFunctionTransaction() chooses its answer by that type.
                outcome.error = std::current_exception();
            }
            return outcome;
        });
    WorkerOutcome<T> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.value);
}

QCoro::Task<TableResult> runTable(Call call, TableRequest request)
{
    // Planned before a connection is leased: a request that contradicts the catalogue fails at
    // once, without a transaction and also while the server is away.
    const PgTablePlan plan = planTableRequest(*call.shared->options.catalogue, request, call.service);
    PgRequest pg(call.shared->poolFor(call.service), call.shared);
    // C++ does not allow co_await inside a catch block. The exception is therefore kept here, the
    // rollback is awaited after the block, and only then is it thrown again. The same pattern
    // recurs in the coroutines below.
    std::exception_ptr failure;
    TableResult result;
    try {
        co_await pg.begin(call);
        // The precondition is checked in the same transaction as the statements it guards, and a
        // failed check throws before any of them is sent.
        if (plan.precondition) {
            const PgResult checked = co_await pg.exec(plan.precondition->sql, plan.precondition->params);
            checkPrecondition(plan, checked);
        }
        std::optional<PgResult> count;
        if (plan.count)
            count = co_await pg.exec(plan.count->sql, plan.count->params);
        std::vector<PgResult> answers;
        for (const PgStatement& statement : plan.statements)
            answers.push_back(co_await pg.exec(statement.sql, statement.params));
        // Done before the commit, so that an answer refused here still rolls the writes back.
        result = finishTableRequest(plan, count, answers);
        co_await pg.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await pg.rollback();
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<Row> runRpc(Call call, QString name, Row params)
{
    // An unknown name is refused before a connection is leased. Only the first 80 characters of it
    // go into the message.
    const DatabaseFunction* found = call.shared->functions.databaseFunction(name);
    if (!found)
        throw BackendError(u"Could not find the function public.%1 in the schema cache"_s.arg(name.left(80)), u"PGRST202"_s);
    // Copied, because the pointer leads into the registry and need not stay valid if functions are
    // registered while this coroutine is suspended.
    DatabaseFunction function = *found;
    PgRequest pg(call.shared->poolFor(call.service), call.shared);
    std::exception_ptr failure;
    Row result;
    try {
        co_await pg.begin(call);
        auto work = [function, params](FunctionContext& context) { return function(context, params); };
        Row handled = co_await runHandler<Row>(pg, call.shared->options.catalogue, call.service, std::move(work));
        result = std::move(handled);
        // Reached only when the handler returned normally. A handler of this kind has no status to
        // refuse with; throwing is its one way to have its writes undone.
        co_await pg.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await pg.rollback();
        std::rethrow_exception(failure);
    }
    co_return result;
}

// The shape of a refusal as clients read it: ok is false, error holds the message, and code is
// present only when there is one.
FunctionResponse refusedAnswer(int status, const QString& error, const QString& code = {})
{
    Row data{{"ok", false}, {"error", error.toStdString()}};
    if (!code.isEmpty())
        data["code"] = code.toStdString();
    return FunctionResponse{status, data};
}

// One server-function transaction on a worker: a non-2xx answer or an error writes nothing.
QCoro::Task<FunctionResponse> runFunctionTransaction(Call call, QString name,
                                                     std::function<FunctionResponse(FunctionContext&)> work)
{
    PgRequest pg(call.shared->poolFor(call.service), call.shared);
    std::optional<FunctionResponse> answer;
    std::exception_ptr failure;
    // The two flags note errors from begin() alone. Code 42501 from there means that this session
    // may not call the function and is answered with 403; the same code raised later by the
    // handler's own work becomes 400.
    bool authFailed = false;
    bool callerRefused = false;
    try {
        try {
            co_await pg.begin(call);
        } catch (const BackendError& error) {
            authFailed = error.code == u"session_not_found" || error.code == u"PGRST301";
            callerRefused = error.code == u"42501";
            throw;
        }
        FunctionResponse handled = co_await runHandler<FunctionResponse>(pg, call.shared->options.catalogue, call.service,
                                                                         std::move(work));
        answer = std::move(handled);
        // The status decides, not just the absence of an exception: a handler that wrote something
        // and then returns 404 loses its writes.
        if (answer->status >= 200 && answer->status < 300)
            co_await pg.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    // Also covers a commit that threw: there the answer has a good status, but the failure is set.
    if (failure || !answer || answer->status < 200 || answer->status >= 300)
        co_await pg.rollback(); // a refusal writes nothing
    if (!failure)
        co_return *answer;
    // Thrown again only to sort it by type; of the cases below, just a lost server leaves this
    // coroutine as an exception, the others become an answer with a status.
    try {
        std::rethrow_exception(failure);
    } catch (const BackendError& error) {
        // An ended session is an answer of the function gateway, not an exception.
        if (authFailed)
            co_return FunctionResponse{401, Row{{"ok", false}, {"error", error.message().toStdString()}}};
        if (callerRefused)
            co_return refusedAnswer(403, error.message(), error.code);
        if (error.code.startsWith(u"08"_s))
            throw; // the server is out of reach: there is no answer at all
        co_return refusedAnswer(400, error.message(), error.code);
    } catch (const std::exception& error) {
        // The details go to the log only; the client gets a general message, since an unexpected
        // exception may carry internal text.
        devLog(u"❌ Serverfunktion %1 fehlgeschlagen: %2"_s.arg(name, QString::fromUtf8(error.what())));
        co_return refusedAnswer(500, u"Interner Fehler der Serverfunktion."_s);
    }
}

QCoro::Task<FunctionResponse> runInvoke(Call call, QString name, Row body)
{
    // Tells begin() whether a mailing jobs' session may run this function. The name is compared
    // exactly, and an ordinary session is not affected by the flag.
    call.mailJobs = std::any_of(std::begin(kMailJobAccountFunctions), std::end(kMailJobAccountFunctions),
                                [&](const char* allowed) { return name == QLatin1String(allowed); });
    // Mail functions are looked up first, so one of them takes precedence over a server function
    // registered under the same name.
    if (const MailFunction* mail = call.shared->functions.mailFunction(name)) {
        // Records of the prepared mails commit first; delivery runs outside the transaction, then the outcomes.
        const MailFunction function = *mail;
        // Shared by both transactions and the delivery between them: prepare fills in the messages
        // on a worker, this coroutine adds the outcomes, and finish reads both on a worker again.
        auto delivery = std::make_shared<MailDelivery>();
        std::function<FunctionResponse(FunctionContext&)> prepare = [function, body, delivery](FunctionContext& context) {
            return function.prepare(context, body, *delivery);
        };
        const FunctionResponse prepared = co_await runFunctionTransaction(call, name, std::move(prepare));
        // A refusal has been rolled back and must not send anything. Without messages there are no
        // outcomes to record either, so the prepared answer is final.
        if (prepared.status < 200 || prepared.status >= 300 || delivery->messages.isEmpty())
            co_return prepared;
        // No connection is leased during the delivery, so a slow mail server holds up neither the
        // pool nor open row locks.
        delivery->outcomes = co_await function.transport->send(delivery->messages);
        // The outcomes are written whatever the answer says, so the transaction sees a success.
        auto answer = std::make_shared<FunctionResponse>();
        // The function's own answer leaves through the shared pointer, while the transaction gets
        // a fixed 200. If finish answers 502, say, the outcomes are still committed and the client
        // still sees the 502.
        std::function<FunctionResponse(FunctionContext&)> finish = [function, body, delivery, answer](FunctionContext& context) {
            *answer = function.finish(context, body, *delivery);
            return FunctionResponse{200, Row::object()};
        };
        const FunctionResponse recorded = co_await runFunctionTransaction(call, name, std::move(finish));
        // If the outcomes could not be recorded, that failure is the answer, although the messages
        // had already been handed to the transport.
        co_return recorded.status == 200 ? *answer : recorded;
    }
    const ServerFunction* found = call.shared->functions.serverFunction(name);
    if (!found)
        co_return refusedAnswer(404, u"Die Funktion \"%1\" gibt es nicht."_s.arg(name.left(80)));
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    std::function<FunctionResponse(FunctionContext&)> work = [function = *found, body](FunctionContext& context) {
        return function(context, body);
    };
    co_return co_await runFunctionTransaction(call, name, std::move(work));
}

// Auth ------------------------------------------------------------------------------------------------

void scheduleRefresh(const Shared& shared, const State& state);

// Reads the row that the sign-in functions have in common: 0 status, 1 access token, 2 refresh
// token, 3 expiry in microseconds, 4 user id, 5 email, 6 office. They are queried with SELECT *,
// so the order is part of the contract with the database. Call checkAuthAnswer() first, as a
// refusal fills these columns differently.
AuthSession sessionFrom(const PgResult& answer)
{
    AuthSession session;
    session.accessToken = answer.text(0, 1);
    session.refreshToken = answer.text(0, 2);
    session.expiresAtMicros = answer.text(0, 3).toLongLong();
    session.user.id = answer.text(0, 4);
    session.user.email = answer.text(0, 5);
    session.user.appMetadata = Row::object();
    // The office is optional; without one the key is absent from the metadata rather than null.
    if (!answer.isNull(0, 6))
        session.user.appMetadata["office_id"] = answer.text(0, 6).toLongLong();
    return session;
}

// The auth function's answer, or its refusal as the error the embedded backend gives.
void checkAuthAnswer(const PgResult& answer)
{
    // An answer without exactly one row is treated like an unknown status and ends in the error at
    // the bottom.
    const QString status = answer.rows() == 1 ? answer.text(0, 0) : u"invalid"_s;
    if (status == u"ok")
        return;
    if (status == u"invalid_credentials")
        throw BackendError(u"Invalid login credentials"_s, u"invalid_credentials"_s);
    if (status == u"otp_expired")
        throw BackendError(u"Email link is invalid or has expired"_s, u"otp_expired"_s);
    if (status == u"refresh_token_not_found")
        throw BackendError(u"Invalid Refresh Token: Refresh Token Not Found"_s, u"refresh_token_not_found"_s);
    if (status == u"session_not_found")
        throw BackendError(u"Session not found"_s, u"session_not_found"_s, u"The session has ended; sign in again."_s);
    if (status == u"over_email_send_rate_limit") {
        // The server answers the whole seconds to wait in the expiry field.
        const qint64 seconds = std::max<qint64>(1, answer.text(0, 3).toLongLong() / 1'000'000);
        // The wait is cut down to whole seconds and is at least one: 42'500'000 microseconds give
        // 42, and 300'000 give 1 instead of 0.
        throw BackendError(u"For security purposes, you can only request this after %1 seconds."_s.arg(seconds),
                           u"over_email_send_rate_limit"_s);
    }
    if (status == u"email_exists")
        throw BackendError(u"A user with this email address has already been registered"_s, u"email_exists"_s);
    // The fallback for "invalid" and for each status not named above.
    throw BackendError(u"Unable to validate email address: invalid format"_s, u"validation_failed"_s);
}

// Checked on the client because the database receives only the derived key and cannot know how
// long the password was. Five characters are refused, six are accepted.
void checkPassword(const QString& password)
{
    if (password.size() < 6)
        throw BackendError(u"Password should be at least 6 characters."_s, u"weak_password"_s);
}

// The key of a password, derived on a worker thread: PBKDF2 is deliberately slow.
QCoro::Task<QByteArray> derivedKeyOf(QString password, QByteArray salt, int iterations)
{
    QFuture<QByteArray> future = QtConcurrent::run([password, salt, iterations] {
        return password_hash::derivedKey(password, salt, iterations);
    });
    co_return co_await future;
}

// Brings the stored token in line with the client's state: it is written when there is a session
// and removed when there is none. Only the refresh token is kept, since restoreSession() gets a
// new access token with it. The write is not awaited, so signing in does not wait for the store.
void persist(const Shared& shared, const State& state)
{
    if (!state->persistSession || !shared->options.sessionStore)
        return;
    const std::shared_ptr<SecureStore> store = shared->options.sessionStore;
    if (state->session)
        detach(store->write(shared->options.sessionStoreKey, state->session->refreshToken));
    else
        detach(store->remove(shared->options.sessionStoreKey));
}

// The common end of every successful sign-in and refresh. The session is set first because the
// following steps read it, and the event comes last, so that a listener finds the new token, the
// timer and the realtime connection already in place.
AuthSession adopt(const Shared& shared, const State& state, const AuthSession& session, AuthChangeEvent event)
{
    state->session = session;
    persist(shared, state);
    scheduleRefresh(shared, state);
    if (state->realtime)
        state->realtime->sessionChanged();
    state->authChanges.add(AuthChange{event, session});
    return session;
}

// The counterpart of adopt(). The session must be gone before persist() is called, as that is what
// makes it remove the stored token instead of writing it again.
void dropSession(const Shared& shared, const State& state)
{
    state->session.reset();
    state->refreshTimer.cancel();
    persist(shared, state);
    if (state->realtime)
        state->realtime->sessionChanged();
    state->authChanges.add(AuthChange{AuthChangeEvent::SignedOut, std::nullopt});
}

// Takes the token by value, because adopt() replaces the session it usually comes from, and
// because restoreSession() calls this before any session exists. The event tells listeners whether
// this was a sign-in or a mere renewal.
QCoro::Task<AuthSession> runRefreshToken(Shared shared, State state, QString refreshToken, AuthChangeEvent event)
{
    Busy busy(shared);
    PgPool::Lease lease = co_await PgPool::acquire(shared->poolFor(state->service));
    const PgResult answer = co_await lease->exec(QByteArrayLiteral("SELECT * FROM lumrik_api.refresh_session($1)"), pgParams(refreshToken.toUtf8()));
    checkAuthAnswer(answer);
    co_return adopt(shared, state, sessionFrom(answer), event);
}

// Started by the timer, which holds weak pointers only and so does not keep a client alive that
// nobody uses. Once both are locked they stay alive until the refresh is done. Without a session
// there is nothing to renew.
QCoro::Task<void> refreshInBackground(std::weak_ptr<PgShared> weakShared, std::weak_ptr<PgClientState> weakState)
{
    const Shared shared = weakShared.lock();
    const State state = weakState.lock();
    if (!shared || !state || !state->session)
        co_return;
    bool ended = false;
    try {
        co_await runRefreshToken(shared, state, state->session->refreshToken, AuthChangeEvent::TokenRefreshed);
    } catch (const BackendError& error) {
        // Ended elsewhere (sign-out of all devices): signed out here too. An unreachable server is tried again.
        ended = error.code == u"refresh_token_not_found";
        // Every other error leaves the session in place and tries again in 30 seconds, for as long
        // as the client exists. The access token may expire in the meantime, and requests are then
        // refused until a try succeeds.
        if (!ended)
            state->refreshTimer = shared->options.scheduler->singleShot(std::chrono::seconds(30), [weakShared, weakState] {
                detach(refreshInBackground(weakShared, weakState));
            });
    }
    if (ended)
        dropSession(shared, state);
}

void scheduleRefresh(const Shared& shared, const State& state)
{
    // Cancelled before the early return as well, so a timer from an earlier session cannot fire
    // for a client that has none now.
    state->refreshTimer.cancel();
    if (!state->session || !shared->options.autoRefreshToken)
        return;
    // With an hour left, 3'600'000'000 microseconds, the refresh is due after 3'540'000'000, a
    // minute before the expiry. With 30 seconds left the difference is negative and becomes 0, so
    // it runs at once.
    const qint64 due = std::max<qint64>(0, state->session->expiresAtMicros - refreshMarginMicros - shared->options.clock->nowMicros());
    std::weak_ptr<PgShared> weakShared = shared;
    std::weak_ptr<PgClientState> weakState = state;
    state->refreshTimer = shared->options.scheduler->singleShot(std::chrono::microseconds(due), [weakShared, weakState] {
        detach(refreshInBackground(weakShared, weakState));
    });
}

// Exchanges the token kept from an earlier run for a new session. It runs detached from the
// constructor, so a failure can only be logged; the client then simply starts signed out.
QCoro::Task<void> restoreSession(Shared shared, State state)
{
    std::optional<QString> token;
    try {
        token = co_await shared->options.sessionStore->read(shared->options.sessionStoreKey);
    } catch (const SecureStoreError& error) {
        devLog(u"⚠️ Gespeicherte Sitzung des Praxisservers nicht lesbar: "_s + error.message());
    }
    // A session present by now comes from a sign-in made while the store was being read; it wins
    // over the stored token.
    if (!token || token->isEmpty() || state->session)
        co_return;
    try {
        co_await runRefreshToken(shared, state, *token, AuthChangeEvent::SignedIn);
    } catch (const BackendError& error) {
        // Only a token the server has rejected is deleted. When the server cannot be reached the
        // token stays, and the next start can try it again.
        if (error.code == u"refresh_token_not_found")
            detach(shared->options.sessionStore->remove(shared->options.sessionStoreKey));
        devLog(u"🔒 Sitzung des Praxisservers nicht wiederhergestellt: "_s + error.message());
    }
}

// The iteration count the server asks of a password set now; the client never chooses a lower one.
QCoro::Task<int> newPasswordIterations(PgConnection& connection)
{
    // The connection is held by reference across the await, so the caller has to keep its lease
    // until this is finished.
    const PgResult answer = co_await connection.exec(QByteArrayLiteral("SELECT lumrik_api.password_iterations()"));
    co_return answer.text(0, 0).toInt();
}

// A password hashed with fewer iterations than the server now asks is hashed anew, with a fresh salt, right
// after it was proven; the sign-in stands even when that fails.
QCoro::Task<void> upgradePasswordHash(PgConnection& connection, QString accessToken, QString password, int iterations)
{
    try {
        const int wanted = co_await newPasswordIterations(connection);
        // A hash with 100'000 iterations is renewed when the server asks for 200'000, but one that
        // already has more than it asks is left alone.
        if (iterations >= wanted)
            co_return;
        const QByteArray salt = password_hash::newSalt();
        const QByteArray key = co_await derivedKeyOf(password, salt, wanted);
        co_await connection.exec(QByteArrayLiteral("SELECT * FROM lumrik_api.update_password($1, $2, $3, $4)"),
                                 pgParams(accessToken.toUtf8(), QByteArray::number(wanted), salt.toBase64(), key.toBase64()));
    } catch (const BackendError& error) {
        devLog(u"🔒 Passwort-Hash nicht erneuert: "_s + error.message());
    }
}

// Works in two steps: the server names the iterations and the salt for the address, the key is
// derived here, and the key is what gets sent, never the password. The address is normalised once
// and used in both steps, so that salt and key belong to the same account.
QCoro::Task<AuthSession> runPasswordSignIn(Shared shared, State state, QString email, QString password)
{
    Busy busy(shared);
    const QString address = normalisedEmail(email);
    PgPool::Lease lease = co_await PgPool::acquire(shared->poolFor(state->service));
    const PgResult parameters = co_await lease->exec(QByteArrayLiteral("SELECT r_iterations, r_salt FROM lumrik_api.password_parameters($1)"),
                                                     pgParams(address.toUtf8()));
    const int iterations = parameters.text(0, 0).toInt();
    const QByteArray salt = QByteArray::fromBase64(parameters.bytes(0, 1));
    const QByteArray key = co_await derivedKeyOf(password, salt, iterations);
    const PgResult answer = co_await lease->exec(QByteArrayLiteral("SELECT * FROM lumrik_api.sign_in($1, $2)"), pgParams(address.toUtf8(), key.toBase64()));
    checkAuthAnswer(answer);
    AuthSession session = sessionFrom(answer);
    // Done before the session is adopted, on the connection that is already leased. The access
    // token comes from the new session because the client's state does not hold it yet.
    co_await upgradePasswordHash(*lease, session.accessToken, password, iterations);
    co_return adopt(shared, state, std::move(session), AuthChangeEvent::SignedIn);
}

// The name lumrik_api.set_mail_job_account gives a practice's account for the mailing jobs.
QString mailJobAccountName(qint64 officeId)
{
    return u"mail-jobs-%1"_s.arg(officeId);
}

// Signs in like runPasswordSignIn(), with two differences: the account is found by the name
// derived from the office, "mail-jobs-12" for office 12, and the hash is not renewed when the
// iteration count has risen.
QCoro::Task<AuthSession> runMailJobsSignIn(Shared shared, State state, qint64 officeId, QString secret)
{
    Busy busy(shared);
    PgPool::Lease lease = co_await PgPool::acquire(shared->poolFor(state->service));
    const PgResult parameters = co_await lease->exec(QByteArrayLiteral("SELECT r_iterations, r_salt FROM lumrik_api.password_parameters($1)"),
                                                     pgParams(mailJobAccountName(officeId).toUtf8()));
    const QByteArray salt = QByteArray::fromBase64(parameters.bytes(0, 1));
    const QByteArray key = co_await derivedKeyOf(secret, salt, parameters.text(0, 0).toInt());
    const PgResult answer = co_await lease->exec(QByteArrayLiteral("SELECT * FROM lumrik_api.sign_in_mail_jobs($1, $2)"),
                                                 pgParams(QByteArray::number(officeId), key.toBase64()));
    checkAuthAnswer(answer);
    co_return adopt(shared, state, sessionFrom(answer), AuthChangeEvent::SignedIn);
}

// Gives a practice's mailing account a new secret on behalf of the signed-in user. The server
// receives the iterations, the salt and the derived key, from which runMailJobsSignIn() can later
// prove the same secret.
QCoro::Task<void> runSetMailJobAccount(Shared shared, State state, qint64 officeId, QString secret)
{
    Busy busy(shared);
    if (!state->session)
        throw sessionMissing();
    PgPool::Lease lease = co_await PgPool::acquire(shared->poolFor(state->service));
    const PgResult iterations = co_await lease->exec(QByteArrayLiteral("SELECT lumrik_api.password_iterations()"));
    const int count = iterations.text(0, 0).toInt();
    const QByteArray salt = password_hash::newSalt();
    // Derived before BEGIN, so that the slow calculation does not keep a transaction open.
    const QByteArray key = co_await derivedKeyOf(secret, salt, count);
    co_await lease->exec(QByteArrayLiteral("BEGIN"));
    try {
        // Makes the user known to the database for this transaction; set_mail_job_account has to
        // run in the same one.
        co_await lease->exec(QByteArrayLiteral("SELECT 1 FROM lumrik_api.begin_request($1, NULL, NULL, NULL)"),
                             pgParams(state->session->accessToken.toUtf8()));
        const PgResult answer = co_await lease->exec(QByteArrayLiteral("SELECT lumrik_api.set_mail_job_account($1, $2, $3, $4)"),
                                                     pgParams(QByteArray::number(officeId), QByteArray::number(count),
                                                              salt.toBase64(), key.toBase64()));
        const QString status = answer.text(0, 0);
        // Thrown inside the try block so that a refusal takes the rollback below. The status is
        // both part of the message and the error's code.
        if (status != u"ok")
            throw BackendError(u"the mailing jobs' account was not set (%1)"_s.arg(status), status);
        co_await lease->exec(QByteArrayLiteral("COMMIT"));
    } catch (...) {
        // The blocking call is used because co_await is not allowed in a catch block. The check
        // skips it when the connection is lost or the transaction has already ended, where it
        // would replace the original error.
        if (!lease->isBroken() && lease->inTransaction())
            lease->execBlocking(QByteArrayLiteral("ROLLBACK"));
        throw;
    }
}

// Asks for a sign-in link; the answer is only checked for a refusal, such as the wait between two
// requests, and opens no session. That happens when the link comes back in runSessionFromLink().
QCoro::Task<void> runLinkRequest(Shared shared, State state, QString email, QString redirectTo)
{
    Busy busy(shared);
    PgPool::Lease lease = co_await PgPool::acquire(shared->poolFor(state->service));
    const PgResult answer = co_await lease->exec(QByteArrayLiteral("SELECT * FROM lumrik_api.request_link($1, $2)"),
                                                 pgParams(normalisedEmail(email).toUtf8(), redirectTo.toUtf8()));
    checkAuthAnswer(answer);
}

QString tokenFromLink(const QString& link)
{
    const QUrl url(link);
    // The token may stand behind the question mark or behind the hash sign; the query is searched
    // first. The value is fully decoded, so "token=a%2Fb" gives "a/b". A link without a token
    // gives an empty text.
    for (const QString& part : {url.query(), url.fragment()}) {
        const QUrlQuery query(part);
        if (query.hasQueryItem(u"token"_s))
            return query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    }
    return {};
}

QCoro::Task<AuthSession> runSessionFromLink(Shared shared, State state, QString link)
{
    Busy busy(shared);
    const QString token = tokenFromLink(link);
    // Refused without asking the server, with the same error it gives for an expired link, so
    // callers handle one case only.
    if (token.isEmpty())
        throw BackendError(u"Email link is invalid or has expired"_s, u"otp_expired"_s);
    PgPool::Lease lease = co_await PgPool::acquire(shared->poolFor(state->service));
    const PgResult answer = co_await lease->exec(QByteArrayLiteral("SELECT * FROM lumrik_api.session_from_link($1)"), pgParams(token.toUtf8()));
    checkAuthAnswer(answer);
    co_return adopt(shared, state, sessionFrom(answer), AuthChangeEvent::SignedIn);
}

// The refresh asked for by the caller. Unlike the one run by the timer it passes errors on, and it
// does not sign the client out when the token is rejected.
QCoro::Task<AuthSession> runRefresh(Shared shared, State state)
{
    if (!state->session)
        throw sessionMissing();
    co_return co_await runRefreshToken(shared, state, state->session->refreshToken, AuthChangeEvent::TokenRefreshed);
}

// Signing out without a session does nothing and raises no event.
QCoro::Task<void> runSignOut(Shared shared, State state, SignOutScope scope)
{
    if (!state->session)
        co_return;
    // Indexed with the numeric value of SignOutScope, so the order of these names has to follow
    // that of the enumerators.
    static const char* const scopes[] = {"local", "global", "others"};
    {
        // The block ends the busy count before dropSession() tells the listeners, so that one
        // asking isBusy() there does not see this request any more.
        Busy busy(shared);
        try {
            PgPool::Lease lease = co_await PgPool::acquire(shared->poolFor(state->service));
            co_await lease->exec(QByteArrayLiteral("SELECT * FROM lumrik_api.sign_out($1, $2)"),
                                 pgParams(state->session->accessToken.toUtf8(), QByteArray(scopes[int(scope)])));
        } catch (const BackendError&) {
            // Already ended, expired or unreachable: this client is signed out all the same.
        }
    }
    // The scope for the other devices leaves this client signed in; the others end its session
    // locally, whatever the server said.
    if (scope != SignOutScope::Others)
        dropSession(shared, state);
}

QCoro::Task<AuthUser> runUpdatePassword(Shared shared, State state, QString newPassword)
{
    if (!state->session)
        throw sessionMissing();
    // Checked before a connection is leased, so a password that is too short costs no round trip.
    checkPassword(newPassword);
    Busy busy(shared);
    PgPool::Lease lease = co_await PgPool::acquire(shared->poolFor(state->service));
    const int iterations = co_await newPasswordIterations(*lease);
    const QByteArray salt = password_hash::newSalt();
    const QByteArray key = co_await derivedKeyOf(newPassword, salt, iterations);
    const PgResult answer = co_await lease->exec(QByteArrayLiteral("SELECT * FROM lumrik_api.update_password($1, $2, $3, $4)"),
                                                 pgParams(state->session->accessToken.toUtf8(), QByteArray::number(iterations),
                                                          salt.toBase64(), key.toBase64()));
    checkAuthAnswer(answer);
    // The tokens stay as they are, so the event carries the present session and neither the timer
    // nor the stored token is touched.
    state->authChanges.add(AuthChange{AuthChangeEvent::UserUpdated, state->session});
    co_return AuthUser{answer.text(0, 4), answer.text(0, 5)};
}

// Creates the login without adopting anything: the client that calls this keeps its own session,
// or none.
QCoro::Task<AuthUser> runCreateUser(Shared shared, State state, QString email, QString password)
{
    checkPassword(password);
    Busy busy(shared);
    PgPool::Lease lease = co_await PgPool::acquire(shared->poolFor(state->service));
    const int iterations = co_await newPasswordIterations(*lease);
    const QByteArray salt = password_hash::newSalt();
    const QByteArray key = co_await derivedKeyOf(password, salt, iterations);
    const PgResult answer = co_await lease->exec(QByteArrayLiteral("SELECT * FROM lumrik_api.create_user($1, $2, $3, $4)"),
        pgParams(normalisedEmail(email).toUtf8(), QByteArray::number(iterations), salt.toBase64(), key.toBase64()));
    checkAuthAnswer(answer);
    co_return AuthUser{answer.text(0, 4), answer.text(0, 5)};
}

// Reads the outbox in ascending id order. The time is converted to microseconds since the epoch in
// SQL, so that 1.5 seconds become 1500000 and no date text has to be parsed here.
QCoro::Task<std::vector<OutboxMail>> runOutbox(Shared shared, State state)
{
    Busy busy(shared);
    PgPool::Lease lease = co_await PgPool::acquire(shared->poolFor(state->service));
    const PgResult rows = co_await lease->exec(QByteArrayLiteral("SELECT id, recipient, subject, body, link, (extract(epoch FROM created_at) * 1000000)::bigint "
        "FROM lumrik_private.mail_outbox ORDER BY id"));
    std::vector<OutboxMail> mails;
    for (int r = 0; r < rows.rows(); ++r)
        mails.push_back(OutboxMail{rows.text(r, 0).toLongLong(), rows.text(r, 1), rows.text(r, 2), rows.text(r, 3),
                                   rows.text(r, 4), rows.text(r, 5).toLongLong()});
    co_return mails;
}

// Storage ---------------------------------------------------------------------------------------------

QByteArray byteaText(const QByteArray& bytes)
{
    // PostgreSQL's hex form for binary data: the bytes 01 and FF become \x01ff. The parameter is
    // thus a bit more than twice as long as the data.
    return "\\x" + bytes.toHex();
}

QByteArray bytesOfBytea(const PgResult& result, int row, int column)
{
    const QByteArray text = result.bytes(row, column);
    // The prefix of two characters is cut off before decoding. A value without it is returned
    // unchanged.
    return text.startsWith("\\x") ? QByteArray::fromHex(text.mid(2)) : text;
}

BackendError objectNotFound()
{
    return BackendError(u"Object not found"_s, u"404"_s);
}

// Runs one storage statement in a request of the caller; the row policies decide.
QCoro::Task<PgResult> runStorageStatement(Call call, QByteArray sql, PgParams params)
{
    // One statement per transaction: begin() establishes the caller before it, so that the row
    // policies have somebody to judge. Callers translate the errors into those of the storage
    // interface.
    PgRequest pg(call.shared->poolFor(call.service), call.shared);
    std::exception_ptr failure;
    PgResult result;
    try {
        co_await pg.begin(call);
        result = co_await pg.exec(std::move(sql), std::move(params));
        co_await pg.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await pg.rollback();
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<void> runUpload(Call call, QString bucket, QString path, QByteArray bytes, UploadOptions options)
{
    // The bucket and the path are checked before a connection is leased. The normalised path is
    // the key of the object, so each operation has to use it or it would miss the rows of the
    // others.
    checkStorageBucket(bucket);
    const QString key = normalisedObjectPath(path);
    QByteArray sql = "INSERT INTO public.storage_objects (bucket, path, bytes, content_type, cache_control) "
                     "VALUES ($1, $2, $3::bytea, $4, $5)";
    // With upsert an existing object is replaced together with its content type and cache control.
    // Without it the duplicate key raises 23505, which is translated below.
    if (options.upsert)
        sql += " ON CONFLICT (bucket, path) DO UPDATE SET bytes = EXCLUDED.bytes, content_type = EXCLUDED.content_type, "
               "cache_control = EXCLUDED.cache_control";
    try {
        co_await runStorageStatement(call, sql,
                                     pgParams(bucket.toUtf8(), key.toUtf8(), byteaText(bytes), options.contentType.toUtf8(),
                                              options.cacheControl.toUtf8()));
    } catch (const BackendError& error) {
        // 23505 is the SQLSTATE of a unique violation and 42501 that of missing rights. They
        // become 409 and 403, as storage clients expect; other errors pass through unchanged.
        if (error.code == u"23505")
            throw BackendError(u"The resource already exists"_s, u"409"_s, u"Duplicate"_s);
        if (error.code == u"42501")
            throw BackendError(u"new row violates row-level security policy"_s, u"403"_s, u"Unauthorized"_s);
        throw;
    }
}

QCoro::Task<QByteArray> runDownload(Call call, QString bucket, QString path)
{
    checkStorageBucket(bucket);
    const QString key = normalisedObjectPath(path);
    const PgResult result = co_await runStorageStatement(
        call, QByteArrayLiteral("SELECT bytes FROM public.storage_objects WHERE bucket = $1 AND path = $2"), pgParams(bucket.toUtf8(), key.toUtf8()));
    // An object hidden by the row policies gives no row either, so it looks the same as one that
    // does not exist.
    if (result.rows() == 0)
        throw objectNotFound();
    co_return bytesOfBytea(result, 0, 0);
}

QCoro::Task<QString> runSignedUrl(Call call, QString urlBase, QString bucket, QString path, int expiresInSeconds)
{
    checkStorageBucket(bucket);
    const QString key = normalisedObjectPath(path);
    // A link of zero or negative life would be expired at once and is refused before the server is
    // asked.
    if (expiresInSeconds <= 0)
        throw BackendError(u"expiresIn must be positive"_s, u"400"_s);
    const PgResult result = co_await runStorageStatement(call, QByteArrayLiteral("SELECT lumrik_api.sign_object($1, $2, $3)"),
                                                         pgParams(bucket.toUtf8(), key.toUtf8(),
                                                                  QByteArray::number(expiresInSeconds)));
    // A null answer means that the database signed nothing for this caller, which is reported as a
    // missing object.
    if (result.rows() != 1 || result.isNull(0, 0))
        throw objectNotFound();
    co_return storageObjectUrl(urlBase, u"sign"_s, bucket, key) + u"?token="_s + result.text(0, 0);
}

// Serves the three kinds of storage URL. Public and plain ones are read with the caller's own
// rights through runDownload(); a signed one is decided by its token, which the database checks
// against the bucket and path in the URL.
QCoro::Task<QByteArray> runDownloadUrl(Call call, QString urlBase, QString url)
{
    refuseFunctionUrl(urlBase, url);
    const StorageUrl parsed = parseStorageUrl(urlBase, url);
    if (parsed.access == u"public") {
        // Anybody can write "public" into a URL, as publicUrl() does not check the bucket either;
        // the check is made here.
        if (!isPublicStorageBucket(parsed.bucket))
            throw BackendError(u"Bucket not found"_s, u"404"_s, u"the bucket is not public"_s);
        co_return co_await runDownload(std::move(call), parsed.bucket, parsed.path);
    }
    if (parsed.access != u"sign")
        co_return co_await runDownload(std::move(call), parsed.bucket, parsed.path);
    const PgResult result = co_await runStorageStatement(call, QByteArrayLiteral("SELECT r_status, r_bytes FROM lumrik_api.signed_object($1, $2, $3)"),
                                                         pgParams(parsed.token.toUtf8(), parsed.bucket.toUtf8(), parsed.path.toUtf8()));
    // An answer without exactly one row counts as a wrong signature, and so does each status not
    // handled below.
    const QString status = result.rows() == 1 ? result.text(0, 0) : u"invalid"_s;
    if (status == u"expired")
        throw BackendError(u"\"exp\" claim timestamp check failed"_s, u"InvalidJWT"_s, u"the signed URL has expired"_s);
    if (status == u"missing")
        throw objectNotFound();
    if (status != u"ok")
        throw BackendError(u"invalid signature"_s, u"InvalidJWT"_s, u"400"_s);
    co_return bytesOfBytea(result, 0, 1);
}

// Writes the array literal of PostgreSQL with each element in quotes, so that commas, braces and
// spaces in a path stay part of it. The path a"b becomes {"a\"b"}, and an empty list becomes {}.
QByteArray textArray(const QStringList& texts)
{
    QByteArray literal = "{";
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            literal += ',';
        literal += '"';
        // Going byte by byte is sound in UTF-8, where the bytes of a quote or backslash never
        // occur inside a longer character.
        for (const char c : texts[i].toUtf8()) {
            if (c == '"' || c == '\\')
                literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    return literal + '}';
}

QCoro::Task<QStringList> runRemove(Call call, QString bucket, QStringList paths)
{
    checkStorageBucket(bucket);
    QStringList keys;
    for (const QString& path : paths)
        keys << normalisedObjectPath(path);
    // Like the row policy everywhere: what may not be touched is not there.
    const PgResult result = co_await runStorageStatement(
        call, call.service ? QByteArrayLiteral("DELETE FROM public.storage_objects WHERE bucket = $1 AND path = ANY($2::text[]) RETURNING path")
                           : QByteArrayLiteral("SELECT lumrik_api.delete_objects($1, $2::text[])"),
        pgParams(bucket.toUtf8(), textArray(keys)));
    QSet<QString> removed;
    for (int r = 0; r < result.rows(); ++r)
        removed.insert(result.text(r, 0));
    // Reports only what was really deleted, in the order asked for and each key once: for a, b, a
    // with only a deleted the answer is a. Keys that are missing or not permitted are left out
    // without an error.
    QStringList answer;
    for (const QString& key : keys) {
        if (removed.contains(key) && !answer.contains(key))
            answer << key;
    }
    co_return answer;
}

// Lets the realtime connection read a row with the rights the client has at that moment, by an
// ordinary table request. Nothing comes back when the client is gone, or when the row is deleted
// or hidden from it.
QCoro::Task<std::optional<Row>> readRowFor(std::weak_ptr<PgShared> weakShared, std::weak_ptr<PgClientState> weakState,
                                           QString table, Row id)
{
    const Shared shared = weakShared.lock();
    const State state = weakState.lock();
    if (!shared || !state)
        co_return std::nullopt;
    // The token is taken from the current session rather than from the time of subscribing. The
    // headers stay empty, so no actor is named for this read.
    Call call{shared, state, state->session ? std::optional<QString>(state->session->accessToken) : std::nullopt, {},
              state->service};
    TableRequest request;
    request.table = table;
    request.filters.push_back(Filter{u"id"_s, FilterOp::Eq, id});
    const TableResult result = co_await runTable(std::move(call), std::move(request));
    if (result.rows.empty())
        co_return std::nullopt;
    co_return std::optional<Row>(result.rows.front());
}

// An address set in the options wins; otherwise the base is put together from host and database
// name, so that URLs of different servers differ.
QString urlBaseFor(const PostgresBackendOptions& options)
{
    if (!options.urlBase.isEmpty())
        return options.urlBase;
    QString host = u"localhost"_s;
    QString database;
    char* error = nullptr;
    // Yields null for a malformed text and then leaves a message in error, which has its own
    // release below. The defaults set above remain in force in that case.
    if (PQconninfoOption* parsed = PQconninfoParse(options.address.conninfo.constData(), &error)) {
        // The list ends with an entry whose keyword is null. Options that the text does not
        // mention have a null value and are skipped, since parsing fills in no defaults.
        for (PQconninfoOption* option = parsed; option->keyword; ++option) {
            if (!option->val)
                continue;
            if (qstrcmp(option->keyword, "host") == 0)
                host = QString::fromUtf8(option->val);
            else if (qstrcmp(option->keyword, "dbname") == 0)
                database = QString::fromUtf8(option->val);
        }
        PQconninfoFree(parsed);
    }
    if (error)
        PQfreemem(error);
    // A socket folder is no host name: the URL names the server only.
    if (host.startsWith(u'/'))
        host = u"localhost"_s;
    // Both parts are percent-encoded, so a slash in the database name becomes %2F and does not
    // look like another path segment.
    return u"lumrik-server://"_s + QString::fromLatin1(QUrl::toPercentEncoding(host)) + u'/'
           + QString::fromLatin1(QUrl::toPercentEncoding(database));
}

} // namespace

PostgresBackend::PostgresBackend(PostgresBackendOptions options)
    : PostgresBackend(std::make_shared<PgShared>(), std::make_shared<PgClientState>(), {}, false)
{
    // The options are moved in first, because the pool, the URL base and the session store below
    // are read from their final place and not from the parameter.
    shared_->options = std::move(options);
    shared_->pool = std::make_shared<PgPool>(shared_->options.address, shared_->options.poolSize, *shared_->options.clock,
                                             shared_->options.connectTimeout);
    shared_->urlBase = urlBaseFor(shared_->options);
    // These names are registered with variants that hand part of the work to the database. They
    // belong to the shared registry, so the clients made later from this one use them too.
    shared_->functions.addDatabaseFunction(u"accept_office_invitation_by_email"_s, pgAcceptOfficeInvitationByEmail);
    shared_->functions.addDatabaseFunction(u"get_lumrik_public_config"_s, pgPublicConfig);
    shared_->functions.addServerFunction(u"unlock_pin"_s, pgUnlockPin);
    shared_->functions.addServerFunction(u"delete_own_account"_s, pgDeleteOwnAccount);
    shared_->functions.addServerFunction(u"invite_user_to_office"_s, pgInviteUserToOffice);
    shared_->functions.addServerFunction(u"delete_office_user"_s, pgDeleteOfficeUser);
    state_->id = ++shared_->lastClientId;
    // Has to be set before the session is restored, since adopt() stores the new refresh token
    // only for a persisting client.
    state_->persistSession = true;
    // The constructor does not wait for this: currentSession() is empty at first, and
    // authStateChanges() reports the restored session later.
    if (shared_->options.sessionStore)
        detach(restoreSession(shared_, state_));
}

PostgresBackend::PostgresBackend(std::shared_ptr<PgShared> shared, std::shared_ptr<PgClientState> state,
                                 BackendHeaders extraHeaders, bool isView)
    : shared_(std::move(shared)), state_(std::move(state)), extraHeaders_(std::move(extraHeaders)), isView_(isView)
{
}

PostgresBackend::~PostgresBackend()
{
    // A view leaves the shared session's refresh to the client it was made from.
    if (!isView_)
        state_->refreshTimer.cancel();
}

// A second client of the same server has its own session and headers but shares the pool, the
// functions and the reachability. Its session lives in memory only.
std::unique_ptr<PostgresBackend> PostgresBackend::newClient() const
{
    auto state = std::make_shared<PgClientState>();
    state->id = ++shared_->lastClientId;
    return std::unique_ptr<PostgresBackend>(new PostgresBackend(shared_, std::move(state), {}, false));
}

std::unique_ptr<PostgresBackend> PostgresBackend::newServiceClient() const
{
    // Called for its check: without a service address this fails here and not at the first
    // request. It also lets channel() read that address without testing it again.
    shared_->poolFor(true);
    auto state = std::make_shared<PgClientState>();
    state->id = ++shared_->lastClientId;
    state->service = true;
    return std::unique_ptr<PostgresBackend>(new PostgresBackend(shared_, std::move(state), {}, false));
}

// Takes the snapshot a request runs with. The view's extra headers are laid over those of the
// client, and the keys are put in lower case for begin().
PostgresBackend::Call PostgresBackend::call() const
{
    Call call;
    call.shared = shared_;
    call.state = state_;
    call.service = state_->service;
    call.headers = lowerCaseHeaders(overlaidHeaders(state_->headers, extraHeaders_));
    if (state_->session)
        call.accessToken = state_->session->accessToken;
    return call;
}

// Like its neighbours this is no coroutine itself: the snapshot is taken before the work starts,
// and the coroutine holds shared pointers instead of this object. The client can be destroyed
// while the request is still running.
QCoro::Task<TableResult> PostgresBackend::execute(TableRequest request)
{
    return runTable(call(), std::move(request));
}

QCoro::Task<Row> PostgresBackend::rpc(QString name, Row params)
{
    return runRpc(call(), std::move(name), std::move(params));
}

QCoro::Task<FunctionResponse> PostgresBackend::invoke(QString name, Row body)
{
    return runInvoke(call(), std::move(name), std::move(body));
}

std::shared_ptr<RealtimeChannel> PostgresBackend::channel(const QString& name)
{
    // The realtime connection is opened for the first channel only and then shared by all channels
    // of the client, including those of its views.
    if (!state_->realtime) {
        PgRealtime::Environment environment;
        environment.address = state_->service ? *shared_->options.serviceAddress : shared_->options.address;
        environment.connectTimeout = shared_->options.connectTimeout;
        environment.service = state_->service;
        environment.catalogue = shared_->options.catalogue;
        environment.pool = shared_->poolFor(state_->service);
        // The client's state owns the realtime object, so strong pointers in these callbacks would
        // form a cycle and neither would ever be released.
        std::weak_ptr<PgClientState> weakState = state_;
        std::weak_ptr<PgShared> weakShared = shared_;
        // Reads the session each time it is asked, so a connection made after a refresh uses the
        // new token.
        environment.accessToken = [weakState]() -> std::optional<QString> {
            const State state = weakState.lock();
            if (!state || !state->session)
                return std::nullopt;
            return state->session->accessToken;
        };
        environment.readRow = [weakShared, weakState](QString table, Row id) {
            return readRowFor(weakShared, weakState, std::move(table), std::move(id));
        };
        environment.reachable = [weakShared](bool reachable) {
            if (const Shared shared = weakShared.lock())
                shared->setReachable(reachable);
        };
        state_->realtime = std::make_shared<PgRealtime>(std::move(environment));
        // Clears out the entries of clients that are gone, so the list does not grow with each
        // client that comes and goes.
        std::erase_if(shared_->realtimes, [](const std::weak_ptr<PgRealtime>& realtime) { return realtime.expired(); });
        shared_->realtimes.push_back(state_->realtime);
    }
    return state_->realtime->channel(name);
}

QCoro::Task<void> PostgresBackend::removeChannel(std::shared_ptr<RealtimeChannel> channel)
{
    if (state_->realtime)
        state_->realtime->remove(channel);
    co_return;
}

QCoro::Task<void> PostgresBackend::upload(QString bucket, QString path, QByteArray bytes, UploadOptions options)
{
    return runUpload(call(), std::move(bucket), std::move(path), std::move(bytes), std::move(options));
}

// Only puts the URL together, without asking the server; whether the bucket is public is checked
// when the URL is loaded.
QString PostgresBackend::publicUrl(const QString& bucket, const QString& path) const
{
    return storageObjectUrl(shared_->urlBase, u"public"_s, bucket, path);
}

QString PostgresBackend::functionUrl(const QString& path) const
{
    return functionObjectUrl(shared_->urlBase, path);
}

QCoro::Task<QString> PostgresBackend::createSignedUrl(QString bucket, QString path, int expiresInSeconds)
{
    return runSignedUrl(call(), shared_->urlBase, std::move(bucket), std::move(path), expiresInSeconds);
}

QCoro::Task<QByteArray> PostgresBackend::download(QString bucket, QString path)
{
    return runDownload(call(), std::move(bucket), std::move(path));
}

QCoro::Task<QByteArray> PostgresBackend::downloadUrl(QString url)
{
    return runDownloadUrl(call(), shared_->urlBase, std::move(url));
}

QCoro::Task<QStringList> PostgresBackend::remove(QString bucket, QStringList paths)
{
    return runRemove(call(), std::move(bucket), std::move(paths));
}

QCoro::Task<AuthSession> PostgresBackend::signInWithPassword(QString email, QString password)
{
    return runPasswordSignIn(shared_, state_, std::move(email), std::move(password));
}

QCoro::Task<AuthSession> PostgresBackend::signInForMailJobs(qint64 officeId, QString secret)
{
    return runMailJobsSignIn(shared_, state_, officeId, std::move(secret));
}

QCoro::Task<void> PostgresBackend::setMailJobAccount(qint64 officeId, QString secret)
{
    return runSetMailJobAccount(shared_, state_, officeId, std::move(secret));
}

QCoro::Task<void> PostgresBackend::signInWithOtp(QString email, QString redirectTo)
{
    return runLinkRequest(shared_, state_, std::move(email), std::move(redirectTo));
}

QCoro::Task<AuthSession> PostgresBackend::sessionFromLink(QString link)
{
    return runSessionFromLink(shared_, state_, std::move(link));
}

QCoro::Task<AuthSession> PostgresBackend::refreshSession()
{
    return runRefresh(shared_, state_);
}

std::optional<AuthSession> PostgresBackend::currentSession() const
{
    return state_->session;
}

Stream<AuthChange> PostgresBackend::authStateChanges() const
{
    return state_->authChanges.stream();
}

QCoro::Task<void> PostgresBackend::signOut(SignOutScope scope)
{
    return runSignOut(shared_, state_, scope);
}

// Takes over a session that somebody else manages: it is neither stored nor announced to
// listeners, and no refresh is scheduled for it. Only the realtime connection is told, so that it
// changes its token.
void PostgresBackend::useSession(std::optional<AuthSession> session)
{
    state_->session = std::move(session);
    if (state_->realtime)
        state_->realtime->sessionChanged();
}

QCoro::Task<AuthUser> PostgresBackend::updatePassword(QString newPassword)
{
    return runUpdatePassword(shared_, state_, std::move(newPassword));
}

namespace {

QCoro::Task<void> refuseMailedAuth()
{
    // Shown to the user as it stands: the practice server sends no mail, its administration makes accounts.
    throw BackendError(u"Auf dem Praxisserver legt die Praxisverwaltung die Konten an."_s, u"signup_disabled"_s);
    // Never reached, but its presence makes this function a coroutine. The refusal then arrives
    // through the task, like every other error of these methods, instead of being thrown at the
    // call itself.
    co_return;
}

QCoro::Task<SignUpAnswer> refuseSignUp()
{
    co_await refuseMailedAuth();
    // Only satisfies the return type: the await above always throws.
    co_return SignUpAnswer{};
}

} // namespace

QCoro::Task<SignUpAnswer> PostgresBackend::signUp(QString, QString, QString)
{
    return refuseSignUp();
}

QCoro::Task<void> PostgresBackend::resend(QString, QString)
{
    return refuseMailedAuth();
}

QCoro::Task<void> PostgresBackend::resetPasswordForEmail(QString, QString)
{
    return refuseMailedAuth();
}

// The headers of the client itself; what a view adds is not included.
BackendHeaders PostgresBackend::headers() const
{
    return state_->headers;
}

// Views share the client's state, so setting headers on a view changes them for the client and its
// other views too. They apply to requests made afterwards.
void PostgresBackend::setHeaders(BackendHeaders headers)
{
    state_->headers = std::move(headers);
}

// Makes a view with the same session, headers and realtime connection that adds its own headers to
// each request. A view of a view keeps the outer one's additions. Signing in or out through it
// acts on the client itself.
std::unique_ptr<BackendClient> PostgresBackend::withHeaders(BackendHeaders extra)
{
    return std::unique_ptr<BackendClient>(new PostgresBackend(shared_, state_, overlaidHeaders(extraHeaders_, extra), true));
}

QCoro::Task<AuthUser> PostgresBackend::createUser(QString email, QString password)
{
    return runCreateUser(shared_, state_, std::move(email), std::move(password));
}

QCoro::Task<std::vector<OutboxMail>> PostgresBackend::outbox()
{
    return runOutbox(shared_, state_);
}

// Goes into the registry shared by the whole server, so the function is also callable from clients
// that already exist.
void PostgresBackend::registerDatabaseFunction(const QString& name, DatabaseFunction function)
{
    shared_->functions.addDatabaseFunction(name, std::move(function));
}

void PostgresBackend::registerServerFunction(const QString& name, ServerFunction function)
{
    shared_->functions.addServerFunction(name, std::move(function));
}

void PostgresBackend::registerMailFunction(const QString& name, MailFunction function)
{
    shared_->functions.addMailFunction(name, std::move(function));
}

std::optional<Stream<bool>> PostgresBackend::reachabilityChanges() const
{
    return shared_->reachability.stream();
}

bool PostgresBackend::serverUnreachable() const
{
    // True only after a failed contact: an empty value is not equal to false, so before the first
    // attempt the server does not count as unreachable.
    return shared_->reachable == false;
}

const BackendCatalogue& PostgresBackend::catalogue() const
{
    return *shared_->options.catalogue;
}

QCoro::Task<void> PostgresBackend::realtimeSettled()
{
    // Every client of the server, also those that end meanwhile: held here until they are settled.
    std::vector<std::shared_ptr<PgRealtime>> realtimes;
    for (const std::weak_ptr<PgRealtime>& weak : shared_->realtimes) {
        if (std::shared_ptr<PgRealtime> realtime = weak.lock())
            realtimes.push_back(std::move(realtime));
    }
    // Walks the local list, because the shared one may grow during an await when a client opens
    // its first channel. Such a newcomer is not waited for.
    for (const std::shared_ptr<PgRealtime>& realtime : realtimes)
        co_await realtime->settled();
}

bool PostgresBackend::isBusy() const
{
    // Counts table, function, storage and sign-in work that holds a Busy object. Realtime
    // connections keep their own account and are asked separately; those of clients that are gone
    // count as idle.
    if (shared_->busy > 0)
        return true;
    return std::any_of(shared_->realtimes.begin(), shared_->realtimes.end(), [](const std::weak_ptr<PgRealtime>& weak) {
        const std::shared_ptr<PgRealtime> realtime = weak.lock();
        return realtime && realtime->isBusy();
    });
}
