#pragma once

// The embedded backend behind BackendClient: tables in its own SQLite file, database and server functions,
// realtime channels, storage in a folder and sign-in, all in process. The default when no hosted backend
// is configured, and what the data layer's tests run against.
//
// A LocalBackend is one client of an engine. newClient() adds another client (another device, another
// user) on the same data; newServiceClient() one that acts as the backend itself, free of row policies,
// for seeding and administration.
//
// Requests complete without suspending unless the test controls delay or fail them; realtime events and
// auth-state changes always arrive through the event loop.

#include <memory>
#include <vector>

#include "backend/function_registry.h"
#include "backend/local_auth.h"
#include "backend/local_backend_controls.h"
#include "backend/local_backend_engine.h"
#include "platform/backend/backend_client.h"

class LocalBackend final : public BackendClient, public ServerFunctionHost {
public:
    explicit LocalBackend(LocalBackendOptions options = {});
    ~LocalBackend() override;
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    std::unique_ptr<LocalBackend> newClient() const;
    std::unique_ptr<LocalBackend> newServiceClient() const;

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
    QCoro::Task<SignUpAnswer> signUp(QString email, QString password, QString emailRedirectTo) override;
    QCoro::Task<void> resend(QString email, QString emailRedirectTo) override;
    QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo) override;

    BackendHeaders headers() const override;
    void setHeaders(BackendHeaders headers) override;
    std::unique_ptr<BackendClient> withHeaders(BackendHeaders extra) override;

    // Administration and tests.
    AuthUser createUser(const QString& email, const QString& password);
    std::vector<OutboxMail> outbox() const;
    LocalBackendControls& controls();
    void registerDatabaseFunction(const QString& name, DatabaseFunction function);
    void registerServerFunction(const QString& name, ServerFunction function) override;
    void registerMailFunction(const QString& name, MailFunction function) override;
    // One device's data: its mails leave at once, with the device's own mail settings.
    bool sharesPractice() const override { return false; }
    const BackendCatalogue& catalogue() const;
    QString storageDirectory() const;
    quint64 clientId() const;

private:
    LocalBackend(std::shared_ptr<LocalBackendEngine> engine, bool service);
    LocalBackend(std::shared_ptr<LocalBackendEngine> engine, std::shared_ptr<LocalClientState> state,
                 BackendHeaders extraHeaders);
    // The headers a request sent now carries: the shared map with this view's extra headers on top.
    BackendHeaders requestHeaders() const;
    CallContext context() const;
    LoggedRequest logEntry(RequestKind kind, QString target, QString operation, Row params = Row::object()) const;

    std::shared_ptr<LocalBackendEngine> engine_;
    std::shared_ptr<LocalClientState> state_;
    BackendHeaders extraHeaders_; // only on the requests of this view (withHeaders)
    bool isView_ = false;
};
