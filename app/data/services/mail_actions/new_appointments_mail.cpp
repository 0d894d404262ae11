/*
 * Asks the backend to mail a patient about new appointments and tells the user how it ended. The
 * answer is sorted into sent or queued, nothing to announce, and not sent; the last one and a
 * thrown call end in the same warning. Only the case with nothing to announce shows no toast.
 */
#include "app/data/services/mail_actions/new_appointments_mail.h"

#include "app/data/services/mail/mail_failure.h"
#include "app/data/services/notify/toast_service.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

const QString kNewAppointmentsNotMailed = u"Termine erstellt, aber die E-Mail an den Patienten wurde nicht gesendet."_s;

NewAppointmentsMailService::NewAppointmentsMailService(std::shared_ptr<BackendClient> client,
                                                       std::shared_ptr<ToastService> toasts,
                                                       std::function<QWidget*()> root)
    : client_(std::move(client)), toasts_(std::move(toasts)), root_(std::move(root))
{
}

void NewAppointmentsMailService::send(qint64 patientId)
{
    detach(sendNow(patientId));
}

QCoro::Task<bool> NewAppointmentsMailService::sendNow(qint64 patientId)
{
    const QString function = u"send_new_appointments_email"_s;
    QString reason;
    try {
        Row body{{"patient_id", patientId}};
        const FunctionResponse response = co_await client_->invoke(function, std::move(body));
        const Row& data = response.data;
        const std::optional<QString> notSent = mailFailureReason(function, response);
        // The contains test guards the index, since reading a missing key of a const JSON object
        // is undefined. A null "skipped" counts as not skipped.
        const bool skipped = data.is_object() && data.contains("skipped") && !data["skipped"].is_null();
        if (!notSent && !skipped) {
            // A missing "queued" counts as 0 and gives the text for a sent mail; a 2 gives the
            // waiting text. Both return true.
            const bool queued = data.is_object() && data.value("queued", Row(0)) != Row(0);
            toasts_->logInfo(root_ ? root_() : nullptr, queued ? u"Die E-Mail an den Patienten wartet auf den Versand."_s
                                                               : u"Patient wurde per E-Mail benachrichtigt."_s);
            co_return true;
        }
        // Nothing new to announce is no failure; anything else the user reads, with why.
        const std::optional<QString> why = notSent ? notSent : mailSkipReason(data);
        if (!why)
            co_return false;
        reason = *why;
        devLog(u"⚠️ send_new_appointments_email: "_s + reason);
    } catch (...) {
        devLog(u"❌ send_new_appointments_email failed: "_s + describeError(std::current_exception()));
        // The log gets the technical description above, the user the reason worded for mail
        // failures.
        reason = mailFailureReason(std::current_exception());
    }
    toasts_->logWarning(root_ ? root_() : nullptr, kNewAppointmentsNotMailed + u' ' + reason);
    co_return false;
}
