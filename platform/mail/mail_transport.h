#pragma once

#include <QCoro/QCoroTask>
#include <QList>

#include "platform/mail/mail_message.h"

// Delivers mails to the practice's mail server. One outcome per message, in order; a transport never throws
// for a delivery failure, it reports it in the outcome.
class MailTransport {
public:
    virtual ~MailTransport() = default;
    virtual QCoro::Task<QList<MailOutcome>> send(QList<MailMessage> messages) = 0;
    // Deliveries still running (for tests that wait on a fake clock).
    virtual int inFlight() const = 0;
};
