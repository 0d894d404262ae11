/*
 * Checks that the dismiss call for the macOS splash goes out over the splash channel once the
 * given widget has drawn a frame, and not before. Each test puts a second MethodChannel with the
 * same name on the same messenger to play the receiving side, then pumps events and looks at what
 * arrived. An error answer, a missing handler or a widget deleted early must pass quietly.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "app/ui/office/main/macos_splash.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "tests/support/encodable_printers.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"
#include "tests/support/uncaught_errors.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;
using lumrik::test::runUntil;
using lumrik::test::UncaughtErrors;

namespace {

const QString kSplashChannel = u"de.lumrik/macos_splash"_s;

} // namespace

TEST(DismissMacOsSplash, CallsDismissOnceAfterTheNextFrame)
{
    BinaryMessenger messenger;
    std::vector<MethodCall> calls;
    MethodChannel runnerSide(messenger, kSplashChannel);
    runnerSide.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        calls.push_back(call);
        result.success();
    });
    QWidget window;
    auto* root = new QWidget(&window);
    window.resize(300, 200);
    dismissMacOsSplash(messenger, root);
    drainEvents();
    EXPECT_TRUE(calls.empty()) << "sent before a frame was drawn";

    window.show();
    ASSERT_TRUE(runUntil([&] { return !calls.empty(); }));
    // These two force further paints after the call has gone out; if the sender still listened for
    // frames, the count would rise above 1.
    root->update();
    window.repaint();
    drainEvents();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (MethodCall{u"dismiss"_s, {}}));
}

TEST(DismissMacOsSplash, IgnoresAnErrorAnswerAndAMissingHandler)
{
    for (const bool hasHandler : {true, false}) {
        SCOPED_TRACE(hasHandler ? "error answer" : "no handler");
        UncaughtErrors uncaught;
        BinaryMessenger messenger;
        int calls = 0;
        MethodChannel runnerSide(messenger, kSplashChannel);
        if (hasHandler) {
            runnerSide.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
                ++calls;
                result.error(u"gone"_s, u"Kein Fenster"_s);
            });
        }
        QWidget window;
        window.show();
        dismissMacOsSplash(messenger, &window);
        // Without a handler the count is 0 from the start, so the wait then rests on the second
        // half: no child object stays attached to the window.
        EXPECT_TRUE(runUntil([&] { return calls == (hasHandler ? 1 : 0) && !window.findChild<QObject*>(); }));
        drainEvents();
        EXPECT_TRUE(uncaught.messages.empty());
    }
}

TEST(DismissMacOsSplash, SendsNothingWhenTheWidgetGoesBeforeAFrame)
{
    BinaryMessenger messenger;
    int calls = 0;
    MethodChannel runnerSide(messenger, kSplashChannel);
    runnerSide.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        ++calls;
        result.success();
    });
    auto* window = new QWidget;
    dismissMacOsSplash(messenger, window);
    // The window was never shown, so it goes before any frame; the drain then gives a call still
    // waiting its chance to arrive.
    delete window;
    drainEvents();
    EXPECT_EQ(calls, 0);
}
