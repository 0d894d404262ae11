/*
 * Carries named method calls across the messenger in both directions. An incoming message goes
 * from the messenger callback to handleCall, which decodes it, puts the reply into a shared State
 * and runs the handler; the first MethodResult copy to answer sends the bytes. An outgoing call is
 * encoded and sent, and its coroutine waits until the reply callback stores the bytes and resumes
 * it. An empty reply stands for "not implemented", while results and errors travel as envelopes.
 */
#include "platform/channels/method_channel.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

#include "platform/channels/platform_exception.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

// Shared by the copies of one MethodResult through a shared_ptr, so `answered` is common to them
// and the destructor runs when the last copy goes.
struct MethodResult::State {
    BinaryReply reply;
    QString channel;
    QString method;
    bool answered = false;

    ~State()
    {
        if (answered)
            return;
        devLog(QStringLiteral("⚠️ Channel \"%1\": call \"%2\" dropped without an answer").arg(channel, method));
        answer(StandardMethodCodec::encodeErrorEnvelope(kNoReplyCode,
                                                        QStringLiteral("Der Aufruf wurde nicht beantwortet.")));
    }

    // Runs before the envelope is built: the first caller gets true and goes on to send, a later
    // one gets a log line and false, so its envelope is not even encoded.
    bool claim()
    {
        if (answered) {
            devLog(QStringLiteral("⚠️ Channel \"%1\": second answer to call \"%2\" ignored").arg(channel, method));
            return false;
        }
        answered = true;
        return true;
    }

    void answer(const QByteArray& bytes)
    {
        answered = true;
        reply.send(bytes);
    }
};

void MethodResult::success(const EncodableValue& result) const
{
    if (state_ && state_->claim())
        state_->answer(StandardMethodCodec::encodeSuccessEnvelope(result));
}

void MethodResult::error(const QString& code, const std::optional<QString>& message, const EncodableValue& details) const
{
    if (state_ && state_->claim())
        state_->answer(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() const
{
    // Empty bytes cannot be mistaken for a null result, whose envelope is two zero bytes.
    if (state_ && state_->claim())
        state_->answer({});
}

bool MethodResult::isAnswered() const
{
    // A default-constructed result has no call behind it and counts as answered.
    return !state_ || state_->answered;
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name) : messenger_(&messenger), name_(std::move(name)) {}

void MethodChannel::handleCall(const MethodCallHandler& handler,
                               const QString& channel,
                               const QByteArray& message,
                               const BinaryReply& reply)
{
    MethodCall call;
    try {
        call = StandardMethodCodec::decodeMethodCall(message);
    } catch (const FormatError& e) {
        devLog(QStringLiteral("❌ Channel \"%1\": %2").arg(channel, e.message()));
        // A call that cannot be decoded gets the empty reply, which invokeMethod turns into
        // MissingPluginException.
        reply.send({});
        return;
    }
    auto state = std::make_shared<MethodResult::State>();
    state->reply = reply;
    state->channel = channel;
    state->method = call.method;
    // Held here while the handler runs, so that a throwing handler is answered with its error rather than
    // with "no_reply" from the unwinding of its own copy.
    const MethodResult result(state);
    // From here the MethodResult copies are the sole owners, so the state's life ends with the
    // last of them.
    state.reset();
    try {
        handler(call, result);
    } catch (const PlatformException& e) {
        // Once answered, a call to error() would merely be logged as a second answer and the
        // exception lost, so it is reported instead.
        if (result.isAnswered())
            reportUncaughtError(std::current_exception());
        else
            result.error(e.code(), e.errorMessage(), e.details());
    } catch (const MissingPluginException&) {
        if (result.isAnswered())
            reportUncaughtError(std::current_exception());
        else
            result.notImplemented();
    } catch (...) {
        if (result.isAnswered())
            reportUncaughtError(std::current_exception());
        else
            result.error(QStringLiteral("error"), describeError(std::current_exception()));
    }
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    handler_.cancel();
    if (!handler || !messenger_)
        return;
    // The callback holds its own copies of handler and name instead of `this`, so a running call
    // does not read the channel object.
    handler_ = messenger_->setMessageHandler(
        name_, [handler = std::move(handler), channel = name_](const QByteArray& message, BinaryReply reply) {
            handleCall(handler, channel, message, reply);
        });
}

namespace {

struct PendingReply {
    std::optional<QByteArray> reply;
    std::coroutine_handle<> waiter;
};

// Trivially destructible on purpose: see the g++ 12 note in platform/async/async.h.
struct ReplyAwaiter {
    PendingReply* pending;
    // True when the reply came during send(): the coroutine then goes on without suspending, and
    // no waiter is stored.
    bool await_ready() const noexcept { return pending->reply.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<EncodableValue> MethodChannel::invokeMethod(QString method, EncodableValue arguments) const
{
    // Members are read before the first suspension only: the channel may be gone when the answer comes.
    const QString channel = name_;
    if (!messenger_)
        throw StateError(QStringLiteral("Channel \"%1\": the messenger is gone").arg(channel));
    auto pending = std::make_shared<PendingReply>();
    messenger_->send(channel, StandardMethodCodec::encodeMethodCall({method, std::move(arguments)}),
                     [pending](const QByteArray& reply) {
                         pending->reply = reply;
                         // The handle is cleared before resuming, so it is resumed once at most.
                         // It is empty if the reply came before the coroutine suspended.
                         if (auto waiter = std::exchange(pending->waiter, {}))
                             waiter.resume();
                     });
    co_await ReplyAwaiter{pending.get()};
    if (pending->reply->isEmpty())
        throw MissingPluginException(
            QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
    co_return StandardMethodCodec::decodeEnvelope(*pending->reply);
}
