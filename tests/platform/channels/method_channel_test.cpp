/*
 * Checks the path of a call from BinaryMessenger::send() through a channel's handler and back to
 * the reply callback, and who owns the handlers and plug-ins along it. Messages are delivered by
 * the event loop and not inside send(), so the tests send, call drainEvents() and only then look
 * at the answer. A reply object can be copied and kept, and many cases turn on what happens when
 * it is used late, used twice or dropped. Further tests cover replaced handlers, a messenger that
 * goes away and the order in which plug-ins are destroyed.
 */
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/platform_exception.h"
#include "platform/channels/plugin_registry.h"
#include "platform/channels/standard_method_codec.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"
#include "tests/support/encodable_printers.h"
#include "tests/support/channel_calls.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"
#include "tests/support/uncaught_errors.h"

using namespace Qt::StringLiterals;
using lumrik::test::CallOutcome;
using lumrik::test::captureCall;
using lumrik::test::drainEvents;
using lumrik::test::UncaughtErrors;

namespace {

const QString kChannel = u"test/channel"_s;

// Sends one raw call and counts the answers that come back.
struct RawCall {
    // A count and not a flag, so that a second answer to the same call is noticed.
    int answers = 0;
    QByteArray lastAnswer;
};

// The reply callback writes through the pointer, so the RawCall has to live until the events are
// drained.
void sendCall(BinaryMessenger& messenger, RawCall* into)
{
    messenger.send(kChannel, StandardMethodCodec::encodeMethodCall({u"m"_s, {}}), [into](const QByteArray& answer) {
        ++into->answers;
        into->lastAnswer = answer;
    });
}

} // namespace

