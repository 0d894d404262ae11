/*
 * Asks the backend to mail a patient about new appointments and shows the practice the outcome as
 * a toast. send starts sendNow without waiting for it; sendNow gives true only for an answer with
 * ok true and no skipped value. A failing call ends in a log line, a toast and false instead of an
 * exception.
 */
#include "app/data/services/appointments/new_appointments_mail.h"

#include "app/data/services/notify/toast_service.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

NewAppointmentsMailService::NewAppointmentsMailService(std::shared_ptr<BackendClient> client,
                                                       std::shared_ptr<ToastService> toasts,
                                                       std::function<QWidget*()> root)
    : client_(std::move(client)), toasts_(std::move(toasts)), root_(std::move(root))
{
}

void NewAppointmentsMailService::send(qint64 patientId)
{
    // The detached coroutine goes on using the members after send has returned, so the service has
    // to outlive it.
    detach(sendNow(patientId));
}

QCoro::Task<bool> NewAppointmentsMailService::sendNow(qint64 patientId)
{
    QWidget* root = nullptr;
    try {
        Row body{{"patient_id", patientId}};
        const FunctionResponse response = co_await client_->invoke(u"send_new_appointments_email"_s, std::move(body));
        // Asked for after the wait, so that the toast gets the root widget of that moment.
        root = root_ ? root_() : nullptr;
        const Row& data = response.data;
        const bool skipped = data.is_object() && data.contains("skipped") && !data["skipped"].is_null();
        if (data.is_object() && data.contains("ok") && data["ok"] == true && !skipped) {
            toasts_->logInfo(root, u"Patient wurde per E-Mail benachrichtigt."_s);
            co_return true;
        }
        // Nothing to announce, no usable address or sending switched off: the practice sees the record
        // under "Nachrichten"; the appointments themselves were made.
        if (skipped)
            co_return false;
        // An answer with the error delivery_failed also gets a toast; any other unexpected one is
        // only logged.
        devLog(u"⚠️ send_new_appointments_email returned unexpected payload: "_s + QString::fromStdString(data.dump()));
        if (data.is_object() && data.value("error", Row()) == Row("delivery_failed"))
            toasts_->logError(root, u"Termine erstellt, aber E-Mail konnte nicht gesendet werden."_s);
        co_return false;
    } catch (...) {
        devLog(u"❌ send_new_appointments_email failed: "_s + describeError(std::current_exception()));
    }
    // Reached only after an exception, which may have come before root was set above.
    root = root_ ? root_() : nullptr;
    toasts_->logError(root, u"Termine erstellt, aber E-Mail konnte nicht gesendet werden."_s);
    co_return false;
}
