/*
 * Runs the application's device services against the real plug-ins, with an in-process messenger
 * between them. Each test builds the plug-ins, hands the same messenger to a service and lets the
 * event loop turn until the service's task has ended. The recognition test compares what was read
 * with the page it rendered; the scan test also plays the person at the scan window, one action
 * per turn of the loop. Both skip when the machine lacks the language data, font or virtual
 * scanners they need.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QTest>

#include "app/data/services/devices/scanner_service.h"
#include "app/data/services/devices/text_recognition_service.h"
#include "platform/async/outcome.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/plugin_registry.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/time/fake_scheduler.h"
#include "runner/scanner/scanner_plugin.h"
#include "runner/text_recognition/tesseract_recognizer.h"
#include "runner/text_recognition/text_recognition_plugin.h"
#include "tests/runner/scanner_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/ocr_page.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::openScanWindow;
using lumrik::test::runUntil;
using lumrik::test::setControl;

namespace {

// Both device plug-ins registered on one in-process messenger, the way the runner registers them.
struct Devices {
    // Members are built in this order and destroyed in reverse: the clock must exist before the
    // scheduler that is given it, and the messenger before the registry. The constructor body then
    // registers the plug-ins on finished members.
    FakeClock clock{0};
    FakeScheduler scheduler{clock};
    DevLogCapture log;
    BinaryMessenger messenger;
    PluginRegistry registry{messenger};

    Devices()
    {
        ScannerPlugin::registerWithRegistrar(registry.registrarForPlugin(u"ScannerPlugin"_s), scheduler);
        TextRecognitionPlugin::registerWithRegistrar(registry.registrarForPlugin(u"TextRecognitionPlugin"_s));
    }
};

// Starts `task` and runs the event loop (with `drive` called on every turn) until it has ended.
template<class T>
Outcome<T> runWhile(QCoro::Task<T> task, const std::function<void()>& drive = {})
{
    // outcomeOf() turns a failure of the task into a value with an error, so callers check
    // outcome.error and need no try block.
    auto ended = outcomeOf(std::move(task));
    runUntil(
        [&] {
            if (drive)
                drive();
            return ended.isReady();
        },
        std::chrono::seconds(60));
    // This only records a timeout. waitFor() below still waits for the task, so one that never
    // ends is reported here first and then holds the test.
    EXPECT_TRUE(ended.isReady());
    return QCoro::waitFor(std::move(ended));
}

} // namespace

TEST(DeviceClientsEndToEnd, RecognisesTheRenderedPageThroughTheRealPlugin)
{
    if (TesseractRecognizer().installedLanguages().isEmpty() || lumrik::test::robotoFamily().isEmpty())
        GTEST_SKIP() << "Tesseract language data (tesseract-ocr-deu, -eng) or the Roboto font (fonts-roboto) missing";
    Devices devices;
    TextRecognitionService service(&devices.messenger);
    const lumrik::test::OcrPage page = lumrik::test::a5Page();
    auto outcome = runWhile(service.recognize(lumrik::test::encoded(page.image, "PNG")));
    ASSERT_FALSE(outcome.error) << describeError(outcome.error).toStdString();
    ASSERT_TRUE(outcome.value->has_value());
    const QList<OcrLine>& lines = (*outcome.value)->lines;
    ASSERT_EQ(lines.size(), page.texts.size());
    // Lines must come back in the order the page lists its texts, since both lists are walked with
    // one index. The text has to match exactly, while the position may be off by 0.02.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toString().toStdString());
        EXPECT_EQ(lines[i].text, page.texts[i].text);
        EXPECT_NEAR(lines[i].left, page.texts[i].box.left(), 0.02);
        EXPECT_NEAR(lines[i].top, page.texts[i].box.top(), 0.02);
        ASSERT_TRUE(lines[i].confidence.has_value());
        EXPECT_GT(*lines[i].confidence, 0.5);
    }
}

TEST(DeviceClientsEndToEnd, ListsAndScansTheVirtualScannerThroughTheRealPlugin)
{
    Devices devices;
    // The log is the sign that discovery has finished. A list call made earlier is answered by a
    // timer of the scheduler, and nothing here advances the fake one.
    if (!runUntil([&] { return devices.log.lines().filter(u"device added: "_s).size() >= 2; }))
        GTEST_SKIP() << "the scanner library's virtual test scanners were not found (libsane1)";
    ScannerService service(&devices.messenger);
    const auto list = runWhile(service.listDevices());
    ASSERT_FALSE(list.error);
    ASSERT_EQ(list.value->size(), 2);
    EXPECT_EQ(list.value->at(0), (ScannerDevice{u"test:0"_s, u"Noname frontend-tester virtual device"_s}));

    // A person sets colour at 100 dpi and the colour pattern in the window, then presses "Scannen".
    int step = 0;
    const auto outcome = runWhile(service.scan(u"test:0"_s), [&] {
        ScanWindow* window = openScanWindow();
        if (!window)
            return;
        const std::pair<QString, QVariant> settings[] = {
            {u"mode"_s, u"Color"_s}, {u"resolution"_s, 100}, {u"test-picture"_s, u"Color pattern"_s}};
        // The bound is tested before settings[step] is read. A control that is not there yet
        // leaves step unchanged, so the same setting is tried again on the next turn.
        if (step < 3 && window->findChild<QWidget*>(settings[step].first)) {
            setControl(window, settings[step].first, settings[step].second);
            ++step;
        } else if (step == 3) {
            // Raising step to 4 afterwards makes both branches false, so the button is pressed
            // once however many turns the scan takes.
            QTest::mouseClick(window->findChild<QPushButton*>(u"scanButton"_s), Qt::LeftButton);
            ++step;
        }
    });
    ASSERT_FALSE(outcome.error) << describeError(outcome.error).toStdString();
    ASSERT_TRUE(outcome.value->has_value());
    // FF D8 are the two bytes every JPEG starts with.
    EXPECT_TRUE((*outcome.value)->startsWith("\xFF\xD8"));
    // The virtual scanner's default area is 80 x 100 mm: at 100 dpi 80 / 25.4 * 100 = 314.9 and
    // 100 / 25.4 * 100 = 393.7, both cut to whole pixels.
    EXPECT_EQ(QImage::fromData(**outcome.value, "JPEG").size(), QSize(314, 393));
}
