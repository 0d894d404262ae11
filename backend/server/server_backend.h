#pragma once

// The backend contract through the practice server process (lumrik-server): one TLS WebSocket to the
// server carries every request with an id and the changes it pushes. The device holds no database
// credential, only its session. The server's certificate is pinned by its SHA-256 fingerprint: before the
// first sign-in sends a password, the user compares the fingerprint with what `lumrik-server --setup`
// printed, and only then is it pinned (the caller stores it in the device settings); a later different one
// is refused. A lost connection fails the requests in flight and every joined channel (CHANNEL_ERROR), as the
// direct PostgreSQL client does, so the sync layer shows the offline strip and loads what it missed after
// the next request connects anew; the session is handed to the server again on every new connection.

#include <chrono>
#include <functional>
#include <memory>

#include <QUrl>

#include "platform/backend/backend_client.h"
#include "platform/secure/secure_store.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

struct ServerBackendOptions {
    // "lumrik-server://host:port" (or "wss://host:port").
    QUrl address;
    // The pinned fingerprint (server_protocol::certificateFingerprint); empty: the first connection pins.
    QString pinnedFingerprint;
    // Told the fingerprint once it is pinned, to keep it in the device settings.
    std::function<void(const QString&)> onPinned;
    // Asked before the first sign-in while nothing is pinned: whether the user found the fingerprint equal to
    // the one the server's set-up printed. None: the first connection pins what it finds.
    std::function<QCoro::Task<bool>(QString fingerprint)> confirmFingerprint;
    Clock* clock = &Clock::system();
    Scheduler* scheduler = &Scheduler::system();
    bool autoRefreshToken = true;
    // Where the refresh token is kept across restarts; none: the user signs in again.
    std::shared_ptr<SecureStore> sessionStore;
    QString sessionStoreKey = QStringLiteral("lumrik_practice_server_session");
    // Sent in "hello"; tests send an older one.
    int protocolVersion = -1;
};

struct ServerConnection;

class ServerBackend final : public BackendClient {
public:
    explicit ServerBackend(ServerBackendOptions options);
    ~ServerBackend() override;
    ServerBackend(const ServerBackend&) = delete;
    ServerBackend& operator=(const ServerBackend&) = delete;

    // "lumrik-server://host:port" as the WebSocket address; empty when `address` is none.
    static QUrl socketUrl(const QUrl& address);
    // The message a device shows when the server presents another certificate than the pinned one.
    static QString fingerprintChangedMessage(const QString& pinned, const QString& presented);
    // The message of a first sign-in whose fingerprint the user did not confirm.
    static QString fingerprintNotConfirmedMessage();

    QCoro::Task<TableResult> execute(TableRequest request) override;
    QCoro::Task<Row> rpc(QString name, Row params) override;
    QCoro::Task<FunctionResponse> invoke(QString name, Row body) override;

    std::shared_ptr<RealtimeChannel> channel(const QString& name) override;
    QCoro::Task<void> removeChannel(std::shared_ptr<RealtimeChannel> channel) override;

    QCoro::Task<void> upload(QString bucket, QString path, QByteArray bytes, UploadOptions options) override;
    QString publicUrl(const QString& bucket, const QString& path) const override;
    QString functionUrl(const QString& path) const override;
    QCoro::Task<QString> createSignedUrl(QString bucket, QString path, int expiresInSeconds) override;
    QCoro::Task<QByteArray> download(QString bucket, QString path) override;
    QCoro::Task<QByteArray> downloadUrl(QString url) override;
    QCoro::Task<QStringList> remove(QString bucket, QStringList paths) override;

    QCoro::Task<AuthSession> signInWithPassword(QString email, QString password) override;
    QCoro::Task<void> signInWithOtp(QString email, QString redirectTo) override;
    QCoro::Task<AuthSession> sessionFromLink(QString link) override;
    QCoro::Task<AuthSession> refreshSession() override;
    std::optional<AuthSession> currentSession() const override;
    Stream<AuthChange> authStateChanges() const override;
    QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Global) override;
    QCoro::Task<AuthUser> updatePassword(QString newPassword) override;
    QCoro::Task<SignUpAnswer> signUp(QString email, QString password, QString emailRedirectTo) override;
    QCoro::Task<void> resend(QString email, QString emailRedirectTo) override;
    QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo) override;

    BackendHeaders headers() const override;
    void setHeaders(BackendHeaders headers) override;
    std::unique_ptr<BackendClient> withHeaders(BackendHeaders extra) override;
    std::optional<Stream<bool>> reachabilityChanges() const override;
    bool serverUnreachable() const override;
    bool accountsByAdministration() const override { return true; }

    // The fingerprint of the server this device talks to (pinned, or found at the first connection).
    QString serverFingerprint() const;
    // Answers once the server has answered everything sent before, and what it pushed before that was
    // received: changes on their way to this device have then reached its channels' queues.
    QCoro::Task<void> roundTrip();
    // Whether it is connecting or waits for an answer of the server.
    bool isBusy() const;
    // Drops the connection as a failed network would (tests).
    void dropConnection();

private:
    ServerBackend(std::shared_ptr<ServerConnection> connection, BackendHeaders extra);
    Row withHeadersOf(Row frame) const;

    std::shared_ptr<ServerConnection> connection_;
    BackendHeaders extra_;
    bool isView_ = false;
};
