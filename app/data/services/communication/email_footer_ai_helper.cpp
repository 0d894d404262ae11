/*
 * Sends a shortened description to the backend's text function and returns the tidied answer.
 * Unlike an answer without text, which gives nullopt, a failure is logged and then thrown on to
 * the caller, who has to be ready for it.
 */
#include "app/data/services/communication/email_footer_ai_helper.h"

#include <stdexcept>

#include <QRegularExpression>

#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

EmailFooterAiHelper::EmailFooterAiHelper(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

QCoro::Task<std::optional<QString>> EmailFooterAiHelper::generateFooter(QString description)
{
    const QString trimmed = description.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    const QString input = trimmed.left(kMaxInputLength);
    // Held for the call: the helper may go with its dialog while the answer is on its way.
    const std::shared_ptr<BackendClient> client = client_;
    std::optional<QString> footer;
    std::exception_ptr failure;
    try {
        QCoro::Task<FunctionResponse> invoking =
            client->invoke(u"gemini_text"_s, Row{{"operation", "email_footer"}, {"input", input.toStdString()}});
        const FunctionResponse response = co_await invoking;
        // Other 2xx codes count as failures too. The throw lands in the catch below, so it leaves
        // by the same path as a failed call.
        if (response.status != 200) {
            const QString message = u"email_footer failed: "_s + QString::number(response.status);
            devLog(message);
            throw std::runtime_error(message.toStdString());
        }
        const Row& data = response.data;
        // Text that is tidied away completely gives an empty string, which is not the same as
        // nullopt.
        if (data.is_object() && data.contains("text") && data["text"].is_string())
            footer = clientSanitize(QString::fromStdString(data["text"].get<std::string>()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        devLog(u"Error invoking email_footer: "_s + describeError(failure));
        std::rethrow_exception(failure);
    }
    co_return footer;
}

QString EmailFooterAiHelper::clientSanitize(const QString& text)
{
    static const QRegularExpression htmlFence(u"```html"_s, QRegularExpression::CaseInsensitiveOption);
    // The \1 demands a closing tag of the same name, and the content goes with the tags.
    static const QRegularExpression scriptOrStyle(u"<\\s*(script|style)[\\s\\S]*?<\\s*/\\s*\\1\\s*>"_s,
                                                  QRegularExpression::CaseInsensitiveOption);
    // Only the tags go and the text between them stays: <td>Tel.</td> becomes Tel. The \b keeps
    // longer names such as <header> from matching head.
    static const QRegularExpression droppedTags(
        u"<\\s*/?\\s*(html|head|body|iframe|img|table|thead|tbody|tr|td|th|form|input|button|link|meta|object|embed|svg)\\b[^>]*>"_s,
        QRegularExpression::CaseInsensitiveOption);
    QString cleaned = text;
    // This has to run before the bare fences are removed, or the word html would be left in the
    // footer.
    cleaned.remove(htmlFence);
    cleaned.remove(u"```"_s);
    cleaned = cleaned.trimmed();
    cleaned.remove(scriptOrStyle);
    cleaned.remove(droppedTags);
    // The cut can end on a blank, hence the second trim.
    return cleaned.left(kMaxFooterLength).trimmed();
}
