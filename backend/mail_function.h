#pragma once

// A server function that sends mails. The backend runs `prepare` in one transaction: its records (the
// "queued" rows) commit, and a refusal (a non-2xx answer) writes nothing. It then hands the prepared
// messages to the transport outside any transaction, and runs `finish` with their outcomes in a second
// transaction, whose answer is the function's answer. Without messages the answer of `prepare` stands.

#include <functional>
#include <memory>

#include <QList>

#include "platform/backend/backend_client.h"
#include "platform/mail/mail_transport.h"
#include "platform/values/row.h"

class FunctionContext;

struct MailDelivery {
    QList<MailMessage> messages;
    QList<MailOutcome> outcomes; // one per message, filled before `finish`
    Row state = Row::object();   // what `prepare` leaves for `finish` (row ids, counters)
};

// `finish` writes the outcomes whatever it answers: its transaction commits also for a non-2xx answer (a
// failed delivery is recorded and answered as a failure).
struct MailFunction {
    using Prepare = std::function<FunctionResponse(FunctionContext& context, const Row& body, MailDelivery& delivery)>;
    using Finish = std::function<FunctionResponse(FunctionContext& context, const Row& body, const MailDelivery& delivery)>;
    Prepare prepare;
    Finish finish;
    std::shared_ptr<MailTransport> transport;
};
