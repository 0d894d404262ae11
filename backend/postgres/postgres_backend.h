#pragma once

// The backend contract on a PostgreSQL server that several devices of a practice share (one server PC on
// the practice network, or a managed server). No program of ours runs between the application and the
// database: the application connects as one low-right role, and the database itself enforces the practice
// boundary (row-level security reading the practice from the session of the request's access token), sets
// ids and timestamps, writes the audit log and announces changes (LISTEN / NOTIFY). Sign-in, sessions and
// signed storage URLs run through functions with the owner's rights (schema: pg_schema.h).
//
// Requests: table requests become parameterised statements (pg_table_sql.h) run in one transaction that
// starts by binding the session's access token and the actor headers. Statements run with libpq's
// asynchronous calls on the event loop. Database and server functions are the C++ handlers of the function
// registry, the same the embedded backend runs: here on a worker thread with a connection of its own,
// inside the caller's transaction and under its row policies.
//
// A PostgresBackend is one client (one device's session and headers); newClient() adds another on the same
// server and connections. newServiceClient() connects as the schema owner (administration and tests).

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "backend/function_registry.h"
#include "backend/local_auth.h"
#include "backend/postgres/pg_pool.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/secure_store.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

struct PostgresBackendOptions {
    // The application role's connection.
    PgServerAddress address;
    // The schema owner's connection, for newServiceClient(); empty: no service clients.
    std::optional<PgServerAddress> serviceAddress;
    int poolSize = 4;
    std::chrono::milliseconds connectTimeout{10'000};
    // The start of every storage URL; empty: "lumrik-server://<host>/<database>".
    QString urlBase;
    Clock* clock = &Clock::system();
    Scheduler* scheduler = &Scheduler::system();
    std::shared_ptr<const BackendCatalogue> catalogue = BackendCatalogue::standard();
    // The first client refreshes its session shortly before the access token expires.
    bool autoRefreshToken = true;
    // Where the first client keeps its refresh token across restarts; none: it signs in again.
    std::shared_ptr<SecureStore> sessionStore;
    QString sessionStoreKey = QStringLiteral("lumrik_server_session");
};

struct PgShared;
struct PgClientState;

class PostgresBackend final : public BackendClient, public ServerFunctionHost {
public:
    explicit PostgresBackend(PostgresBackendOptions options);
    ~PostgresBackend() override;
    PostgresBackend(const PostgresBackend&) = delete;
    PostgresBackend& operator=(const PostgresBackend&) = delete;

    std::unique_ptr<PostgresBackend> newClient() const;
    // Acts as the schema owner: no row policies. StateError without a service address.
    std::unique_ptr<PostgresBackend> newServiceClient() const;

    QCoro::Task<TableResult> execute(TableRequest request) override;
    QCoro::Task<Row> rpc(QString name, Row params) override;
    QCoro::Task<FunctionResponse> invoke(QString name, Row body) override;

    std::shared_ptr<RealtimeChannel> channel(const QString& name) override;
    QCoro::Task<void> removeChannel(std::shared_ptr<RealtimeChannel> channel) override;

    QCoro::Task<void> upload(QString bucket, QString path, QByteArray bytes, UploadOptions options) override;
    QString publicUrl(const QString& bucket, const QString& path) const override;
    QCoro::Task<QString> createSignedUrl(QString bucket, QString path, int expiresInSeconds) override;
    QCoro::Task<QByteArray> download(QString bucket, QString path) override;
    QCoro::Task<QByteArray> downloadUrl(QString url) override;
    QString functionUrl(const QString& path) const override;
    QCoro::Task<QStringList> remove(QString bucket, QStringList paths) override;

    QCoro::Task<AuthSession> signInWithPassword(QString email, QString password) override;
    QCoro::Task<void> signInWithOtp(QString email, QString redirectTo) override;
    QCoro::Task<AuthSession> sessionFromLink(QString link) override;
    QCoro::Task<AuthSession> refreshSession() override;
    std::optional<AuthSession> currentSession() const override;
    Stream<AuthChange> authStateChanges() const override;
    QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Global) override;
    QCoro::Task<AuthUser> updatePassword(QString newPassword) override;
    // Takes a session the database issued earlier, without announcing it: the practice server process hands a
    // reconnected device's session to the client that now serves it. Every request checks the token anew.
    void useSession(std::optional<AuthSession> session);
    // Registration and the mailed confirmation and recovery links need a mail service the practice server
    // does not have: these answer BackendError "signup_disabled".
    QCoro::Task<SignUpAnswer> signUp(QString email, QString password, QString emailRedirectTo) override;
    QCoro::Task<void> resend(QString email, QString emailRedirectTo) override;
    QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo) override;

    BackendHeaders headers() const override;
    void setHeaders(BackendHeaders headers) override;
    std::unique_ptr<BackendClient> withHeaders(BackendHeaders extra) override;
    // The server's reachability as every client's requests and channels find it.
    std::optional<Stream<bool>> reachabilityChanges() const override;
    bool serverUnreachable() const override;
    bool accountsByAdministration() const override { return true; }

    // Administration (a service client): a new account with a password.
    QCoro::Task<AuthUser> createUser(QString email, QString password);
    // The practice server's account for practice `officeId`'s mailing jobs, whose password is `secret`: its
    // session runs the jobs of that practice and the delivery of what they queued (kMailJobAccountFunctions),
    // nothing else: every other request is refused ("42501", a function with 403).
    // BackendError "invalid_credentials" when the practice has no such account or another secret.
    QCoro::Task<AuthSession> signInForMailJobs(qint64 officeId, QString secret);
    // Makes or renews that account with `secret`, as the signed-in administrator of the practice. BackendError
    // "admin_required" for anyone else.
    QCoro::Task<void> setMailJobAccount(qint64 officeId, QString secret);
    // Administration (a service client): the mails the server would have sent, oldest first.
    QCoro::Task<std::vector<OutboxMail>> outbox();
    void registerDatabaseFunction(const QString& name, DatabaseFunction function);
    void registerServerFunction(const QString& name, ServerFunction function) override;
    void registerMailFunction(const QString& name, MailFunction function) override;
    bool sharesPractice() const override { return true; }
    const BackendCatalogue& catalogue() const;
    // Completes once every change committed before the call reached the channels' queues of every client
    // of this server (at once when no channel listens). Tests use it where the embedded backend needs only the event loop.
    QCoro::Task<void> realtimeSettled();
    // Whether a request to this server (from any of its clients) is being answered, or a change is being
    // read for a channel.
    bool isBusy() const;

    // A request's view of its client at the moment it was sent.
    struct Call;

private:
    PostgresBackend(std::shared_ptr<PgShared> shared, std::shared_ptr<PgClientState> state, BackendHeaders extraHeaders,
                    bool isView);
    Call call() const;

    std::shared_ptr<PgShared> shared_;
    std::shared_ptr<PgClientState> state_;
    BackendHeaders extraHeaders_; // only on the requests of this view (withHeaders)
    bool isView_ = false;
};
