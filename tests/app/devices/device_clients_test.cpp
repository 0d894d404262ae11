/*
 * Runs the text recognition and scanner clients against a fake runner in the same process and
 * checks what they send, what they read from an answer and how they treat errors. RunnerSide
 * registers a handler on a channel, the client sends its call through the same messenger, and
 * settle waits until the answer has come back as an Outcome. The handler has to be in place before
 * the client method is called. Both clients keep "nothing available" apart from "failed": an
 * unimplemented method, an unhandled channel or a null messenger gives no result, while an error
 * answer becomes the client's own exception.
 */
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/services/devices/ocr_line.h"
#include "app/data/services/devices/scanner_service.h"
#include "app/data/services/devices/text_recognition_service.h"
#include "platform/async/outcome.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/platform_exception.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "tests/support/encodable_printers.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Runs a client call to its end (answers arrive on the event loop) and keeps what it ended with.
template<class T>
Outcome<T> settle(QCoro::Task<T> task)
{
    // waitFor keeps the event loop turning while it blocks, which the answer needs in order to
    // arrive. An exception of the task ends up in the error of the outcome, so a test can look at
    // it instead of being torn down by it.
    return QCoro::waitFor(outcomeOf(std::move(task)));
}

// Text for the message of a failed assertion. It is empty when nothing went wrong, so
// describeError is called only with an actual error.
template<class T>
QString errorText(const Outcome<T>& outcome)
{
    return outcome.error ? describeError(outcome.error) : QString();
}

// The runner's side of both channels: records each call and answers it as the test says.
struct RunnerSide {
    using Answerer = std::function<void(const MethodResult&)>;

    // Declared before the channels because both are built from it. Members are destroyed in
    // reverse order, so it also outlives them.
    BinaryMessenger messenger;
    MethodChannel ocr{messenger, TextRecognitionService::kChannel};
    MethodChannel scanner{messenger, ScannerService::kChannel};
    // Holds the calls of both channels in the order they came in.
    std::vector<MethodCall> calls;

    // The handler keeps a pointer to this object, so a RunnerSide must stay where it is while
    // handlers are set. The tests hold it as a local declared before the service, so it is
    // destroyed after the service. The answerer is copied into the handler and may be a temporary.
    void answer(MethodChannel& channel, Answerer answerer)
    {
        channel.setMethodCallHandler([this, answerer](const MethodCall& call, const MethodResult& result) {
            // Recorded before the answer goes out, so the call is in the list by the time the
            // client carries on.
            calls.push_back(call);
            answerer(result);
        });
    }

    // The value is copied into the answerer, so the same answer can be given to several calls and
    // the argument need not live on.
    static Answerer success(EncodableValue value)
    {
        return [value](const MethodResult& result) { result.success(value); };
    }
};

// Makes one map value out of the pairs, so that a list of recognized lines can be written in place
// in the tables below.
EncodableValue lineMap(std::initializer_list<EncodableMap::Entry> entries)
{
    return EncodableMap(entries);
}

} // namespace

TEST(TextRecognitionService, SendsTheImageWithGermanAndEnglishAndReadsTheLines)
{
    RunnerSide runner;
    runner.answer(runner.ocr, RunnerSide::success(EncodableMap{{u"lines", EncodableList{}}}));
    TextRecognitionService service(&runner.messenger);
    const auto outcome = settle(service.recognize(QByteArray("\xFF\xD8\xFF", 3)));
    ASSERT_EQ(runner.calls.size(), 1u);
    // Compares the whole call, method name and arguments together, so a changed key or a missing
    // language fails here.
    EXPECT_EQ(runner.calls[0],
              (MethodCall{u"recognize"_s, EncodableMap{{u"image", QByteArray("\xFF\xD8\xFF", 3)},
                                                       {u"languages", EncodableList{u"de-DE", u"en-US"}}}}));
    ASSERT_FALSE(outcome.error) << errorText(outcome).toStdString();
    // Two layers are opened here: the value of the outcome, present when there was no error, and
    // the optional that recognize returns. The inner one is empty only when recognition is not
    // available, so an empty list must still fill it.
    ASSERT_TRUE(outcome.value->has_value()) << "an empty list is an empty result, not none";
    EXPECT_FALSE((*outcome.value)->isNotEmpty());
}

