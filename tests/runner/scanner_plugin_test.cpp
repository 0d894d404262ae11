/*
 * Drives the scanner plug-in through its method channel against the scanner library's virtual
 * devices, and checks the joining of raw frames on its own. A test calls the channel, operates the
 * scan window as a person would, and reads the result from an Answer that fills in while the event
 * loop runs. The plug-in's log lines serve as a second witness, for instance that a call was
 * answered just once. Discovery and scans take real time, while the plug-in's timers follow a fake
 * scheduler. Tests that need the virtual scanners wait for discovery first and skip if it finds
 * none.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/app_entry.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/platform_exception.h"
#include "platform/log/dev_log.h"
#include "platform/time/fake_scheduler.h"
#include "runner/main_window.h"
#include "runner/scanner/frame_assembler.h"
#include "runner/scanner/scan_window.h"
#include "runner/scanner/scanner_plugin.h"
#include "tests/runner/scanner_test_support.h"
#include "tests/support/encodable_printers.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"
#include "tests/support/ui_audit.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;
using lumrik::test::openScanWindow;
using lumrik::test::runUntil;
using lumrik::test::setControl;

namespace {

const QString kNoSaneTest =
    u"the scanner library's virtual test scanners were not found (Debian package libsane1, "
    "SANE_CONFIG_DIR=tests/fixtures/sane)"_s;
const QString kTestScannerName = u"Noname frontend-tester virtual device"_s;

// The result of one channel call. While done is false the call is still open; that differs from an
// answer of null, where done is true and value holds a null EncodableValue. A finished call has
// either a value or an error text.
struct Answer {
    bool done = false;
    std::optional<EncodableValue> value;
    QString error; // "code / message", or "not implemented"
};

// The task starts at once and continues after its handle is dropped, so callers may ignore the
// return value. It writes through the pointer when the answer comes, so the Answer must still
// exist then.
QCoro::Task<void> capture(QCoro::Task<EncodableValue> call, Answer* out)
{
    try {
        out->value = co_await call;
    } catch (const PlatformException& e) {
        out->error = e.code() + u" / "_s + e.errorMessage().value_or(u"-"_s);
    } catch (const MissingPluginException&) {
        out->error = u"not implemented"_s;
    }
    // Set last on every handled path, so whoever sees done can read value or error right away.
    out->done = true;
}

// Set once discovery found no virtual scanners: the later tests skip at once instead of waiting again.
bool testScannersMissing = false;

// Waits for discovery to announce both virtual scanners in `lines`.
bool bothTestScannersAdded(const std::function<QStringList()>& lines)
{
    if (testScannersMissing)
        return false;
    // runUntil() is false when its time is up. Remembering this costs the wait only once for the
    // whole test program.
    testScannersMissing = !runUntil([&] { return lines().filter(u"device added: "_s).size() >= 2; });
    return !testScannersMissing;
}

// The plug-in on its own messenger with a fake scheduler, its log captured.
struct ScannerWorld {
    // The order matters: the scheduler is given the clock, and the plug-in and the channel are
    // given the messenger, so each must be declared after what it uses. Destruction runs the other
    // way round, with the plug-in going before its messenger.
    FakeClock clock{0};
    FakeScheduler scheduler{clock};
    DevLogCapture log;
    BinaryMessenger messenger;
    std::unique_ptr<ScannerPlugin> plugin = std::make_unique<ScannerPlugin>(messenger, scheduler);
    MethodChannel app{messenger, ScannerPlugin::kChannel};

    // A window a failed test left open goes; its answer is dropped with the messenger.
    ~ScannerWorld()
    {
        if (ScanWindow* window = openScanWindow())
            window->close();
    }

    // Keeps only the plug-in's own lines; the capture can also hold lines from other parts, such
    // as the messenger.
    QStringList pluginLines() const { return log.lines().filter(u"📠 ScannerPlugin: "_s); }

    // Discovery has run: both virtual scanners are known.
    bool discovered()
    {
        return bothTestScannersAdded([this] { return pluginLines(); });
    }

    void call(const QString& method, const EncodableValue& arguments, Answer* answer)
    {
        // Returns without waiting for the answer. The caller has to run the event loop, with
        // drainEvents() or runUntil(), before reading it.
        capture(app.invokeMethod(method, arguments), answer);
    }

    // Opens the scan window of `deviceId` and waits for its controls.
    ScanWindow* openWindow(Answer* answer, const QString& deviceId = u"test:0"_s)
    {
        call(u"scan"_s, EncodableMap{{u"deviceId", deviceId}}, answer);
        ScanWindow* window = nullptr;
        // The window can open before the scanner's settings are known; the "mode" control shows
        // that they have arrived. After a timeout the last window seen is returned, or null if
        // none opened.
        runUntil([&] {
            window = openScanWindow();
            return window && window->findChild<QWidget*>(u"mode"_s);
        });
        return window;
    }

    // Sets the settings one after another, each once the window shows its control.
    bool apply(ScanWindow* window, const std::vector<std::pair<QString, QVariant>>& settings)
    {
        for (const auto& [name, value] : settings) {
            // The control is set only once it exists, because one setting can bring up another:
            // "three-pass" appears after "mode" was set to "Color". The order of the list
            // therefore matters.
            if (!runUntil([&] { return window->findChild<QWidget*>(name) != nullptr; }) || !setControl(window, name, value)) {
                ADD_FAILURE() << "no control for " << name.toStdString();
                return false;
            }
        }
        return true;
    }

    void pressScan(ScanWindow* window)
    {
        // The click is delivered before this returns, so a test can check at once that the scan
        // has started.
        QTest::mouseClick(window->findChild<QPushButton*>(u"scanButton"_s), Qt::LeftButton);
    }
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself. The do/while makes it one statement that takes a semicolon.
#define SKIP_WITHOUT_TEST_SCANNERS(world)                                                                          \
    do {                                                                                                           \
        if (!(world).discovered())                                                                                 \
            GTEST_SKIP() << kNoSaneTest.toStdString();                                                              \
    } while (false)

// Both virtual scanners have the same name, so only the id tells them apart; the order is part of
// the expectation.
EncodableValue testScannerList()
{
    return EncodableList{EncodableMap{{u"id", u"test:0"}, {u"name", kTestScannerName}},
                         EncodableMap{{u"id", u"test:1"}, {u"name", kTestScannerName}}};
}

QImage decodedJpeg(const Answer& answer)
{
    // getIf() gives null when the value has another type, so an error, an open call and an answer
    // of the wrong type all end in the failure below.
    const auto* bytes = answer.value ? answer.value->getIf<QByteArray>() : nullptr;
    if (!bytes) {
        ADD_FAILURE() << "no typed bytes: " << (answer.value ? answer.value->describe() : answer.error).toStdString();
        return {};
    }
    EXPECT_TRUE(bytes->startsWith("\xFF\xD8")) << "not a JPEG";
    // An undecodable JPEG gives a null image here, which the callers' size checks then catch.
    return QImage::fromData(*bytes, "JPEG");
}

// Mean absolute difference of two images' pixels per channel (JPEG makes exact comparison impossible).
double meanDifference(const QImage& a, const QImage& b)
{
    // Both are brought to three bytes per pixel, so a gray picture can be compared with a colour
    // one. The rows are read one by one because Qt may pad them at the end.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    // 255 is the largest possible mean difference, so images of different sizes fail any sensible
    // limit.
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < 3 * x.width(); ++i)
            sum += std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

TEST(ScannerFrames, AssemblesGrayColourAndThreePassFramesOfEveryDepth)
{
    using Kind = FrameFormat::Kind;
    // Two pixels per line, two lines.
    const struct {
        const char* name;
        // The numbers of a format are bits per sample, pixels per line, bytes per line and lines.
        // {rgb, 8, 2, 7, 2} has 2 * 3 = 6 bytes of pixels and one byte of padding per line, 14
        // bytes in all.
        std::vector<std::pair<FrameFormat, QByteArray>> frames;
        QImage::Format format;
        // In the 1-bit case 0x80 has its highest bit set, so the first pixel is black and the
        // second white; 0x40 is the reverse. In the three-pass case each frame fills one channel:
        // the first bytes 3 (blue), 1 (red) and 2 (green) become qRgb(1, 2, 3).
        std::vector<QRgb> pixels; // row by row
    } cases[] = {
        {"8-bit gray", {{{Kind::gray, 8, 2, 2, 2}, QByteArray("\x00\xFF\x80\x40", 4)}}, QImage::Format_Grayscale8,
         {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(64, 64, 64)}},
        {"1-bit gray: a set bit is black", {{{Kind::gray, 1, 2, 1, 2}, QByteArray("\x80\x40", 2)}},
         QImage::Format_Grayscale8, {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)}},
        {"16-bit gray keeps the upper byte",
         {{{Kind::gray, 16, 2, 4, 2}, [] {
               QByteArray data;
               // The samples are appended in the machine's own byte order. 0x12FF must become
               // 0x12: the lower byte is dropped and not rounded up to 0x13.
               for (quint16 v : {quint16(0x12FF), quint16(0xFF00), quint16(0x0000), quint16(0x8000)})
                   data.append(reinterpret_cast<const char*>(&v), 2);
               return data;
           }()}},
         QImage::Format_Grayscale8, {qRgb(0x12, 0x12, 0x12), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128)}},
        {"8-bit RGB with padding at the line ends",
         {{{Kind::rgb, 8, 2, 7, 2}, QByteArray("\xFF\x00\x00\x00\xFF\x00\x99\x00\x00\xFF\x10\x20\x30\x99", 14)}},
         QImage::Format_RGB888, {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0x10, 0x20, 0x30)}},
        {"three passes in the order blue, red, green",
         {{{Kind::blue, 8, 2, 2, 2}, QByteArray("\x03\x00\x00\x09", 4)},
          {{Kind::red, 8, 2, 2, 2}, QByteArray("\x01\x00\x00\x07", 4)},
          {{Kind::green, 8, 2, 2, 2}, QByteArray("\x02\x00\x00\x08", 4)}},
         QImage::Format_RGB888, {qRgb(1, 2, 3), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(7, 8, 9)}},
        {"unknown height: as many complete lines as arrived",
         {{{Kind::gray, 8, 2, 2, -1}, QByteArray("\x01\x02\x03\x04\x05", 5)}}, QImage::Format_Grayscale8,
         {qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(3, 3, 3), qRgb(4, 4, 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameAssembler assembler;
        // Three-pass frames are added to the same assembler, and the image is asked for only after
        // the last one.
        for (const auto& [format, data] : c.frames)
            ASSERT_TRUE(assembler.addFrame(format, data));
        const QImage image = assembler.image();
        // This holds for the unknown height (-1) too: five bytes at two per line make two complete
        // lines, and the fifth byte is left out.
        ASSERT_EQ(image.size(), QSize(2, 2));
        EXPECT_EQ(image.format(), c.format);
        // The index runs row by row: i = 2 is column 0 of row 1, i = 3 is column 1 of row 1.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(image.pixel(i % 2, i / 2), c.pixels[std::size_t(i)]) << "pixel " << i;
    }

    FrameAssembler nothing;
    // A frame of unknown height without data is accepted, but it has no complete line, so the
    // image stays null.
    EXPECT_TRUE(nothing.addFrame({Kind::gray, 8, 2, 2, -1}, {}));
    EXPECT_TRUE(nothing.image().isNull());
    EXPECT_FALSE(nothing.addFrame({Kind::gray, 4, 2, 1, 1}, QByteArray("\x12", 1))) << "4-bit samples";
    // Two RGB pixels of 8 bits need 6 bytes, but the format announces 3 per line; such a frame is
    // refused before its data is used.
    EXPECT_FALSE(nothing.addFrame({Kind::rgb, 8, 2, 3, 1}, QByteArray(3, '\0'))) << "line shorter than its pixels";
}

TEST(ScannerPluginSane, ListsTheVirtualScannersByDeviceNameAndVendorAndModel)
{
    ScannerWorld world;
    SKIP_WITHOUT_TEST_SCANNERS(world);
    EXPECT_EQ(world.pluginLines().filter(u"device added: "_s),
              (QStringList{u"📠 ScannerPlugin: device added: "_s + kTestScannerName,
                           u"📠 ScannerPlugin: device added: "_s + kTestScannerName}));
    Answer list;
    world.call(u"listDevices"_s, {}, &list);
    // Only pending events run here and the scheduler is not advanced, so the answer cannot have
    // come from a timer.
    drainEvents();
    ASSERT_TRUE(list.done) << "a known list is answered at once";
    EXPECT_EQ(list.value, testScannerList());

    Answer other;
    world.call(u"eject"_s, {}, &other);
    drainEvents();
    EXPECT_EQ(other.error, u"not implemented"_s);
}

TEST(ScannerPluginSane, AnswersAListCallBeforeDiscoveryAfterOneAndAHalfSeconds)
{
    ScannerWorld world;
    Answer list;
    // Called before the wait for discovery, so the plug-in has no scanners to report yet and must
    // hold the answer back.
    world.call(u"listDevices"_s, {}, &list);
    SKIP_WITHOUT_TEST_SCANNERS(world);
    drainEvents();
    // Both scanners are known by now, yet the call stays open: finding devices does not answer it
    // early, only the scheduler's time does.
    EXPECT_FALSE(list.done);
    // 1499 ms leave the call open and one more makes 1500 ms, which pins the delay exactly.
    world.scheduler.advance(1499ms);
    EXPECT_FALSE(list.done);
    world.scheduler.advance(1ms);
    ASSERT_TRUE(list.done);
    // The scanners were found after the call was made and are in the answer, so the list is read
    // when the timer fires and not when the call arrives.
    EXPECT_EQ(list.value, testScannerList()) << "the list of that moment";
}

TEST(ScannerPluginSane, RefusesUnknownDevicesFirstAndASecondScanWhileTheWindowIsOpen)
{
    ScannerWorld world;
    SKIP_WITHOUT_TEST_SCANNERS(world);
    const QString notFound = u"device_not_found / Scanner nicht gefunden."_s;
    const struct {
        const char* name;
        EncodableValue arguments;
    } unknown[] = {
        {"no arguments", {}},
        {"a number as id", EncodableMap{{u"deviceId", 42}}},
        {"an id nobody has", EncodableMap{{u"deviceId", u"nope"}}},
    };
    // The unknown ids are tried without and with an open window. The same error both times shows
    // that the device is looked up before the plug-in checks whether it is busy.
    for (const bool windowOpen : {false, true}) {
        SCOPED_TRACE(windowOpen ? "while a window is open" : "no window");
        Answer first;
        if (windowOpen) {
            ASSERT_NE(world.openWindow(&first), nullptr);
        }
        for (const auto& c : unknown) {
            SCOPED_TRACE(c.name);
            Answer answer;
            world.call(u"scan"_s, c.arguments, &answer);
            drainEvents();
            EXPECT_EQ(answer.error, notFound);
        }
        if (!windowOpen)
            continue;
        ScanWindow* window = openScanWindow();
        Answer busy;
        // This id is known, so the call passes the lookup and is refused only because a window is
        // open, although that window belongs to the other scanner.
        world.call(u"scan"_s, EncodableMap{{u"deviceId", u"test:1"}}, &busy);
        drainEvents();
        EXPECT_EQ(busy.error, u"busy / Ein Scan läuft bereits."_s);
        EXPECT_EQ(openScanWindow(), window) << "the first window stays";
        EXPECT_FALSE(first.done) << "the first call stays open";
        // A single line shows that the refused calls never got as far as opening a window.
        EXPECT_EQ(world.pluginLines().filter(u"presenting scanner UI for "_s),
                  QStringList{u"📠 ScannerPlugin: presenting scanner UI for "_s + kTestScannerName});
        // Closing answers the first call while its Answer, local to this round, still exists.
        window->close();
        drainEvents();
        EXPECT_TRUE(first.done);
    }
}

TEST(ScannerPluginSane, ScansThroughTheWindowToAJpegOfTheAnnouncedSize)
{
    ScannerWorld world;
    SKIP_WITHOUT_TEST_SCANNERS(world);
    const struct {
        const char* name;
        std::vector<std::pair<QString, QVariant>> settings;
        QSize size; // empty: 11 cm at 50 dpi wide, as tall as the data read
        // The same picture scanned in one pass of 8 bits, to compare with; none to skip.
        std::vector<std::pair<QString, QVariant>> reference;
    } cases[] = {
        {"colour at 100 dpi, colour pattern, default area 80 x 100 mm",
         {{u"mode"_s, u"Color"_s}, {u"resolution"_s, 100}, {u"test-picture"_s, u"Color pattern"_s}},
         {314, 393},
         {}},
        {"three-pass colour at 50 dpi",
         {{u"mode"_s, u"Color"_s}, {u"resolution"_s, 50}, {u"test-picture"_s, u"Color pattern"_s}, {u"three-pass"_s, true}},
         {157, 196},
         {{u"mode"_s, u"Color"_s}, {u"resolution"_s, 50}, {u"test-picture"_s, u"Color pattern"_s}}},
        // The colour pattern differs between the depths; the grid of 1 cm squares does not.
        {"16-bit gray at 50 dpi",
         {{u"mode"_s, u"Gray"_s}, {u"resolution"_s, 50}, {u"test-picture"_s, u"Grid"_s}, {u"depth"_s, 16}},
         {157, 196},
         {{u"mode"_s, u"Gray"_s}, {u"resolution"_s, 50}, {u"test-picture"_s, u"Grid"_s}, {u"depth"_s, 8}}},
        {"hand-scanner: height unknown",
         {{u"mode"_s, u"Gray"_s}, {u"depth"_s, 8}, {u"resolution"_s, 50}, {u"hand-scanner"_s, true}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One world serves all cases, so the log is emptied to keep the lines of earlier cases out
        // of the checks.
        world.log.clear();
        QImage reference;
        // The reference is scanned first, in a window of its own that closes with its answer. This
        // leaves the plug-in free for the scan under test.
        if (!c.reference.empty()) {
            Answer answer;
            ScanWindow* window = world.openWindow(&answer);
            ASSERT_TRUE(window && world.apply(window, c.reference));
            world.pressScan(window);
            ASSERT_TRUE(runUntil([&] { return answer.done; }));
            reference = decodedJpeg(answer);
        }

        Answer answer;
        ScanWindow* window = world.openWindow(&answer);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), u"Dokument scannen"_s);
        EXPECT_EQ(window->size(), QSize(820, 640));
        // Without a parent it is a window of its own, not one attached to the main window.
        EXPECT_EQ(window->parentWidget(), nullptr);
        ASSERT_TRUE(world.apply(window, c.settings));
        world.pressScan(window);
        EXPECT_TRUE(window->isScanning());
        ASSERT_TRUE(runUntil([&] { return answer.done; }));
        const QImage image = decodedJpeg(answer);
        EXPECT_EQ(openScanWindow(), nullptr) << "the window closes with the answer";

        const QStringList lines = world.pluginLines();
        const QString sent = u"📠 ScannerPlugin: deliver success: %1 bytes"_s.arg(answer.value->getIf<QByteArray>()->size());
        // The reference scan logged its own delivery in this round, so the last line is the one
        // that belongs to the scan under test.
        EXPECT_EQ(lines.filter(u"deliver"_s).last(), sent);
        // The line carries the number of raw bytes read between "data=" and the next space. The
        // hand-scanner case takes its expected height from it.
        const QString scanned = lines.filter(u"didScanTo"_s).last();
        EXPECT_TRUE(scanned.startsWith(u"📠 ScannerPlugin: didScanTo url=nil data="_s) && scanned.endsWith(u" error=nil"_s))
            << scanned.toStdString();
        if (!c.size.isEmpty()) {
            // The 50 dpi sizes follow from the 80 x 100 mm area: 80 / 25.4 * 50 = 157.5 and 100 /
            // 25.4 * 50 = 196.9, cut to 157 x 196.
            EXPECT_EQ(image.size(), c.size);
        } else {
            // 8-bit gray: one byte per pixel, so the data read gives the height.
            const qint64 bytesRead = scanned.section(u"data="_s, 1).section(u' ', 0, 0).toLongLong();
            // 110 / 25.4 * 50 = 216.5, cut to 216.
            EXPECT_EQ(image.width(), 216) << "11 cm at 50 dpi";
            EXPECT_GT(image.height(), 0);
            EXPECT_EQ(qint64(image.width()) * image.height(), bytesRead);
        }
        if (!reference.isNull()) {
            // The limit is a mean of 4 out of 255 per channel, which leaves room for JPEG loss.
            // Swapped channels or shifted rows would go well beyond it.
            EXPECT_LT(meanDifference(image, reference), 4.0) << "the same picture as in one pass of 8 bits";
        }
    }
}

TEST(ScannerPluginSane, ClosingTheWindowAnswersNullOnceAlsoDuringASlowScan)
{
    ScannerWorld world;
    SKIP_WITHOUT_TEST_SCANNERS(world);
    for (const bool duringScan : {false, true}) {
        SCOPED_TRACE(duringScan ? "during a slow scan" : "before scanning");
        world.log.clear();
        Answer answer;
        ScanWindow* window = world.openWindow(&answer);
        ASSERT_NE(window, nullptr);
        if (duringScan) {
            // Small reads with a pause stretch the scan, so that the window is closed in the
            // middle of it. Each switch comes before its value, because apply() waits for every
            // control in turn.
            ASSERT_TRUE(world.apply(window, {{u"resolution"_s, 300},
                                             {u"read-limit"_s, true},
                                             {u"read-limit-size"_s, 1000},
                                             {u"read-delay"_s, true},
                                             {u"read-delay-duration"_s, 200000}}));
            world.pressScan(window);
            // A visible progress bar confirms that the scan is under way; without it this round
            // would only repeat the one before scanning.
            ASSERT_TRUE(window->findChild<QProgressBar*>(u"progress"_s)->isVisible());
        }
        window->close();
        drainEvents();
        ASSERT_TRUE(answer.done) << "answered when the window closes";
        // The empty EncodableValue is null. If the call had failed, the optional would hold
        // nothing and the comparison would fail as well, showing the error text.
        EXPECT_EQ(answer.value, EncodableValue()) << answer.error.toStdString();
        EXPECT_EQ(world.pluginLines().filter(u"deliver"_s),
                  QStringList{u"📠 ScannerPlugin: deliver: cancelled / no data"_s});

        // The next window opens after the cancelled scan has ended on the library's thread, so its outcome
        // has come back by then: it must have answered nothing.
        Answer next;
        // The other scanner is used, and openWindow() waits until its controls are there, which is
        // the waiting this check depends on.
        ScanWindow* nextWindow = world.openWindow(&next, u"test:1"_s);
        ASSERT_NE(nextWindow, nullptr);
        drainEvents();
        // Still the one line from closing the window: the outcome of the cancelled scan added no
        // delivery, and the next two checks find no other trace of it.
        EXPECT_EQ(world.pluginLines().filter(u"deliver"_s).size(), 1);
        EXPECT_TRUE(world.pluginLines().filter(u"didScanTo"_s).isEmpty());
        EXPECT_TRUE(world.log.lines().filter(u"second answer"_s).isEmpty());
        // Closes the second window so that the next round, or the end of the test, starts without
        // one.
        nextWindow->close();
        drainEvents();
        EXPECT_TRUE(next.done);
    }
}

TEST(ScannerPluginSane, AnswersReadFailuresAsScanFailedWithAGermanText)
{
    ScannerWorld world;
    SKIP_WITHOUT_TEST_SCANNERS(world);
    const struct {
        const char* status;
        QString message;
    } cases[] = {
        {"SANE_STATUS_JAMMED", u"Papierstau im Dokumenteneinzug."_s},
        {"SANE_STATUS_DEVICE_BUSY", u"Der Scanner ist gerade belegt. Bitte versuche es gleich noch einmal."_s},
        {"SANE_STATUS_NO_DOCS", u"Im Dokumenteneinzug liegen keine Dokumente."_s},
        {"SANE_STATUS_EOF", u"Es wurde kein Bild empfangen."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        world.log.clear();
        Answer answer;
        ScanWindow* window = world.openWindow(&answer);
        // The virtual scanner has a setting that makes reading fail with a chosen status, so real
        // library errors pass through the whole path.
        ASSERT_TRUE(window && world.apply(window, {{u"read-return-value"_s, QString::fromUtf8(c.status)}}));
        world.pressScan(window);
        ASSERT_TRUE(runUntil([&] { return answer.done; }));
        // The code stays "scan_failed" for every status; only the text differs. An end of data
        // before the first line counts as a failure too, with the text that no image was received.
        EXPECT_EQ(answer.error, u"scan_failed / "_s + c.message);
        EXPECT_EQ(openScanWindow(), nullptr);
        // The list must hold just this line, so neither the failure nor the closing of the window
        // that follows it may add a second delivery.
        EXPECT_EQ(world.pluginLines().filter(u"deliver"_s), QStringList{u"📠 ScannerPlugin: deliver error: "_s + c.message})
            << "only the first outcome of a window is answered";
    }
}

TEST(ScannerPluginSane, ASettingTheScannerRefusesIsShownAndTheCallStaysOpen)
{
    ScannerWorld world;
    SKIP_WITHOUT_TEST_SCANNERS(world);
    Answer answer;
    ScanWindow* window = world.openWindow(&answer);
    ASSERT_NE(window, nullptr);
    // The window's signal is emitted directly, past the control, to send the scanner a value it
    // does not accept.
    emit window->optionEdited(u"mode"_s, u"Purple"_s);
    auto* errorLine = window->findChild<QLabel*>(u"errorLine"_s);
    ASSERT_TRUE(runUntil([&] { return errorLine->isVisible(); }));
    // The message names the setting by the title a person sees, "Scan mode", not by its internal
    // name "mode".
    EXPECT_TRUE(errorLine->text().startsWith(u"Die Einstellung „Scan mode“ konnte nicht übernommen werden"_s))
        << errorLine->text().toStdString();
    // The log line repeats the text of the window word for word and appears once.
    EXPECT_EQ(world.pluginLines().filter(u"didEncounterError: "_s),
              QStringList{u"📠 ScannerPlugin: didEncounterError: "_s + errorLine->text()});
    drainEvents();
    // A refused setting is no outcome of the scan: the window stays open, the call unanswered, and
    // the person can choose again.
    EXPECT_FALSE(answer.done);
    EXPECT_EQ(openScanWindow(), window);

    // The window with more settings shown, for a person to look at.
    ASSERT_TRUE(world.apply(window, {{u"mode"_s, u"Color"_s}, {u"resolution"_s, 150}}));
    // This control appears once the scanner has taken over the colour mode, so waiting for it
    // makes sure the picture shows the new settings.
    ASSERT_TRUE(runUntil([&] { return window->findChild<QWidget*>(u"three-pass"_s) != nullptr; }));
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    // mkpath() also succeeds when the folder is already there, so repeated runs need no cleaning
    // up.
    QDir().mkpath(folder);
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(820, 640));
    EXPECT_TRUE(lumrik::test::saveAudited(shot, window, folder + u"/scan_window.png"_s));
    window->close();
    drainEvents();
    EXPECT_TRUE(answer.done);
}

TEST(ScannerPluginSane, AnOpenScanWindowKeepsTheProgramRunningAfterTheMainWindowCloses)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    BinaryMessenger* messenger = nullptr;
    DevLogCapture log;
    MainWindow main(
        [&](BinaryMessenger& m, QWidget* host) {
            messenger = &m;
            return new QWidget(host);
        },
        scheduler);
    main.show();
    // The main window brings its own scanner plug-in, so discovery is followed through the whole
    // log and not through a ScannerWorld.
    if (!bothTestScannersAdded([&log] { return log.lines(); })) {
        GTEST_SKIP() << kNoSaneTest.toStdString();
    }
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    const MethodChannel app(*messenger, ScannerPlugin::kChannel);
    Answer answer;
    // The call goes through the main window's messenger, so closing that window must leave the
    // messenger working for the open scan.
    capture(app.invokeMethod(u"scan"_s, EncodableMap{{u"deviceId", u"test:0"}}), &answer);
    // The scan window must be open before the loop starts; otherwise the main window would be the
    // last one and quitting would be right.
    ASSERT_TRUE(runUntil([&] { return openScanWindow() != nullptr; }));

    // Quitting needs the program's event loop: closing the main window runs in it, then (if it is still
    // running) closing the scan window. A guard ends a loop that would not quit.
    int closedWhileRunning = -1;
    QTimer::singleShot(0, &main, [&] {
        main.close();
        // The second step waits for a later turn of the loop, so a quit caused by closing the main
        // window takes effect before the scan window is touched.
        QTimer::singleShot(0, qApp, [&] {
            closedWhileRunning = int(lastClosed.count());
            if (ScanWindow* window = openScanWindow())
                window->close();
        });
    });
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 1 separates a loop ended by the guard after 10 seconds from one that quit by
    // itself with 0.
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    EXPECT_EQ(QApplication::exec(), 0) << "the program did not quit with its last window";
    // 0 means that the second step ran inside the loop and no last window had been reported. The
    // starting value -1 would mean that the loop ended before it, and 1 that the main window
    // counted as the last.
    EXPECT_EQ(closedWhileRunning, 0) << "closing the main window quit the program while the scan window was open";
    // The signal came once in all, for the scan window, which was the last to close.
    EXPECT_EQ(lastClosed.count(), 1);
    // The loop may end before the answer is handed over, so the remaining events run once more
    // before it is checked.
    drainEvents();
    EXPECT_TRUE(answer.done);
}