// Whatever the handler does with its result (answer, throw, drop or keep it), the caller gets one
// answer and no more.
TEST(MethodChannel, EveryCallGetsExactlyOneAnswer)
{
    using Handler = MethodChannel::MethodCallHandler;
    // Two handlers store a copy of their result here, which keeps the call open after they return.
    std::optional<MethodResult> kept;
    const QString noReply = u"Der Aufruf wurde nicht beantwortet."_s;
    struct Case {
        const char* name;
        Handler handler;
        bool answerLater; // answer from the kept copy after the handler returned
        QByteArray want;
        // How many errors must reach the uncaught error handler. An error that can still be sent
        // as the answer does not count.
        int uncaught;
    };
    const Case cases[] = {
        {"success", [](const MethodCall&, MethodResult r) { r.success(42); }, false,
         StandardMethodCodec::encodeSuccessEnvelope(42), 0},
        {"error", [](const MethodCall&, MethodResult r) { r.error(u"busy"_s, u"Scanner belegt"_s); }, false,
         StandardMethodCodec::encodeErrorEnvelope(u"busy"_s, u"Scanner belegt"_s), 0},
        {"not implemented", [](const MethodCall&, MethodResult r) { r.notImplemented(); }, false, QByteArray(), 0},
        {"throws a platform error",
         [](const MethodCall&, MethodResult) { throw PlatformException(u"device_not_found"_s, u"Kein Gerät"_s, u"id"_s); },
         false, StandardMethodCodec::encodeErrorEnvelope(u"device_not_found"_s, u"Kein Gerät"_s, u"id"_s), 0},
        {"throws missing plug-in", [](const MethodCall&, MethodResult) { throw MissingPluginException(u"nope"_s); },
         false, QByteArray(), 0},
        {"throws anything else", [](const MethodCall&, MethodResult) { throw StateError(u"kaputt"_s); }, false,
         StandardMethodCodec::encodeErrorEnvelope(u"error"_s, u"kaputt"_s), 0},
        {"answers, then throws",
         [](const MethodCall&, MethodResult r) {
             // The answer is given before the throw, so the error can no longer travel to the
             // caller. It goes to the uncaught error handler instead, which makes this the one
             // case that expects 1.
             r.success(1);
             throw StateError(u"danach"_s);
         },
         false, StandardMethodCodec::encodeSuccessEnvelope(1), 1},
        {"answers twice",
         [](const MethodCall&, MethodResult r) {
             // Only the first of the three counts; the other two are ignored without an error.
             r.success(1);
             r.error(u"late"_s);
             r.notImplemented();
         },
         false, StandardMethodCodec::encodeSuccessEnvelope(1), 0},
        {"drops the result unanswered", [](const MethodCall&, MethodResult) {}, false,
         StandardMethodCodec::encodeErrorEnvelope(MethodResult::kNoReplyCode, noReply), 0},
        {"keeps the result and answers later", [&kept](const MethodCall&, MethodResult r) { kept = r; }, true,
         StandardMethodCodec::encodeSuccessEnvelope(u"später"_s), 0},
        {"keeps the result, then throws: the error answers, the late answer is ignored",
         [&kept](const MethodCall&, MethodResult r) {
             // The copy outlives the throw, but the error has answered by then, so the success
             // sent later through it must change nothing.
             kept = r;
             throw StateError(u"kaputt"_s);
         },
         true, StandardMethodCodec::encodeErrorEnvelope(u"error"_s, u"kaputt"_s), 0},
        {"no handler", Handler(), false, QByteArray(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UncaughtErrors uncaught;
        DevLogCapture log;
        BinaryMessenger messenger;
        MethodChannel channel(messenger, kChannel);
        channel.setMethodCallHandler(c.handler);
        RawCall call;
        sendCall(messenger, &call);
        // The handler may have its answer ready at once, yet the caller must not be called back
        // before send() returns.
        EXPECT_EQ(call.answers, 0) << "answered from inside send()";
        drainEvents();
        if (c.answerLater) {
            ASSERT_TRUE(kept.has_value());
            kept->success(u"später"_s);
            // Emptied so that the next case starts without a result. Dropping a copy that has
            // already answered must not send a second answer, which the count below would show.
            kept.reset();
            drainEvents();
        }
        EXPECT_EQ(call.answers, 1);
        EXPECT_EQ(call.lastAnswer, c.want);
        EXPECT_EQ(int(uncaught.messages.size()), c.uncaught);
    }
}

TEST(MethodChannel, DroppedResultIsLogged)
{
    DevLogCapture log;
    BinaryMessenger messenger;
    MethodChannel channel(messenger, kChannel);
    // The result is destroyed unanswered when the handler returns, which sets off both the error
    // answer checked above and this log line.
    channel.setMethodCallHandler([](const MethodCall&, MethodResult) {});
    RawCall call;
    sendCall(messenger, &call);
    drainEvents();
    EXPECT_TRUE(log.contains(u"call \"m\" dropped without an answer"_s)) << log.lines().join(u'\n').toStdString();
}

TEST(MethodChannel, InvokeMethodResolvesAfterTheAnswerArrives)
{
    using Handler = MethodChannel::MethodCallHandler;
    struct Case {
        const char* name;
        Handler handler;
        // The outcome as captureCall() writes it, with a first word for the kind: value, platform
        // or missing. A handler that says not implemented and a channel without a handler must
        // look the same to the caller.
        QString want;
    };
    const Case cases[] = {
        {"echoes the call",
         [](const MethodCall& call, MethodResult r) {
             // Sends method and arguments back, so the expected text shows that both arrived
             // intact.
             r.success(EncodableList{call.method, call.arguments});
         },
         uR"(value ["scan", {"id": "test:0"}])"_s},
        {"coded error", [](const MethodCall&, MethodResult r) { r.error(u"busy"_s, u"Belegt"_s, 3); },
         u"platform busy / Belegt / 3"_s},
        {"not implemented", [](const MethodCall&, MethodResult r) { r.notImplemented(); },
         u"missing No implementation found for method scan on channel test/channel"_s},
        {"no handler", Handler(), u"missing No implementation found for method scan on channel test/channel"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryMessenger messenger;
        MethodChannel platformSide(messenger, kChannel);
        platformSide.setMethodCallHandler(c.handler);
        // Declared outside the inner block because it is filled only when the events are drained,
        // after the calling channel object is gone.
        CallOutcome outcome;
        {
            // The calling channel object may go away while its call is in flight.
            const MethodChannel appSide(messenger, kChannel);
            captureCall(appSide.invokeMethod(u"scan"_s, EncodableMap{{u"id"_s, u"test:0"_s}}), &outcome);
        }
        EXPECT_FALSE(outcome.done);
        drainEvents();
        EXPECT_TRUE(outcome.done);
        EXPECT_EQ(outcome.text, c.want);
    }
}

TEST(MethodChannel, HandlerStaysWhileItsChannelObjectLives)
{
    BinaryMessenger messenger;
    // Held by pointer so that the test can destroy it while the second channel object is in use.
    auto first = std::make_unique<MethodChannel>(messenger, kChannel);
    first->setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(1); });
    RawCall call;
    sendCall(messenger, &call);
    drainEvents();
    EXPECT_EQ(call.lastAnswer, StandardMethodCodec::encodeSuccessEnvelope(1));

    // A second object takes the channel over; the first one going away leaves the new handler alone.
    MethodChannel second(messenger, kChannel);
    second.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(2); });
    // Destroying the first object must remove only its own handler; the next call expects the
    // answer 2.
    first.reset();
    sendCall(messenger, &call);
    drainEvents();
    EXPECT_EQ(call.lastAnswer, StandardMethodCodec::encodeSuccessEnvelope(2));

    // Setting an empty handler takes the channel out of service: the call is still answered, but
    // with empty bytes.
    second.setMethodCallHandler({});
    sendCall(messenger, &call);
    drainEvents();
    // One RawCall has served all three calls, so three answers mean one for each.
    EXPECT_EQ(call.answers, 3);
    EXPECT_EQ(call.lastAnswer, QByteArray());
}

