/*
 * Checks text recognition from the sorting of lines and the matching of language tags up to whole
 * calls over a method channel. In the channel tests a call starts as a coroutine that writes its
 * outcome into an Answer owned by the test, while the test runs the event loop until that Answer
 * is done. Successful answers are compared as a whole or unpacked into plain lines and held
 * against the page that was drawn. What needs the engine's language data is skipped when none is
 * installed, while the argument checks and the order of answers are tested regardless.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/platform_exception.h"
#include "runner/text_recognition/reading_order.h"
#include "runner/text_recognition/recognition_languages.h"
#include "runner/text_recognition/tesseract_recognizer.h"
#include "runner/text_recognition/text_recognition_plugin.h"
#include "tests/support/encodable_printers.h"
#include "tests/support/event_loop.h"
#include "tests/support/ocr_page.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::a5Page;
using lumrik::test::drainEvents;
using lumrik::test::encoded;
using lumrik::test::runUntil;

namespace {

// The answer to one call as the application side sees it.
struct Answer {
    // Set only once value or error has been stored, so waiting on this flag alone is enough.
    bool done = false;
    bool onMainThread = false;
    std::optional<EncodableValue> value;
    QString error; // "code / message", or "not implemented"
};

// Turns a call's result or exception into fields the test can compare. The callers drop the
// returned task and watch the Answer instead, so out and order must stay alive until the call has
// ended. An exception of another type leaves done false.
QCoro::Task<void> capture(QCoro::Task<EncodableValue> call, Answer* out, std::vector<Answer*>* order)
{
    try {
        out->value = co_await call;
    } catch (const PlatformException& e) {
        // An exception without a message gives "-" in its place, so a missing message can be told
        // from an empty one.
        out->error = e.code() + u" / "_s + e.errorMessage().value_or(u"-"_s);
    } catch (const MissingPluginException&) {
        out->error = u"not implemented"_s;
    }
    out->done = true;
    out->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // Answers are listed in the order they finish, not the order they were started; null is passed
    // where that order doesn't matter.
    if (order)
        order->push_back(out);
}

// Joined the way capture joins code and message, so a single comparison checks both.
const QString kInvalidImage = u"invalid_image / Das Bild konnte nicht gelesen werden."_s;

// Names no languages, so these calls depend on the default that applies when the key is missing.
EncodableValue recognizeArguments(const QByteArray& image)
{
    return EncodableMap{{u"image", image}};
}

bool hasLanguageData()
{
    TesseractRecognizer recognizer;
    return !recognizer.installedLanguages().isEmpty();
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would carry on.
#define SKIP_WITHOUT_ENGINE()                                                                                       \
    do {                                                                                                            \
        if (!hasLanguageData())                                                                                     \
            GTEST_SKIP() << "no Tesseract language data installed (Debian packages tesseract-ocr-deu, -eng)";      \
        if (lumrik::test::robotoFamily().isEmpty())                                                                 \
            GTEST_SKIP() << "the bundled Roboto font is missing (Debian package fonts-roboto)";                     \
    } while (false)

// The confidence is left out because linesOf already checks its range.
struct Line {
    QString text;
    double left, top, width, height;
};

// The lines of a {"lines": [...]} answer; fails the test on any other shape.
std::vector<Line> linesOf(const EncodableValue& answer)
{
    std::vector<Line> lines;
    const auto* map = answer.getIf<EncodableMap>();
    // A failed EXPECT doesn't stop the function, so the next lines still have to cope with a null
    // map.
    EXPECT_TRUE(map && map->size() == 1) << answer.describe().toStdString();
    const EncodableValue* list = map ? map->find(u"lines"_s) : nullptr;
    if (!list || !list->is<EncodableList>()) {
        // The function returns a value, which rules out the ASSERT macros; the failure is recorded
        // and the function returns by hand.
        ADD_FAILURE() << "no list under \"lines\"";
        return lines;
    }
    for (const EncodableValue& entry : *list->getIf<EncodableList>()) {
        const auto* line = entry.getIf<EncodableMap>();
        if (!line || line->size() != 6) {
            ADD_FAILURE() << "not a line of six keys: " << entry.describe().toStdString();
            // A malformed entry is dropped after being reported, so the result is then shorter
            // than the answer's list.
            continue;
        }
        const QStringList keys{u"text"_s, u"left"_s, u"top"_s, u"width"_s, u"height"_s, u"confidence"_s};
        // Compares by position, so the order of the keys in the map is checked as well as their
        // names.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(line->entries()[std::size_t(i)].first, EncodableValue(keys[i]));
        // Skips "text", the one key that isn't a number.
        for (const QString& key : keys.mid(1))
            EXPECT_TRUE(line->find(key)->is<double>()) << key.toStdString() << " is not a double";
        const double confidence = *line->find(u"confidence"_s)->getIf<double>();
        EXPECT_GE(confidence, 0.0);
        EXPECT_LE(confidence, 1.0);
        lines.push_back({*line->find(u"text"_s)->getIf<QString>(), *line->find(u"left"_s)->getIf<double>(),
                         *line->find(u"top"_s)->getIf<double>(), *line->find(u"width"_s)->getIf<double>(),
                         *line->find(u"height"_s)->getIf<double>()});
    }
    return lines;
}

} // namespace

TEST(TextRecognitionReadingOrder, GroupsRowsByTheirFirstLineAndSortsThemByLeft)
{
    // Holds just the values that decide the order; width and confidence get the same fixed values
    // for each line below.
    struct Input {
        const char* text;
        double left, top, height;
    };
    // In the third case half the height is 0.010. Seen from "a" at 0.100, "b" at 0.108 is 0.008
    // away and joins its row, while "c" at 0.116 is 0.016 away and starts a new one, although it
    // is only 0.008 from "b". Sorting the first row by left then puts "b" at 0.5 before "a" at
    // 0.9.
    const struct {
        const char* name;
        std::vector<Input> lines;
        QStringList order;
    } cases[] = {
        {"0.004 apart, below half the smaller height 0.010: one row, left first",
         {{"right", 0.5, 0.100, 0.020}, {"left", 0.1, 0.104, 0.010}}, {u"left"_s, u"right"_s}},
        {"0.006 apart is not below 0.005: two rows",
         {{"right", 0.5, 0.100, 0.020}, {"left", 0.1, 0.106, 0.010}}, {u"right"_s, u"left"_s}},
        {"the row's first line stays the reference",
         {{"c", 0.1, 0.116, 0.020}, {"b", 0.5, 0.108, 0.020}, {"a", 0.9, 0.100, 0.020}},
         {u"b"_s, u"a"_s, u"c"_s}},
        {"left 0.6 before left 0.1 on one row", {{"six", 0.6, 0.100, 0.020}, {"one", 0.1, 0.101, 0.020}},
         {u"one"_s, u"six"_s}},
        {"equal tops and lefts keep their order", {{"first", 0.2, 0.3, 0.02}, {"second", 0.2, 0.3, 0.02}},
         {u"first"_s, u"second"_s}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<RecognizedLine> lines;
        for (const Input& in : c.lines)
            lines.append({QString::fromUtf8(in.text), in.left, in.top, 0.1, in.height, 0.9});
        QStringList texts;
        for (const RecognizedLine& line : inReadingOrder(lines))
            texts.append(line.text);
        EXPECT_EQ(texts, c.order);
    }
}

TEST(TextRecognitionLanguages, ResolvesRequestedTagsAgainstTheInstalledData)
{
    const QStringList installed{u"deu"_s, u"eng"_s, u"osd"_s};
    // "osd" is installed but yields no tag. The cases below build on exactly these two tags, hence
    // the ASSERT.
    ASSERT_EQ(recognition_languages::supportedTags(installed), (QStringList{u"de-DE"_s, u"en-US"_s}));
    // An unknown tag is cut only if another one matches: "de-DE" with "xx-YY" leaves "de-DE", but
    // "de-AT" alone stays as it is and still leads to the engine language "deu". One entry that
    // isn't a string discards the whole list, so "en-US" with 3 becomes "de-DE", not "en-US".
    const struct {
        const char* name;
        EncodableValue arguments;
        QStringList resolved;
        QString engine;
    } cases[] = {
        {"another letter case is passed on as written", EncodableMap{{u"languages", EncodableList{u"DE-de"}}},
         {u"DE-de"_s}, u"deu"_s},
        {"de alone matches nothing: unchanged", EncodableMap{{u"languages", EncodableList{u"de"}}}, {u"de"_s}, u"deu"_s},
        {"de-AT matches nothing: unchanged", EncodableMap{{u"languages", EncodableList{u"de-AT"}}}, {u"de-AT"_s},
         u"deu"_s},
        {"an unsupported tag is cut", EncodableMap{{u"languages", EncodableList{u"de-DE", u"xx-YY"}}}, {u"de-DE"_s},
         u"deu"_s},
        {"both installed languages in the caller's order",
         EncodableMap{{u"languages", EncodableList{u"en-US", u"de-DE"}}}, {u"en-US"_s, u"de-DE"_s}, u"eng+deu"_s},
        {"an empty request stays empty", EncodableMap{{u"languages", EncodableList{}}}, {}, u"deu"_s},
        {"missing means de-DE", EncodableMap{}, {u"de-DE"_s}, u"deu"_s},
        {"not a list of strings means de-DE", EncodableMap{{u"languages", EncodableList{u"en-US", 3}}}, {u"de-DE"_s},
         u"deu"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList resolved = recognition_languages::resolve(recognition_languages::requested(c.arguments),
                                                                    recognition_languages::supportedTags(installed));
        EXPECT_EQ(resolved, c.resolved);
        // The engine names follow the order of the resolved tags, joined by "+"; an empty list
        // still gives "deu".
        EXPECT_EQ(recognition_languages::engineLanguages(resolved, installed), c.engine);
    }
    // Nothing supported at all: the request goes on unchanged.
    EXPECT_EQ(recognition_languages::resolve({u"de"_s}, {}), QStringList{u"de"_s});
}

TEST(TextRecognitionPlugin, AnswersArgumentErrorsAtOnceAndEverythingElseInArrivalOrder)
{
    BinaryMessenger messenger;
    TextRecognitionPlugin plugin(messenger);
    const MethodChannel app(messenger, TextRecognitionPlugin::kChannel);
    const QByteArray blank = encoded(a5Page(false).image, "PNG");

    std::vector<Answer*> order;
    Answer queuedBlank, queuedText, queuedBlankAgain;
    // The three calls are started without waiting in between, so they are pending together when
    // the faulty ones follow.
    capture(app.invokeMethod(u"recognize"_s, recognizeArguments(blank)), &queuedBlank, &order);
    capture(app.invokeMethod(u"recognize"_s, recognizeArguments("Heilmittelverordnung, kein Bild")), &queuedText, &order);
    capture(app.invokeMethod(u"recognize"_s, recognizeArguments(blank)), &queuedBlankAgain, &order);

    // The last case sends a readable image, so its error can only come from the method name.
    const struct {
        const char* name;
        QString method;
        EncodableValue arguments;
        QString error;
    } immediate[] = {
        {"no arguments", u"recognize"_s, {}, kInvalidImage},
        {"image missing", u"recognize"_s, EncodableMap{{u"languages", EncodableList{u"de-DE"}}}, kInvalidImage},
        {"image null", u"recognize"_s, EncodableMap{{u"image", nullptr}}, kInvalidImage},
        {"a list of numbers", u"recognize"_s, EncodableMap{{u"image", EncodableList{0xFF, 0xD8, 0xFF}}}, kInvalidImage},
        {"empty typed bytes", u"recognize"_s, recognizeArguments(QByteArray()), kInvalidImage},
        {"another method", u"detect"_s, recognizeArguments(blank), u"not implemented"_s},
    };
    // Sized before the calls start because each one keeps a pointer to its element, which growing
    // the vector could invalidate.
    std::vector<Answer> answers(std::size(immediate));
    for (std::size_t i = 0; i < answers.size(); ++i)
        capture(app.invokeMethod(immediate[i].method, immediate[i].arguments), &answers[i], nullptr);
    // Handles pending events without waiting for the three queued calls, so an argument error that
    // had to wait its turn behind them could show up as unanswered.
    drainEvents();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(immediate[i].name);
        ASSERT_TRUE(answers[i].done) << "not answered at once";
        EXPECT_EQ(answers[i].error, immediate[i].error);
    }

    ASSERT_TRUE(runUntil([&] { return order.size() == 3; }, std::chrono::seconds(60)));
    // Compares addresses, which tells the two blank pages apart even though their answers have the
    // same content.
    EXPECT_EQ(order, (std::vector<Answer*>{&queuedBlank, &queuedText, &queuedBlankAgain}));
    // Comes after the checks above so that argument errors and the order of answers are tested
    // even without language data.
    if (queuedBlank.error == u"not implemented"_s)
        GTEST_SKIP() << "no Tesseract language data installed (Debian packages tesseract-ocr-deu, -eng)";
    for (const Answer* answer : order)
        EXPECT_TRUE(answer->onMainThread);
    EXPECT_EQ(queuedText.error, kInvalidImage) << "plain text is no image, found after the queue";
    for (const Answer* blankAnswer : {&queuedBlank, &queuedBlankAgain}) {
        ASSERT_TRUE(blankAnswer->value.has_value()) << blankAnswer->error.toStdString();
        // A page without text is a success with an empty list, not an error.
        EXPECT_EQ(*blankAnswer->value, EncodableValue(EncodableMap{{u"lines", EncodableList{}}}));
    }
}

TEST(TextRecognitionPlugin, RecognisesARenderedPageInReadingOrderWithItsBoxes)
{
    SKIP_WITHOUT_ENGINE();
    BinaryMessenger messenger;
    TextRecognitionPlugin plugin(messenger);
    const MethodChannel app(messenger, TextRecognitionPlugin::kChannel);
    const lumrik::test::OcrPage page = a5Page();

    // Both images are held against the same drawn boxes, so the boxes of the turned JPEG must
    // refer to the upright page.
    const struct {
        const char* name;
        QByteArray image;
    } cases[] = {
        {"PNG, upright", encoded(page.image, "PNG")},
        {"JPEG stored turned, EXIF orientation 6", lumrik::test::turnedJpeg(page.image)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer;
        capture(app.invokeMethod(u"recognize"_s, EncodableMap{{u"image", c.image},
                                                             {u"languages", EncodableList{u"de-DE", u"en-US"}}}),
                &answer, nullptr);
        ASSERT_TRUE(runUntil([&] { return answer.done; }, std::chrono::seconds(60)));
        ASSERT_TRUE(answer.value.has_value()) << answer.error.toStdString();
        const std::vector<Line> lines = linesOf(*answer.value);
        // Must stop the case on a mismatch, since the loop uses one index for both lists.
        ASSERT_EQ(lines.size(), std::size_t(page.texts.size())) << answer.value->describe().toStdString();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The page's texts are listed in the expected reading order, so comparing by index
            // checks the order too.
            const lumrik::test::DrawnText& drawn = page.texts[qsizetype(i)];
            SCOPED_TRACE(drawn.text.toStdString());
            EXPECT_EQ(lines[i].text, drawn.text);
            EXPECT_NEAR(lines[i].left, drawn.box.left(), 0.02);
            EXPECT_NEAR(lines[i].top, drawn.box.top(), 0.02);
            EXPECT_NEAR(lines[i].width, drawn.box.width(), 0.02);
            EXPECT_NEAR(lines[i].height, drawn.box.height(), 0.02);
        }
    }
}

TEST(TextRecognitionPlugin, WithoutAnyLanguageDataRecognitionIsNotImplemented)
{
    // Declared before the plugin so that the directory is removed only after the plugin is gone.
    QTemporaryDir empty;
    BinaryMessenger messenger;
    TextRecognitionPlugin plugin(messenger, empty.path());
    const MethodChannel app(messenger, TextRecognitionPlugin::kChannel);
    Answer answer;
    // The image is valid, which leaves the missing language data as the reason for the answer.
    capture(app.invokeMethod(u"recognize"_s, recognizeArguments(encoded(a5Page(false).image, "PNG"))), &answer, nullptr);
    ASSERT_TRUE(runUntil([&] { return answer.done; }));
    EXPECT_EQ(answer.error, u"not implemented"_s);
}
