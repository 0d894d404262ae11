/*
 * Merges two sources of auth events into one subject. The constructor listens to the wrapped
 * client and adds its changes to `events_`, send() and sendError() add to the same subject, and
 * authStateChanges() hands it out, so a listener cannot tell a scripted event from a forwarded
 * one. A scripted event changes no state: currentSession() still asks the wrapped client, and a
 * test that wants both to agree sends the session that client holds.
 */
#pragma once

// A backend client whose auth-state stream the test can add to: the events the wrapped client sends, and
// besides them events and errors the embedded backend never sends (an initial-session event, a
// password-recovery link, an expired sign-in link). Everything else goes to the wrapped client.

#include <memory>

#include "platform/backend/backend_client.h"
#include "platform/reactive/subjects.h"

class ScriptedAuthClient final : public BackendClient {
public:
    // The client must not be null, since its stream is listened to right here. The listener
    // captures `this`, so the object has to stay at its address; the tests hold it in a
    // shared_ptr.
    explicit ScriptedAuthClient(std::shared_ptr<BackendClient> backend)
        : backend_(std::move(backend)),
          forwarding_(backend_->authStateChanges().listen([this](const AuthChange& change) { events_.add(change); }))
    {
    }

    // Reaches the listeners without a request to the backend, so nothing shows up in its request
    // log.
    void send(AuthChange change) { events_.add(std::move(change)); }
    // Arrives as an error of the stream, not as a change; the exception is handed over as a
    // pointer, without being thrown here.
    void sendError(std::exception_ptr error) { events_.addError(std::move(error)); }

    // The forwarding methods return the wrapped client's task itself and are no coroutines of
    // their own, so its result or exception reaches the caller unchanged.
    QCoro::Task<TableResult> execute(TableRequest request) override { return backend_->execute(std::move(request)); }
    QCoro::Task<Row> rpc(QString name, Row params) override { return backend_->rpc(std::move(name), std::move(params)); }
    QCoro::Task<FunctionResponse> invoke(QString name, Row body) override
    {
        return backend_->invoke(std::move(name), std::move(body));
    }
    std::shared_ptr<RealtimeChannel> channel(const QString& name) override { return backend_->channel(name); }
    QCoro::Task<void> removeChannel(std::shared_ptr<RealtimeChannel> channel) override
    {
        return backend_->removeChannel(std::move(channel));
    }
    QCoro::Task<void> upload(QString bucket, QString path, QByteArray bytes, UploadOptions options) override
    {
        return backend_->upload(std::move(bucket), std::move(path), std::move(bytes), std::move(options));
    }
    QString publicUrl(const QString& bucket, const QString& path) const override { return backend_->publicUrl(bucket, path); }
    QString functionUrl(const QString& path) const override { return backend_->functionUrl(path); }
    QCoro::Task<QString> createSignedUrl(QString bucket, QString path, int expiresInSeconds) override
    {
        return backend_->createSignedUrl(std::move(bucket), std::move(path), expiresInSeconds);
    }
    QCoro::Task<QByteArray> download(QString bucket, QString path) override
    {
        return backend_->download(std::move(bucket), std::move(path));
    }
    QCoro::Task<QByteArray> downloadUrl(QString url) override { return backend_->downloadUrl(std::move(url)); }
    QCoro::Task<QStringList> remove(QString bucket, QStringList paths) override
    {
        return backend_->remove(std::move(bucket), std::move(paths));
    }
    QCoro::Task<AuthSession> signInWithPassword(QString email, QString password) override
    {
        return backend_->signInWithPassword(std::move(email), std::move(password));
    }
    QCoro::Task<void> signInWithOtp(QString email, QString redirectTo) override
    {
        return backend_->signInWithOtp(std::move(email), std::move(redirectTo));
    }
    QCoro::Task<AuthSession> sessionFromLink(QString link) override { return backend_->sessionFromLink(std::move(link)); }
    QCoro::Task<AuthSession> refreshSession() override { return backend_->refreshSession(); }
    // Independent of the scripted events: after a scripted sign-in this is still empty if the
    // wrapped client has no session.
    std::optional<AuthSession> currentSession() const override { return backend_->currentSession(); }
    Stream<AuthChange> authStateChanges() const override { return events_; }
    QCoro::Task<void> signOut(SignOutScope scope) override { return backend_->signOut(scope); }
    QCoro::Task<AuthUser> updatePassword(QString newPassword) override
    {
        return backend_->updatePassword(std::move(newPassword));
    }
    QCoro::Task<SignUpAnswer> signUp(QString email, QString password, QString emailRedirectTo) override
    {
        return backend_->signUp(std::move(email), std::move(password), std::move(emailRedirectTo));
    }
    QCoro::Task<void> resend(QString email, QString emailRedirectTo) override
    {
        return backend_->resend(std::move(email), std::move(emailRedirectTo));
    }
    QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo) override
    {
        return backend_->resetPasswordForEmail(std::move(email), std::move(redirectTo));
    }
    BackendHeaders headers() const override { return backend_->headers(); }
    // Changes the wrapped client itself, so whoever else holds that client sees the new headers
    // too.
    void setHeaders(BackendHeaders headers) override { backend_->setHeaders(std::move(headers)); }
    // The new client comes from the wrapped one and knows nothing of `events_`; scripted events do
    // not appear on its auth stream.
    std::unique_ptr<BackendClient> withHeaders(BackendHeaders extra) override { return backend_->withHeaders(std::move(extra)); }

private:
    std::shared_ptr<BackendClient> backend_;
    Subject<AuthChange> events_;
    // Declared last on purpose: the subscription starts when `backend_` and `events_` exist, and
    // it is destroyed before them, so its listener does not outlive the subject it adds to.
    Subscription forwarding_;
};