TEST(BinaryMessenger, AnswersMalformedCallsAndChannelsWithoutHandlersEmpty)
{
    DevLogCapture log;
    BinaryMessenger messenger;
    MethodChannel channel(messenger, kChannel);
    int handled = 0;
    channel.setMethodCallHandler([&](const MethodCall&, MethodResult r) {
        ++handled;
        r.success();
    });
    std::vector<QByteArray> answers;
    // These bytes do not decode as a method call, so the handler is never entered, the answer is
    // empty and the problem is logged.
    messenger.send(kChannel, QByteArray::fromHex("0301000000"), [&](const QByteArray& a) { answers.push_back(a); });
    // Nobody handles this channel, so the content does not matter and the answer is empty.
    messenger.send(u"other"_s, QByteArray("x"), [&](const QByteArray& a) { answers.push_back(a); });
    drainEvents();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(answers, (std::vector<QByteArray>{QByteArray(), QByteArray()}));
    EXPECT_TRUE(log.contains(u"Invalid method call"_s));
}

TEST(BinaryMessenger, ReplyDroppedByARawHandlerIsAnsweredEmptyOnce)
{
    DevLogCapture log;
    BinaryMessenger messenger;
    std::optional<BinaryReply> kept;
    // Keeps a copy of the reply, so the message stays open after the handler has returned.
    auto handler = messenger.setMessageHandler(kChannel, [&](const QByteArray&, BinaryReply reply) { kept = reply; });
    int answers = 0;
    messenger.send(kChannel, QByteArray("x"), [&](const QByteArray& a) {
        ++answers;
        EXPECT_TRUE(a.isEmpty());
    });
    drainEvents();
    EXPECT_EQ(answers, 0); // still held
    // Drops the last copy of the reply; only now is the message known to be unanswered, and the
    // empty answer goes out.
    kept.reset();
    drainEvents();
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(log.contains(u"message left without an answer"_s));
}

TEST(BinaryMessenger, NothingArrivesAfterTheMessengerIsGone)
{
    DevLogCapture log;
    // Outlives the messenger, so the reply is used after the object that would deliver it has
    // gone.
    std::optional<BinaryReply> kept;
    int answers = 0;
    {
        BinaryMessenger messenger;
        auto handler = messenger.setMessageHandler(kChannel, [&](const QByteArray&, BinaryReply reply) { kept = reply; });
        messenger.send(kChannel, QByteArray("held"), [&](const QByteArray&) { ++answers; });
        drainEvents();
        // Still in the queue when the block ends, because no events are drained before the
        // messenger is destroyed.
        messenger.send(kChannel, QByteArray("never delivered"), [&](const QByteArray&) { ++answers; });
    }
    // With the messenger gone this has to do nothing: neither the late answer nor the drop on the
    // next line may call back or log.
    kept->send(QByteArray("late"));
    kept.reset();
    drainEvents();
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(log.contains(u"without an answer"_s));
}

TEST(BinaryMessenger, ListsHandledChannelsInTheOrderTheyWereSet)
{
    BinaryMessenger messenger;
    const auto noop = [](const QByteArray&, BinaryReply reply) { reply.send({}); };
    auto b = messenger.setMessageHandler(u"b"_s, noop);
    auto a = messenger.setMessageHandler(u"a"_s, noop);
    auto c = messenger.setMessageHandler(u"c"_s, noop);
    // The order goes b, a, c. Setting b again keeps its first place, and cancelling a then leaves
    // b, c.
    auto bAgain = messenger.setMessageHandler(u"b"_s, noop); // replacing keeps the place
    a.cancel();
    b.cancel(); // replaced already: cancelling the old registration leaves the new one
    EXPECT_EQ(messenger.handledChannels(), (QStringList{u"b"_s, u"c"_s}));
}

namespace {

class RecordingPlugin : public Plugin {
public:
    RecordingPlugin(QString name, QStringList* destroyed) : name_(std::move(name)), destroyed_(destroyed) {}
    // Writes the name down on destruction, so the list shows the order; it must outlive the
    // plug-in, since only a pointer to it is held.
    ~RecordingPlugin() override { *destroyed_ << name_; }

private:
    QString name_;
    QStringList* destroyed_;
};

} // namespace

TEST(PluginRegistry, KeepsPluginsInRegistrationOrderUntilItGoes)
{
    BinaryMessenger messenger;
    // Declared outside the block, since the plug-ins write to it while the registry is being
    // destroyed.
    QStringList destroyed;
    {
        PluginRegistry registry(messenger);
        for (const QString& name : {u"ScannerPlugin"_s, u"CardReaderPlugin"_s, u"TextRecognitionPlugin"_s}) {
            auto& registrar = registry.registrarForPlugin(name);
            EXPECT_EQ(&registrar.messenger(), &messenger);
            registrar.addPlugin(std::make_unique<RecordingPlugin>(name, &destroyed));
        }
        // A name can be registered only once; the failed attempt must leave the list of names as
        // it was.
        EXPECT_THROW(registry.registrarForPlugin(u"CardReaderPlugin"_s), StateError);
        EXPECT_EQ(registry.pluginNames(),
                  (QStringList{u"ScannerPlugin"_s, u"CardReaderPlugin"_s, u"TextRecognitionPlugin"_s}));
        EXPECT_TRUE(destroyed.isEmpty());
    }
    // Destroyed in reverse order of registration, the last plug-in first.
    EXPECT_EQ(destroyed, (QStringList{u"TextRecognitionPlugin"_s, u"CardReaderPlugin"_s, u"ScannerPlugin"_s}));
}
