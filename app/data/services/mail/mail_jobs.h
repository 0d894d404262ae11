#pragma once

// The backend's mailing jobs as one mail function, "run_mail_jobs": every practice the caller belongs to
// gets its appointment reminders, birthday greetings, recall, open-appointment reminders, review requests
// and payment-difference notices of the day, each prepared once (mail_jobs.cpp says how). Kinds the
// practice has not released wait under "Freigabe"; the others go out with the run (or stay queued for the
// delivery step on a practice server). It answers {"ok", "checked_at", "prepared", "held", "queued",
// "letters", "skipped", "sent", "failed", "messaging_disabled"}.

#include <memory>

#include <QString>

#include "backend/mail_function.h"
#include "platform/backend/mail_function_names.h"
#include "platform/mail/mail_server_settings.h"
#include "platform/mail/mail_transport.h"
#include "platform/values/row.h"

namespace mailfn {

struct MailJobCounts {
    int held = 0;
    int queued = 0;
    int letters = 0;
    int skipped = 0;
    Row rowIds = Row::array(); // the queued rows, in the order of the delivery's messages
};

// `sender`: the address the practice's mails leave from, for the reminders' calendar files; empty: the
// practice's mail settings.
FunctionResponse prepareMailJobs(FunctionContext& context, MailDelivery& delivery, const QString& sender);
MailFunction runMailJobs(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings);

} // namespace mailfn
