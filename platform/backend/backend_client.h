#pragma once

// The one interface through which the data layer talks to the backend: table requests, database
// functions, server functions, realtime channels, storage and sign-in. The embedded LocalBackend
// (backend/) implements it in process; a hosted implementation can stand in its place without the
// callers noticing. Every call that can fail throws BackendError{message, code, details, hint}; an answer
// of a server function with a non-2xx status is data (FunctionResponse), not an exception.
//
// The header map is replaced as a whole (setHeaders) and sent with every request issued after that; a
// request keeps the headers it was sent with. Headers that only some requests may carry (the source marker
// of one action) go through a view made by withHeaders(), so that requests other parts of the application
// send at the same time never carry them.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "platform/backend/auth_session.h"
#include "platform/backend/realtime_channel.h"
#include "platform/backend/table_query.h"
#include "platform/backend/table_request.h"
#include "platform/reactive/stream.h"
#include "platform/values/row.h"

// The answer of a server function: an HTTP-like status and its JSON data.
struct FunctionResponse {
    int status = 200;
    Row data = Row::object();
};

struct UploadOptions {
    QString contentType = QStringLiteral("application/octet-stream");
    QString cacheControl = QStringLiteral("3600");
    bool upsert = false; // overwrite an existing object
};

class BackendClient {
public:
    virtual ~BackendClient() = default;

    // Tables.
    TableQuery from(const QString& table) { return TableQuery(*this, table); }
    virtual QCoro::Task<TableResult> execute(TableRequest request) = 0;

    // A database function called by name; its parameters start with "p_".
    virtual QCoro::Task<Row> rpc(QString name, Row params) = 0;
    // A server function invoked by name with a JSON body.
    virtual QCoro::Task<FunctionResponse> invoke(QString name, Row body) = 0;

    // Realtime: a new channel (not yet joined); removal leaves it quietly, without a status callback.
    virtual std::shared_ptr<RealtimeChannel> channel(const QString& name) = 0;
    virtual QCoro::Task<void> removeChannel(std::shared_ptr<RealtimeChannel> channel) = 0;

    // Storage. Paths are object paths inside the bucket ("patients/7/4711/x.jpg").
    virtual QCoro::Task<void> upload(QString bucket, QString path, QByteArray bytes, UploadOptions options) = 0;
    virtual QString publicUrl(const QString& bucket, const QString& path) const = 0;
    // The address of a server function's own URL ("calendar_feed/x.ics"), under this backend's base.
    virtual QString functionUrl(const QString& path) const = 0;
    virtual QCoro::Task<QString> createSignedUrl(QString bucket, QString path, int expiresInSeconds) = 0;
    virtual QCoro::Task<QByteArray> download(QString bucket, QString path) = 0;
    // Fetches a public or signed object URL as a browser would (an expired signature is refused).
    virtual QCoro::Task<QByteArray> downloadUrl(QString url) = 0;
    // Removes the objects the caller may remove; answers the paths removed.
    virtual QCoro::Task<QStringList> remove(QString bucket, QStringList paths) = 0;

    // Sign-in.
    virtual QCoro::Task<AuthSession> signInWithPassword(QString email, QString password) = 0;
    // Asks for a one-time sign-in link by e-mail; it leads to `redirectTo`.
    virtual QCoro::Task<void> signInWithOtp(QString email, QString redirectTo) = 0;
    // Completes a sign-in from the link of such an e-mail.
    virtual QCoro::Task<AuthSession> sessionFromLink(QString link) = 0;
    virtual QCoro::Task<AuthSession> refreshSession() = 0;
    virtual std::optional<AuthSession> currentSession() const = 0;
    virtual Stream<AuthChange> authStateChanges() const = 0;
    virtual QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Global) = 0;
    virtual QCoro::Task<AuthUser> updatePassword(QString newPassword) = 0;
    // Registers an account with address and password; a confirmation mail, when the backend asks for one,
    // leads to `emailRedirectTo`. With a session in the answer the client is signed in at once.
    virtual QCoro::Task<SignUpAnswer> signUp(QString email, QString password, QString emailRedirectTo) = 0;
    // Sends the registration's confirmation mail once more.
    virtual QCoro::Task<void> resend(QString email, QString emailRedirectTo) = 0;
    // Sends a link for setting a new password; opening it (sessionFromLink) signs in with a
    // password-recovery event.
    virtual QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo) = 0;

    // Request headers.
    virtual BackendHeaders headers() const = 0;
    virtual void setHeaders(BackendHeaders headers) = 0;
    // A view of this client whose requests carry `extra` on top of the shared header map (a name in both,
    // compared without case, takes the value from `extra`). The view shares the session and the header map
    // with this client, so setHeaders on either changes both.
    virtual std::unique_ptr<BackendClient> withHeaders(BackendHeaders extra) = 0;

    // Whether the backend's server answers (true) or cannot be reached (false), each time its requests or
    // channels find it changed; none for a backend that runs in this process and is always there.
    virtual std::optional<Stream<bool>> reachabilityChanges() const { return std::nullopt; }
    // Whether the latest request or channel found the server out of reach; at once, so the caller of a
    // request that just failed can tell why.
    virtual bool serverUnreachable() const { return false; }
    // The server's administration makes the accounts (a practice's own server): no registration and no
    // mailed links, only sign-in with a password.
    virtual bool accountsByAdministration() const { return false; }
};

// Asks the client to remove the channel without waiting for it; the client is kept alive until the removal
// has finished, so an owner that goes away meanwhile does not pull it from under the removal.
void removeChannelDetached(std::shared_ptr<BackendClient> client, std::shared_ptr<RealtimeChannel> channel);
