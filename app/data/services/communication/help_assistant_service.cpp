/*
 * Turns one chat round into a call of the assistant function and its reply into a trimmed answer
 * or none. The conversation, the screen, the role and the form of address go into one JSON body;
 * the reply then passes three gates in turn: a thrown call, a status other than 200, and a missing
 * or blank text. A refusal that names the function as unavailable also sets the absent flag, which
 * nothing here clears again.
 */
#include "app/data/services/communication/help_assistant_service.h"

#include <exception>

#include "platform/backend/backend_client.h"
#include "platform/backend/unavailable_functions.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

HelpAssistantService::HelpAssistantService(std::shared_ptr<BackendClient> client, std::function<bool()> isFormal,
                                           bool absent)
    : client_(std::move(client)), isFormal_(std::move(isFormal)), absent_(absent)
{
}

QCoro::Task<std::optional<QString>> HelpAssistantService::sendMessage(QList<HelpChatMessage> messages, QString screen,
                                                                      QString role, QString functionName)
{
    Row conversation = Row::array();
    for (const HelpChatMessage& message : messages)
        conversation.push_back(message.toApiJson());
    // The form of address is asked anew for each send, so a changed setting counts from the next
    // question; without a callback it is "informal".
    Row body{{"messages", std::move(conversation)},
             {"screen", screen.toStdString()},
             {"role", role.toStdString()},
             {"salutation", isFormal_ && isFormal_() ? "formal" : "informal"}};
    // Held for the call: the chat may close while the answer is on its way.
    const std::shared_ptr<BackendClient> client = client_;
    std::optional<FunctionResponse> response;
    // A catch block may not co_await, so the exception is kept here and the outcome is judged
    // after the try: an empty response means the call threw.
    std::exception_ptr failure;
    try {
        QCoro::Task<FunctionResponse> invoking = client->invoke(functionName, std::move(body));
        response = co_await invoking;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!response) {
        devLog(u"❌ help_assistant invoke failed: "_s + describeError(failure));
        co_return std::nullopt;
    }
    if (response->status != 200) {
        const std::optional<QString> unavailable = unavailableFunctionMessage(functionName);
        const Row error = response->data.is_object() ? response->data.value("error", Row()) : Row();
        // A 503 alone may be a passing outage. The assistant counts as absent when the error text
        // also equals the known message for this very function; any other refusal leaves the flag
        // as it was.
        if (response->status == 503 && unavailable && error.is_string()
            && QString::fromStdString(error.get<std::string>()) == *unavailable)
            absent_ = true;
        devLog(u"help_assistant failed: "_s + QString::number(response->status) + u' '
               + QString::fromStdString(response->data.dump()));
        co_return std::nullopt;
    }
    const Row text = response->data.is_object() ? response->data.value("text", Row()) : Row();
    // A 200 without a string under "text", or with nothing but blanks in it, gives none, so a
    // returned answer is never empty.
    if (!text.is_string())
        co_return std::nullopt;
    const QString answer = QString::fromStdString(text.get<std::string>()).trimmed();
    if (answer.isEmpty())
        co_return std::nullopt;
    co_return answer;
}
