/*
 * Carries one availability text to the backend function and sorts the outcome into text, refusal
 * or failure. fetchAvailability narrows the Answer of requestAvailability, which starts attempt;
 * attempt calls itself once with Attempt::Retry, which ends the recursion. The object may be
 * destroyed while an attempt is suspended, so a life token is checked after each wait before
 * members are used again.
 */
#include "app/data/services/appointmentfinder/availability_service_gemini.h"

#include <chrono>
#include <exception>

#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFunction = u"gemini_text"_s;
constexpr std::chrono::seconds kRetryWait{1};

// The embedded backend's answer for a server function it cannot run on this machine.
bool isLocalRefusal(const FunctionResponse& response)
{
    // The status alone does not make a refusal: a 503 without a boolean "ok" of false is an
    // ordinary failure and gets its retry. The type is tested before get<bool>, which throws on
    // any other type.
    return response.status == 503 && response.data.is_object() && response.data.contains("ok")
        && response.data["ok"].is_boolean() && !response.data["ok"].get<bool>();
}

// The "text" of a successful answer without its code fences; none when it is missing or no text.
std::optional<QString> answerText(const FunctionResponse& response)
{
    if (!response.data.is_object() || !response.data.contains("text") || !response.data["text"].is_string())
        return std::nullopt;
    QString text = QString::fromStdString(response.data["text"].get<std::string>());
    // The longer fence goes first; removing the bare one first would leave the word "json" in
    // front of the answer.
    text.remove(u"```json"_s);
    text.remove(u"```"_s);
    return text;
}

} // namespace

AvailabilityServiceGemini::AvailabilityServiceGemini(std::shared_ptr<BackendClient> client, const Clock& clock,
                                                     Scheduler& scheduler)
    : client_(std::move(client)), clock_(clock), scheduler_(scheduler)
{
}

AvailabilityServiceGemini::~AvailabilityServiceGemini()
{
    life_.expire();
}

Row AvailabilityServiceGemini::requestBody(const QString& text) const
{
    // Local wall time to the millisecond: "2024-05-17 14:03:22.123".
    const qint64 millis = DateTime::now(clock_).millisecondsSinceEpoch();
    const QString now = DateTime::fromMillisecondsSinceEpoch(millis).toString();
    return Row{{"operation", "fetch_availability"}, {"input", text.toStdString()}, {"now", now.toStdString()}};
}

QCoro::Task<std::optional<QString>> AvailabilityServiceGemini::fetchAvailability(QString text)
{
    QCoro::Task<Answer> requesting = requestAvailability(std::move(text));
    const Answer answer = co_await requesting;
    co_return answer.text;
}

QCoro::Task<AvailabilityServiceGemini::Answer> AvailabilityServiceGemini::requestAvailability(QString text)
{
    QCoro::Task<Answer> first = attempt(text, Attempt::First);
    co_return co_await first;
}

QCoro::Task<AvailabilityServiceGemini::Answer> AvailabilityServiceGemini::attempt(QString text, Attempt which)
{
    // Taken before the first suspension, while the object surely exists; the token then lives in
    // the coroutine's frame.
    const LifeGuard::Token alive = life_.token();
    std::optional<FunctionResponse> response;
    std::exception_ptr failure;
    try {
        QCoro::Task<FunctionResponse> invoking = client_->invoke(kFunction, requestBody(text));
        response = co_await invoking;
    } catch (...) {
        // C++ allows no co_await inside a handler, so the exception is only kept here and the
        // retry happens after the block.
        failure = std::current_exception();
    }
    if (!alive)
        co_return Answer{};
    // A 200 is final even when its body holds no usable text: the answer is then empty and no
    // retry follows.
    if (response && response->status == 200)
        co_return Answer{answerText(*response), false};
    if (response && isLocalRefusal(*response))
        co_return Answer{std::nullopt, true};
    if (which == Attempt::Retry)
        co_return Answer{};

    if (response)
        devLog(u"gemini_text fetch_availability failed: "_s + QString::number(response->status) + u' '
               + QString::fromStdString(response->data.dump()));
    else
        devLog(u"Error invoking gemini_text: "_s + describeError(failure));
    QCoro::Task<void> waiting = scheduler_.delay(kRetryWait);
    co_await waiting;
    if (!alive)
        co_return Answer{};
    // The retry builds its request body anew, so "now" is the time of the second attempt.
    QCoro::Task<Answer> retrying = attempt(std::move(text), Attempt::Retry);
    co_return co_await retrying;
}
