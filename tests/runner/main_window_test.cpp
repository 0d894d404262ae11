/*
 * Checks the program's main window from the outside: its size, colours and logo, the channels it
 * registers, and when the splash goes away. Most tests put a stub in place of the application,
 * which keeps the messenger it is given so that the test can call channels as the application
 * would. Time comes from a fake clock that moves only when a test advances the scheduler, so the
 * five-second fallback is checked to the millisecond. The last test runs the real application
 * instead and waits for actual painting.
 */
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>

#include "app/app_entry.h"
#include "app/ui/office/main/macos_splash.h"
#include "platform/channels/method_channel.h"
#include "platform/time/fake_scheduler.h"
#include "runner/main_window.h"
#include "runner/splash_image.h"
#include "tests/support/channel_calls.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using lumrik::test::CallOutcome;
using lumrik::test::captureCall;
using lumrik::test::drainEvents;
using lumrik::test::runUntil;

namespace {

const QColor kBackground(0x06, 0x67, 0x5F);

// An application that only keeps the messenger, as the real one would for its channel calls.
struct StubApp {
    // Borrowed from the window and null until MainWindow has run the entry, so call() may be used
    // only after a window was built with it.
    BinaryMessenger* messenger = nullptr;

    AppEntry entry()
    {
        // The function keeps a pointer to this object. Each test therefore declares the stub
        // before the window, which makes it outlive the window.
        return [this](BinaryMessenger& m, QWidget* host) {
            messenger = &m;
            return new QWidget(host);
        };
    }

    // Calls `method` on `channel` the way the application does and waits for the answer.
    QString call(const QString& channel, const QString& method)
    {
        CallOutcome outcome;
        {
            // The channel object is gone before the events run, so the answer has to arrive
            // without it. The outcome is declared outside this block because captureCall() writes
            // to it later, through its address.
            const MethodChannel appSide(*messenger, channel);
            captureCall(appSide.invokeMethod(method), &outcome);
        }
        drainEvents();
        // An unanswered call gets a text of its own, so it cannot be mistaken for one answered
        // with null, which reads "value null".
        return outcome.done ? outcome.text : u"no answer"_s;
    }
};

QLabel* splashOf(const MainWindow& window)
{
    return window.findChild<QLabel*>(u"SplashLogo"_s);
}

// Shown: present and not fading. Fading starts by giving the label its opacity effect.
bool isSplashShown(const MainWindow& window)
{
    const QLabel* splash = splashOf(window);
    return splash && !splash->graphicsEffect();
}

} // namespace

TEST(RunnerWindow, FillsTheScreenWithTheBackgroundAndCentresTheLogo)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    StubApp app;
    MainWindow window(app.entry(), scheduler);
    window.show();
    drainEvents();

    EXPECT_EQ(window.frameGeometry(), window.screen()->availableGeometry());
    EXPECT_EQ(window.windowTitle(), u"lumrik"_s);
    // The window and the engine view inside it both need the colour and the automatic fill;
    // otherwise one of them could show the default background.
    for (const QWidget* painted : {static_cast<const QWidget*>(&window), static_cast<const QWidget*>(window.engineView())}) {
        EXPECT_EQ(painted->palette().color(QPalette::Window), kBackground);
        EXPECT_TRUE(painted->autoFillBackground());
    }
    QLabel* splash = splashOf(window);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(160, 160));
    EXPECT_EQ(splash->geometry().center(), window.engineView()->rect().center());

    // What is on screen: the background colour around the logo, something else inside its square.
    const QImage shot = window.grab().toImage();
    // The label's geometry is relative to the engine view, while the picture was taken of the
    // whole window, so the view's position is added.
    const QRect logo = splash->geometry().translated(window.engineView()->pos());
    EXPECT_EQ(shot.pixelColor(2, 2), kBackground);
    EXPECT_EQ(shot.pixelColor(logo.left() - 2, logo.center().y()), kBackground);
    int drawn = 0;
    // QRect's right() and bottom() are the last pixels inside the rectangle, hence <= in both
    // loops.
    for (int y = logo.top(); y <= logo.bottom(); ++y)
        for (int x = logo.left(); x <= logo.right(); ++x)
            drawn += shot.pixelColor(x, y) != kBackground;
    // At least 5 % of the square must differ from the background, that is more than 1280 of 25600
    // pixels. This proves that a logo is drawn without fixing its shape.
    EXPECT_GT(drawn, 160 * 160 / 20);

    // Stays centred when the window changes size.
    window.resize(500, 400);
    drainEvents();
    EXPECT_EQ(splash->geometry().center(), window.engineView()->rect().center());
}

TEST(RunnerWindow, SplashImageFallsBackToTheApplicationIcon)
{
    QPixmap red(32, 32);
    red.fill(Qt::red);
    const QIcon icon(red);

    // A device pixel ratio of 1.0 makes the pixel size equal to the requested size. The red icon
    // tells the two sources apart: a centre that is not red came from the asset.
    const QPixmap logo = splashPixmap(MainWindow::kSplashAsset, icon, QSize(160, 160), 1.0);
    EXPECT_EQ(logo.size(), QSize(160, 160));
    EXPECT_NE(logo.toImage().pixelColor(80, 80), QColor(Qt::red));

    // Scaled up from the icon's 32 pixels to the same place and size.
    const QPixmap fallback = splashPixmap(u":/runner/NoSuchLogo.svg"_s, icon, QSize(160, 160), 1.0);
    EXPECT_EQ(fallback.size(), QSize(160, 160));
    EXPECT_EQ(fallback.toImage().pixelColor(80, 80), QColor(Qt::red));
}