TEST(TextRecognitionService, ReadsEveryShapeOfAnswerAsTheRulesSay)
{
    // Expected for the one case that fills every field, in the order text, left, top, width,
    // height, confidence.
    const OcrLine full{u"Heilmittelverordnung"_s, 0.1, 0.2, 0.5, 0.05, 0.95};
    // Malformed parts never fail the call here, they only cost the part concerned. Numbers given
    // as text are parsed, blanks around them included: "0.25" gives 0.25 and " 1e-1 " gives 0.1.
    // What does not parse, such as "abc", "inf", "0x10", "1,5" or a bool, gives 0.0. A missing or
    // null confidence stays absent instead of becoming 0, and "-.5" gives -0.5, so the value is
    // not limited to a range.
    const struct {
        const char* name;
        EncodableValue answer;
        std::vector<OcrLine> lines;
    } cases[] = {
        {"null answer: no lines", {}, {}},
        {"\"lines\" not a list", EncodableMap{{u"lines", u"x"}}, {}},
        {"\"lines\" missing", EncodableMap{{u"other", 1}}, {}},
        {"a full line",
         EncodableMap{{u"lines", EncodableList{lineMap({{u"text", u"Heilmittelverordnung"}, {u"left", 0.1}, {u"top", 0.2},
                                                        {u"width", 0.5}, {u"height", 0.05}, {u"confidence", 0.95}})}}},
         {full}},
        {"non-map entries are skipped, blank texts dropped",
         EncodableMap{{u"lines", EncodableList{u"Heilmittelverordnung", 7,
                                               lineMap({{u"text", u"  \n "}, {u"left", 0.1}}),
                                               lineMap({{u"text", u"Krankengymnastik"}})}}},
         {OcrLine{u"Krankengymnastik"_s, 0, 0, 0, 0, std::nullopt}}},
        {"numbers as text, integers, unreadable text; no confidence",
         EncodableMap{{u"lines", EncodableList{lineMap({{u"text", u"KG"}, {u"left", u"0.25"}, {u"top", u"abc"},
                                                        {u"width", 1}, {u"height", u" 1e-1 "}})}}},
         {OcrLine{u"KG"_s, 0.25, 0.0, 1.0, 0.1, std::nullopt}}},
        {"null values: 0.0, and a null confidence is none; a number as text",
         EncodableMap{{u"lines", EncodableList{lineMap({{u"text", 42}, {u"left", nullptr}, {u"confidence", nullptr}})}}},
         {OcrLine{u"42"_s, 0, 0, 0, 0, std::nullopt}}},
        {"text forms the other side would not parse as numbers",
         EncodableMap{{u"lines", EncodableList{lineMap({{u"text", u"x"}, {u"left", u"inf"}, {u"top", true},
                                                        {u"width", u"0x10"}, {u"height", u"1,5"}, {u"confidence", u"-.5"}})}}},
         {OcrLine{u"x"_s, 0, 0, 0, 0, -0.5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerSide runner;
        runner.answer(runner.ocr, RunnerSide::success(c.answer));
        TextRecognitionService service(&runner.messenger);
        // The fake runner never looks at the image, so any bytes will do.
        const auto outcome = settle(service.recognize("image"));
        ASSERT_FALSE(outcome.error) << errorText(outcome).toStdString();
        // Holds for the null answer too: a runner that answered gives a result, even one without
        // lines.
        ASSERT_TRUE(outcome.value->has_value());
        EXPECT_EQ((*outcome.value)->lines, QList<OcrLine>(c.lines.begin(), c.lines.end()));
    }
}

TEST(TextRecognitionService, TurnsRunnerErrorsIntoItsExceptionAndAMissingChannelIntoNone)
{
    const struct {
        const char* name;
        std::function<void(const MethodResult&)> answer;
        // Set for the case in which no handler is registered; its answer is then left empty and
        // not used.
        bool noChannel;
        QString exception; // empty: none expected
    } cases[] = {
        {"an error with a message, trimmed",
         [](const MethodResult& r) { r.error(u"ocr_failed"_s, u" Text konnte nicht erkannt werden: x "_s); }, false,
         u"Text konnte nicht erkannt werden: x"_s},
        {"an error whose message is blank", [](const MethodResult& r) { r.error(u"invalid_image"_s, u"  "_s); }, false,
         u"Texterkennung fehlgeschlagen."_s},
        {"an error without message", [](const MethodResult& r) { r.error(u"ocr_failed"_s); }, false,
         u"Texterkennung fehlgeschlagen."_s},
        {"not implemented", [](const MethodResult& r) { r.notImplemented(); }, false, {}},
        {"no handler for the channel", {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerSide runner;
        // Without a handler nobody answers on the channel, which the client must treat like a
        // method that is not implemented.
        if (!c.noChannel)
            runner.answer(runner.ocr, c.answer);
        TextRecognitionService service(&runner.messenger);
        auto outcome = settle(service.recognize("image"));
        if (c.exception.isEmpty()) {
            ASSERT_FALSE(outcome.error) << errorText(outcome).toStdString();
            EXPECT_EQ(*outcome.value, std::nullopt);
            continue;
        }
        // take hands the stored error back as an exception. Only the client's own type is caught,
        // so any other exception leaves the test body and fails the test, and a normal return is
        // reported by ADD_FAILURE.
        try {
            outcome.take();
            ADD_FAILURE() << "no exception";
        } catch (const TextRecognitionException& e) {
            EXPECT_EQ(e.message(), c.exception);
        }
    }

    // Without the runner's messenger at all: as without the channel.
    TextRecognitionService detached(nullptr);
    const auto none = settle(detached.recognize("image"));
    ASSERT_FALSE(none.error);
    EXPECT_EQ(*none.value, std::nullopt);

    // A malformed answer is another error: it propagates.
    RunnerSide runner;
    // A list where the answer itself should be a map. This is stricter than a wrong "lines" entry
    // inside a map, which only gives an empty result.
    runner.answer(runner.ocr, RunnerSide::success(EncodableList{}));
    TextRecognitionService service(&runner.messenger);
    EXPECT_TRUE(settle(service.recognize("image")).error);
}

TEST(OcrLine, DebugTextUsesTheDefaultNumberForms)
{
    // Whole numbers keep one decimal (1.0, 3.0), small ones use the short exponent form 1e-7, and
    // 0.1 + 0.2 shows every digit needed to read the same double back. An absent confidence prints
    // as null.
    EXPECT_EQ((OcrLine{u"Gärtnerstraße 5"_s, 0.5, 0.25, 1.0, 0.02, std::nullopt}).toString(),
              u"OcrLine(\"Gärtnerstraße 5\", left: 0.5, top: 0.25, width: 1.0, height: 0.02, confidence: null)"_s);
    EXPECT_EQ((OcrLine{u"KG"_s, 0, 1e-7, 0.1 + 0.2, 3, 0.875}).toString(),
              u"OcrLine(\"KG\", left: 0.0, top: 1e-7, width: 0.30000000000000004, height: 3.0, confidence: 0.875)"_s);
}

TEST(ScannerService, ListsDevicesWithTheirIdAsNameWhenBlank)
{
    RunnerSide runner;
    // Four entries for four rules: a blank name is replaced by the id, a name is trimmed, a
    // numeric id 7 becomes the text "7" and serves as name too, and an entry without id is kept
    // with an empty one.
    runner.answer(runner.scanner,
                  RunnerSide::success(EncodableList{EncodableMap{{u"id", u"X1"}, {u"name", u" "}},
                                                    EncodableMap{{u"id", u"test:0"}, {u"name", u" Flachbett  "}},
                                                    EncodableMap{{u"id", 7}}, EncodableMap{{u"name", u"Ohne Id"}}}));
    ScannerService service(&runner.messenger);
    const auto outcome = settle(service.listDevices());
    ASSERT_FALSE(outcome.error) << errorText(outcome).toStdString();
    EXPECT_EQ(*outcome.value, (QList<ScannerDevice>{{u"X1"_s, u"X1"_s},
                                                     {u"test:0"_s, u"Flachbett"_s},
                                                     {u"7"_s, u"7"_s},
                                                     {QString(), u"Ohne Id"_s}}));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0], (MethodCall{u"listDevices"_s, {}}));
}

// The same answer is given to both methods because they differ on purpose: listDevices swallows an
// error, logs it and returns no devices, while scan throws.
TEST(ScannerService, ListErrorsGiveAnEmptyListAndErrorsOfAScanItsException)
{
    const struct {
        const char* name;
        std::function<void(const MethodResult&)> answer; // empty: no channel
        QString listLog;                                  // the failure line, if any
        QString scanException;                            // empty: none expected
    } cases[] = {
        {"an error answer", [](const MethodResult& r) { r.error(u"scan_failed"_s, u"Papierstau im Dokumenteneinzug."_s); },
         u"❌ ScannerService.listDevices failed: PlatformException(scan_failed, Papierstau im Dokumenteneinzug., null, null)"_s,
         u"Papierstau im Dokumenteneinzug."_s},
        {"an error without message", [](const MethodResult& r) { r.error(u"scan_failed"_s); },
         u"❌ ScannerService.listDevices failed: PlatformException(scan_failed, null, null, null)"_s,
         u"Scan fehlgeschlagen."_s},
        {"not implemented", [](const MethodResult& r) { r.notImplemented(); }, {}, {}},
        {"no channel", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerSide runner;
        // An empty function stands for a channel nobody handles.
        if (c.answer)
            runner.answer(runner.scanner, c.answer);
        ScannerService service(&runner.messenger);
        // Created just before the call, so that it catches the line listDevices writes.
        DevLogCapture log;
        const auto list = settle(service.listDevices());
        ASSERT_FALSE(list.error) << errorText(list).toStdString();
        EXPECT_TRUE(list.value->isEmpty());
        // Only the failure lines are compared, others may appear. An error must give exactly one,
        // and an unavailable scanner none, since that is a normal state.
        EXPECT_EQ(log.lines().filter(u"listDevices failed"_s), c.listLog.isEmpty() ? QStringList() : QStringList{c.listLog});

        // Goes through the same service and handler, so the failed listing before it must not
        // influence the scan.
        auto scan = settle(service.scan(u"test:0"_s));
        if (c.scanException.isEmpty()) {
            ASSERT_FALSE(scan.error) << errorText(scan).toStdString();
            EXPECT_EQ(*scan.value, std::nullopt);
            continue;
        }
        try {
            scan.take();
            ADD_FAILURE() << "no exception";
        } catch (const ScannerException& e) {
            EXPECT_EQ(e.message(), c.scanException);
        }
    }
}

TEST(ScannerService, ScanSendsTheDeviceIdAndReturnsTheBytesOrNone)
{
    const struct {
        const char* name;
        EncodableValue answer;
        // Empty when the user closed the window without scanning, which is a result and not an
        // error.
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"the JPEG bytes", QByteArray("\xFF\xD8\xFF\xE0", 4), QByteArray("\xFF\xD8\xFF\xE0", 4)},
        {"null: the window was closed", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerSide runner;
        runner.answer(runner.scanner, RunnerSide::success(c.answer));
        ScannerService service(&runner.messenger);
        const auto outcome = settle(service.scan(u"test:1"_s));
        ASSERT_FALSE(outcome.error) << errorText(outcome).toStdString();
        EXPECT_EQ(*outcome.value, c.bytes);
        ASSERT_EQ(runner.calls.size(), 1u);
        // The id goes out under "deviceId" exactly as the caller gave it.
        EXPECT_EQ(runner.calls[0], (MethodCall{u"scan"_s, EncodableMap{{u"deviceId", u"test:1"}}}));
    }

    // Without the runner's messenger: no scanners, no scan.
    ScannerService detached(nullptr);
    // A null messenger is allowed, and both methods then end normally without sending anything.
    EXPECT_TRUE(settle(detached.listDevices()).value->isEmpty());
    EXPECT_EQ(*settle(detached.scan(u"test:0"_s)).value, std::nullopt);
}
