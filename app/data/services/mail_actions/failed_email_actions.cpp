/*
 * Carries out the two actions on a failed e-mail: asking the backend to send it again, and marking
 * it as ignored in its metadata. Exceptions of the backend call and of the write are caught as
 * outcomes and turned into results, so callers read the answer instead of catching. A retry's
 * answer is then turned into the text to show.
 */
#include "app/data/services/mail_actions/failed_email_actions.h"

#include "app/data/services/mail/mail_failure.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/errors/error_hook.h"
#include "platform/async/outcome.h"
#include "platform/backend/backend_client.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// The answer's "error" as text, whatever its type.
QString answerError(const Row& data)
{
    if (!data.is_object())
        return u"Unbekannter Fehler"_s;
    const auto error = data.find("error");
    if (error == data.end() || error->is_null())
        return u"Unbekannter Fehler"_s;
    // An error that is an object or a number is logged as its JSON text.
    return error->is_string() ? rowString(*error) : QString::fromStdString(error->dump());
}

} // namespace

QCoro::Task<RetryFailedEmailAnswer> retryFailedEmailCall(std::shared_ptr<BackendClient> client, SentEmail email,
                                                         QString address)
{
    const QString trimmed = address.trimmed();
    // The default answer is notTried, which later gives an empty toast.
    if (!email.id || trimmed.isEmpty() || !client)
        co_return RetryFailedEmailAnswer{};
    const QString function = u"retry_failed_email"_s;
    QCoro::Task<FunctionResponse> call =
        client->invoke(function, Row{{"sent_email_id", *email.id}, {"recipient_email", trimmed.toStdString()}});
    const Outcome<FunctionResponse> answer = co_await outcomeOf(std::move(call));
    if (answer.error) {
        devLog(u"❌ retry_failed_email error: "_s + describeError(answer.error));
        co_return RetryFailedEmailAnswer{RetryFailedEmailResult::failed, mailFailureReason(answer.error)};
    }
    const Row& data = answer.value->data;
    // Only status 200 with a JSON true counts: a 201, or an "ok" of 1 or "true", is a refusal. The
    // object test must come first, because value() throws on other JSON types.
    const bool ok = answer.value->status == 200 && data.is_object() && data.value("ok", Row()) == Row(true);
    if (!ok) {
        devLog(u"❌ Erneutes Senden fehlgeschlagen: "_s + answerError(data));
        co_return RetryFailedEmailAnswer{
            RetryFailedEmailResult::refused,
            mailFailureReason(function, *answer.value).value_or(u"Der Server hat den Versand nicht bestätigt."_s)};
    }
    co_return RetryFailedEmailAnswer{RetryFailedEmailResult::resent, {}};
}

QString retryFailedEmailToast(const RetryFailedEmailAnswer& answer)
{
    switch (answer.result) {
    case RetryFailedEmailResult::resent:
        return u"E-Mail wurde erneut versendet."_s;
    case RetryFailedEmailResult::refused:
    case RetryFailedEmailResult::failed:
        // The general sentence stands alone when no reason is known.
        return answer.reason.isEmpty() ? u"Erneutes Senden fehlgeschlagen."_s
                                       : u"Erneutes Senden fehlgeschlagen. "_s + answer.reason;
    case RetryFailedEmailResult::notTried:
        break;
    }
    return {};
}

QCoro::Task<bool> ignoreFailedEmailWrite(std::shared_ptr<UniversalEntityService> entities, SentEmail email)
{
    if (!email.id || !entities)
        co_return false;
    // Starts from the existing metadata because the whole field is written; sending only "ignored"
    // would drop the other keys. Metadata that is no object is replaced by a new one.
    Row metadata = email.metadata.is_object() ? email.metadata : Row::object();
    metadata["ignored"] = true;
    QCoro::Task<bool> write = entities->updateFields<SentEmail>(*email.id, Row{{"metadata", std::move(metadata)}});
    const Outcome<bool> written = co_await outcomeOf(std::move(write));
    // The value is read only when there is no error, as a write that threw has no result to read.
    co_return !written.error && *written.value;
}
