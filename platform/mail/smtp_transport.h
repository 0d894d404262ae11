#pragma once

#include <memory>

#include <QThreadPool>

#include "platform/mail/mail_server_settings.h"
#include "platform/mail/mail_transport.h"

class SecureStore;

// Delivers through the practice's mail server with libcurl: one handle and one connection per call, run
// on a thread pool of its own and resumed on the event loop. smtps:// is TLS from the first byte; smtp://
// must switch to TLS with STARTTLS unless the server is this computer. Certificates are always checked
// (system authorities, or `caFile`). After a connection failure the call's remaining messages are not
// tried and carry the same text.
class SmtpTransport final : public MailTransport {
public:
    // `secrets` supplies "mail_password" when the settings carry no password from a file.
    SmtpTransport(MailServerSettings settings, std::shared_ptr<SecureStore> secrets);
    ~SmtpTransport() override;

    QCoro::Task<QList<MailOutcome>> send(QList<MailMessage> messages) override;
    int inFlight() const override { return inFlight_; }
    const MailServerSettings& settings() const { return settings_; }

private:
    MailServerSettings settings_;
    std::shared_ptr<SecureStore> secrets_;
    QThreadPool pool_;
    int inFlight_ = 0;
};

// The delivery itself, blocking on the calling thread (the transport runs it on its pool).
QList<MailOutcome> deliverMailsBlocking(const MailServerSettings& settings, const QString& password,
                                        const QList<MailMessage>& messages);