TEST(RunnerWindow, RegistersTheDevicePluginsInOrderThenTheSplashChannel)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    StubApp app;
    MainWindow window(app.entry(), scheduler);
    EXPECT_EQ(window.engineView()->registry().pluginNames(),
              (QStringList{u"ScannerPlugin"_s, u"CardReaderPlugin"_s, u"TextRecognitionPlugin"_s}));
    // The list follows the order of registration, so the splash channel comes last only if the
    // device plug-ins were registered before it.
    EXPECT_EQ(app.messenger->handledChannels(),
              (QStringList{u"de.lumrik.praxis/scanner"_s, u"de.lumrik.praxis/card_reader"_s, u"de.lumrik.praxis/ocr"_s,
                           u"de.lumrik/macos_splash"_s}));
}

TEST(RunnerWindow, UnknownDeviceMethodsAreNotImplemented)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    StubApp app;
    MainWindow window(app.entry(), scheduler);
    const struct {
        const char* channel;
        const char* method;
    } calls[] = {
        // The card reader answers its own methods (its tests start a pcscd); any other is not offered.
        {"de.lumrik.praxis/card_reader", "eject"},
    };
    for (const auto& c : calls) {
        const QString channel = QString::fromUtf8(c.channel);
        const QString method = QString::fromUtf8(c.method);
        SCOPED_TRACE(c.method);
        // The word "missing" is how the captured call marks a missing implementation; the rest is
        // the message with the method and channel filled in.
        EXPECT_EQ(app.call(channel, method),
                  u"missing No implementation found for method %1 on channel %2"_s.arg(method, channel));
    }
}

TEST(RunnerWindow, SplashFadesAtTheFirstOfDismissAndTheFiveSecondFallback)
{
    struct Step {
        // Counted from the start of the case, not from the previous step; steps must therefore be
        // in ascending order.
        std::chrono::milliseconds at;
        const char* call; // method called on the splash channel at that time, if any
        bool shownAfter;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"dismiss after 1 s; the timer then finds nothing to do", {{1000ms, "dismiss", false}, {6000ms, nullptr, false}}},
        {"no dismiss: the fallback at 5 s; a later dismiss changes nothing",
         {{4999ms, nullptr, true}, {5000ms, nullptr, false}, {7000ms, "dismiss", false}}},
        {"two dismisses in a row", {{1000ms, "dismiss", false}, {1000ms, "dismiss", false}}},
        {"another method is answered and ignored", {{1000ms, "show", true}, {5000ms, nullptr, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(0);
        FakeScheduler scheduler(clock);
        StubApp app;
        MainWindow window(app.entry(), scheduler);
        window.show();
        ASSERT_TRUE(isSplashShown(window));
        // A QPointer turns null when the label is deleted, which lets the end of the case check
        // the deletion without touching a dead object.
        const QPointer<QLabel> splash = splashOf(window);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at.count());
            // Turns the absolute time into the distance still to go: the step at 5000 ms after one
            // at 4999 ms advances by 1 ms, and a second step at 1000 ms advances by nothing.
            scheduler.advance(step.at - std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::microseconds(clock.nowMicros())));
            // Every call on the splash channel is answered null, never with an error or "not implemented".
            if (step.call) {
                EXPECT_EQ(app.call(MainWindow::kSplashChannel, QString::fromUtf8(step.call)), u"value null"_s);
            }
            EXPECT_EQ(isSplashShown(window), step.shownAfter);
        }

        // One fade of 0.25 s to transparent, however many triggers came; the label goes when it ends.
        ASSERT_FALSE(splash.isNull());
        const auto fades = splash->findChildren<QPropertyAnimation*>();
        // The animations are children of the label, so a second trigger that started its own fade
        // would show up here as a second child.
        ASSERT_EQ(fades.size(), 1);
        EXPECT_EQ(fades[0]->duration(), 250);
        EXPECT_EQ(fades[0]->endValue().toDouble(), 0.0);
        // The fade is a Qt animation and does not follow the fake scheduler. Jumping to its end
        // finishes it without waiting 250 ms, and the events after it carry out the label's
        // deletion.
        fades[0]->setCurrentTime(fades[0]->duration());
        drainEvents();
        EXPECT_TRUE(splash.isNull());
    }
}

TEST(RunnerWindow, ApplicationDismissesTheSplashAfterItsFirstFrame)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock); // the fallback never fires here
    MainWindow window(
        [](BinaryMessenger& messenger, QWidget* host) {
            QWidget* root = appMain(messenger, host);
            dismissMacOsSplash(messenger, root);
            return root;
        },
        scheduler);
    ASSERT_NE(window.engineView()->appRoot(), nullptr);
    drainEvents();
    // Events have run, but the window was never shown, so no frame can have been drawn and the
    // splash must still be there.
    EXPECT_TRUE(isSplashShown(window)) << "dismissed before anything was drawn";
    window.show();
    // The fake clock still stands at 0, so only the application's own dismissal can have started
    // this fade.
    EXPECT_TRUE(runUntil([&] { return !isSplashShown(window); }));
}
