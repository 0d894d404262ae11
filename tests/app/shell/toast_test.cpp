/*
 * Drives the toast service on virtual time and checks what reaches the developer log, the crash
 * reporter and the overlay on a real window. A log call given a window puts a toast on that
 * window's overlay; one given no window still writes its log line but shows nothing. Fades and
 * closing times pass when a test advances the scheduler, so no test waits in real time. The crash
 * reporter and the uncaught-error handler are process-wide, so each is swapped for the test and
 * put back. Reading time and line cutting are plain functions, tested without the window.
 */
#include <chrono>
#include <functional>
#include <exception>
#include <memory>
#include <vector>

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/ui/shared/main/toast_overlay.h"
#include "app/ui/shared/main/toast_service_impl.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/utils/toast_reading_time.h"
#include "platform/crash/crash_reporting.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Joins the copies with single spaces, so the text has exactly the given number of words, and
// reading times can be worked out from it. A count of zero gives an empty string.
QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(u"Wort"_s);
    return list.join(u' ');
}

// Keeps captured events for the test to inspect. With fail set, it plays a reporter that throws.
class RecordingReporter final : public CrashReporting {
public:
    std::vector<Event> events;
    bool fail = false;

protected:
    void capture(const Event& event) override
    {
        // Thrown before the push, so a failed report leaves the list as it was.
        if (fail)
            throw std::runtime_error("offline");
        events.push_back(event);
    }
};

// A service on virtual time, a shown window, and the process-wide reporter swapped for a recording one.
class ShellToast : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setInstance hands back the reporter that was in place. It is kept for TearDown;
        // otherwise later tests in the same process would go on reporting into this fixture's
        // recorder.
        previous_ = CrashReporting::setInstance(reporter);
        window.resize(900, 600);
        window.show();
    }
    void TearDown() override { CrashReporting::setInstance(previous_); }

    // Asks the overlay afresh on every call. A toast that has begun to fade out is no longer in
    // this list, although its widget is still visible.
    QList<ToastWidget*> openToasts() { return ToastOverlay::of(&window)->toasts(); }

    // The order of these members matters: the scheduler is built on the clock and the service on
    // the scheduler. Destruction runs the other way, so the window and its toasts go while the
    // scheduler and the clock still exist.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    ToastServiceImpl service{scheduler};
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    QWidget window;

private:
    std::shared_ptr<CrashReporting> previous_;
};

} // namespace

TEST(ShellToastReadingTime, IsOneSecondPlusThreeHundredMillisecondsAWordWithinFourToTwelveSeconds)
{
    struct Case {
        const char* name;
        QString text;
        bool hasAction;
        std::chrono::milliseconds want;
    };
    // Ten words take 1 s + 10 × 0.3 s = 4 s, just the lower limit, and eleven take 4.3 s.
    // Thirty-seven would take 12.1 s and are held at 12 s. An action adds 2 s, so twenty words go
    // from 7 s to 9 s. In the last row the tab, the line breaks and the no-break space all part
    // words: 4 + 7 = 11 words, again 4.3 s.
    const Case cases[] = {
        {"blank", u"  "_s, false, 4000ms},
        {"ten words", words(10), false, 4000ms},
        {"eleven words", words(11), false, 4300ms},
        {"twenty words", words(20), false, 7000ms},
        {"twenty words with action", words(20), true, 9000ms},
        {"thirty-seven words", words(37), false, 12000ms},
        {"forty words", words(40), false, 12000ms},
        {"runs of mixed blanks", u" eins\t zwei\n\ndrei\u00A0vier "_s + words(7), false, 4300ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toastReadingTime(c.text, c.hasAction), c.want);
    }
}

TEST_F(ShellToast, EveryKindWritesItsDeveloperLineEvenWithoutAContext)
{
    struct Case {
        const char* name;
        std::function<void(ToastService&)> call;
        QString line;
    };
    const Case cases[] = {
        {"info", [](ToastService& s) { s.logInfo(nullptr, u"Gespeichert"_s); }, u"show info toast: Gespeichert"_s},
        {"warning", [](ToastService& s) { s.logWarning(nullptr, u"Bitte prüfen"_s); },
         u"show warning toast: Bitte prüfen"_s},
        {"error", [](ToastService& s) { s.logError(nullptr, u"Speichern fehlgeschlagen"_s); },
         u"❌ Speichern fehlgeschlagen"_s},
        {"blocked", [](ToastService& s) { s.logBlocked(nullptr, u"Keine Berechtigung"_s); }, u"🚫 Keine Berechtigung"_s},
        {"with action", [](ToastService& s) { s.logInfoWithAction(nullptr, u"Gelöscht"_s, u"Rückgängig"_s, [] {}); },
         u"show info toast with action: Gelöscht"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the comparison with a one-line list also proves that a
        // call writes no second line.
        DevLogCapture log;
        c.call(service);
        EXPECT_EQ(log.lines(), QStringList{c.line});
        EXPECT_TRUE(openToasts().isEmpty());
    }
}

TEST_F(ShellToast, OnlyErrorsAreReportedWithTheirSourceTagAndAFailingReportIsSwallowed)
{
    service.logInfo(&window, u"Gespeichert"_s);
    service.logWarning(&window, u"Bitte prüfen"_s);
    service.logBlocked(&window, u"Keine Berechtigung"_s);
    EXPECT_TRUE(reporter->events.empty());

    // No window is given, so this error is reported without a toast.
    service.logError(nullptr, u"Speichern fehlgeschlagen"_s);
    ASSERT_EQ(reporter->events.size(), 1u);
    const auto& event = reporter->events.front();
    EXPECT_EQ(event.kind, CrashReporting::Event::Kind::Message);
    EXPECT_EQ(event.level, CrashReporting::Level::Error);
    EXPECT_EQ(event.message, u"Speichern fehlgeschlagen"_s);
    EXPECT_EQ(event.tags, (CrashReporting::Tags{{u"source"_s, u"error_toast"_s}}));
    // The report carries its text as a message, with no exception attached.
    EXPECT_FALSE(event.error);

    // From here capture throws. logError must keep that exception to itself and still show its
    // toast.
    reporter->fail = true;
    EXPECT_NO_THROW(service.logError(&window, u"Noch ein Fehler"_s));
    // Info, warning, blocked and the last error make four. The error without a window added none,
    // and no virtual time has passed that could close one.
    EXPECT_EQ(openToasts().size(), 4);
}

TEST_F(ShellToast, AnErrorWhileThePracticeServerIsOutOfReachNamesTheServer)
{
    bool unreachable = false;
    // The service asks this function when an error is logged, so changing the flag between the
    // cases is enough to change the next toast.
    service.setServerUnreachable([&] { return unreachable; });
    const struct {
        const char* name;
        bool unreachable;
        std::function<void()> call;
        QString shown;
    } cases[] = {
        {"an error while the server answers", false, [&] { service.logError(&window, u"Patient konnte nicht angelegt werden."_s); },
         u"Patient konnte nicht angelegt werden."_s},
        {"an error while it does not", true, [&] { service.logError(&window, u"Patient konnte nicht angelegt werden."_s); },
         u"Patient konnte nicht angelegt werden. Der Praxisserver ist nicht erreichbar."_s},
        {"a warning while it does not", true, [&] { service.logWarning(&window, u"Bitte prüfen"_s); }, u"Bitte prüfen"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unreachable = c.unreachable;
        c.call();
        ASSERT_FALSE(openToasts().isEmpty());
        // Toasts of earlier cases are still open because the clock stands still. The newest one is
        // at the back.
        EXPECT_EQ(openToasts().back()->content().message, c.shown);
    }
    // The report carries the added sentence as well. The warning after it made no report, so the
    // second error is still the last event.
    EXPECT_EQ(reporter->events.back().message, u"Patient konnte nicht angelegt werden. Der Praxisserver ist nicht erreichbar."_s);
}

TEST_F(ShellToast, AToastAppearsOverTheWindowAndClosesAfterItsReadingTime)
{
    // Eleven words give 4.3 s, above the 4 s lower limit, so the timing below depends on the word
    // count.
    const QString message = words(11);
    service.logInfo(&window, message);

    ToastOverlay* overlay = ToastOverlay::of(&window);
    ASSERT_EQ(overlay->toasts().size(), 1);
    // QPointer turns null once the widget is deleted, which lets the test tell a toast that has
    // left the list from one that is gone.
    QPointer<ToastWidget> toast = overlay->toasts().front();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(overlay->parentWidget(), &window);
    // Top right, 400 wide, inside the window.
    EXPECT_EQ(overlay->width(), ToastOverlay::kToastWidth);
    // QRect::right() is left + width - 1, hence the extra 1: in a window 900 wide the last column
    // is 899, less the margin.
    EXPECT_EQ(overlay->geometry().right(), window.width() - ToastOverlay::kMargin - 1);
    EXPECT_EQ(overlay->y(), ToastOverlay::kMargin);
    EXPECT_GT(toast->height(), 0);
    EXPECT_EQ(toast->content().background, ThemeHelpers::primaryColor());
    EXPECT_EQ(toast->content().foreground, ThemeHelpers::onPrimary());

    // Fades in, then the window shows the toast's card.
    EXPECT_EQ(toast->opacity(), 0.0);
    scheduler.advance(ToastWidget::kAnimationDuration);
    EXPECT_EQ(toast->opacity(), 1.0);
    // Kept in window coordinates, so the same spot can be looked at again after the toast has been
    // deleted.
    const QPoint onCard = toast->mapTo(&window, QPoint(6, toast->height() / 2));
    EXPECT_EQ(window.grab().toImage().pixelColor(onCard), ThemeHelpers::primaryColor());

    // 11 words: 4.3 s from its appearance, then 600 ms fading out.
    scheduler.advance(4300ms - ToastWidget::kAnimationDuration - 1ms);
    EXPECT_EQ(overlay->toasts().size(), 1);
    EXPECT_FALSE(toast->isDismissed());
    // The last millisecond of the 4.3 s. The toast leaves the list at once, but its widget stays
    // visible for the fade.
    scheduler.advance(1ms);
    EXPECT_TRUE(overlay->toasts().isEmpty());
    ASSERT_FALSE(toast.isNull());
    EXPECT_TRUE(toast->isVisible());
    scheduler.advance(ToastWidget::kAnimationDuration - 1ms);
    EXPECT_TRUE(toast->isVisible());
    scheduler.advance(1ms);
    // Lets posted events run, so that a deferred deletion has taken place before the pointer is
    // checked.
    lumrik::test::drainEvents();
    EXPECT_TRUE(toast.isNull());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_NE(window.grab().toImage().pixelColor(onCard), ThemeHelpers::primaryColor());
}

TEST_F(ShellToast, ToastsStackAndFollowTheWindowSize)
{
    service.logWarning(&window, u"Erster Hinweis"_s);
    service.logError(&window, u"Zweiter Hinweis"_s);
    const QList<ToastWidget*> toasts = openToasts();
    ASSERT_EQ(toasts.size(), 2);
    // The first toast is the warning: it too has the theme's error colour as its background.
    EXPECT_EQ(toasts[0]->content().background, ThemeHelpers::error());
    EXPECT_EQ(toasts[1]->content().kind, ToastKind::error);
    // Toasts stack downwards, the earlier one on top.
    EXPECT_LT(toasts[0]->geometry().bottom(), toasts[1]->geometry().top());

    window.resize(300, 600);
    ToastOverlay* overlay = ToastOverlay::of(&window);
    // At 300 the window is too narrow for the full toast width, so the overlay takes what is left
    // after one margin on each side.
    EXPECT_EQ(overlay->width(), 300 - 2 * ToastOverlay::kMargin);
    EXPECT_EQ(overlay->x(), ToastOverlay::kMargin);
}

TEST_F(ShellToast, AccentColourReplacesThePrimaryBackground)
{
    service.logInfo(&window, u"Termin gebucht"_s, QColor(0x31, 0x88, 0x43));
    ASSERT_EQ(openToasts().size(), 1);
    EXPECT_EQ(openToasts().front()->content().background, QColor(0x31, 0x88, 0x43));
}

TEST_F(ShellToast, ActionToastsShowOneOrTwoButtonsThatRunTheirCallbackThenClose)
{
    struct Case {
        const char* name;
        std::optional<QString> secondaryLabel;
        bool withSecondaryCallback;
        QStringList buttons;
    };
    // The second button needs both a label and a callback. With just one of them the toast falls
    // back to the single action button.
    const Case cases[] = {
        {"primary only", std::nullopt, false, {u"Rückgängig"_s}},
        {"secondary label without callback", u"Details"_s, false, {u"Rückgängig"_s}},
        {"secondary callback without label", std::nullopt, true, {u"Rückgängig"_s}},
        {"both", u"Details"_s, true, {u"Rückgängig"_s, u"Details"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int pressed = 0;
        service.logInfoWithAction(&window, words(20), u"Rückgängig"_s, [&pressed] { ++pressed; }, c.secondaryLabel,
                                  c.withSecondaryCallback ? std::function<void()>([] {}) : std::function<void()>());
        ASSERT_EQ(openToasts().size(), 1);
        ToastWidget* toast = openToasts().front();
        // Twenty words take 7 s and the action adds 2 s. The second button adds no further time.
        EXPECT_EQ(toast->content().autoCloseAfter, 9000ms);
        EXPECT_EQ(toast->content().background, ThemeHelpers::primaryColor());
        QStringList labels;
        QPushButton* primary = nullptr;
        for (auto* button : toast->findChildren<QPushButton*>()) {
            labels.append(button->text());
            if (button->text() == u"Rückgängig"_s)
                primary = button;
        }
        // Compares the order too: the action comes before the secondary button.
        EXPECT_EQ(labels, c.buttons);
        ASSERT_NE(primary, nullptr);
        // click() runs the callback before it returns. Closing the toast also matters for the
        // loop, since the next case expects exactly one open toast.
        primary->click();
        EXPECT_EQ(pressed, 1);
        EXPECT_TRUE(openToasts().isEmpty());
    }
}

TEST_F(ShellToast, AFailingActionLeavesTheToastOpenAndReachesTheUncaughtHandler)
{
    std::vector<QString> uncaught;
    // Returns the handler it replaces. That one is put back right after the click, because this
    // handler writes to a local vector.
    const auto previous = setUncaughtErrorHandler([&uncaught](std::exception_ptr e) { uncaught.push_back(describeError(e)); });
    service.logInfoWithAction(&window, u"Gelöscht"_s, u"Rückgängig"_s, [] { throw std::runtime_error("zu spät"); });
    ToastWidget* toast = openToasts().front();
    // The exception must not come out of click(): it goes to the handler, and the toast is not
    // closed.
    toast->findChild<QPushButton*>()->click();
    setUncaughtErrorHandler(previous);

    EXPECT_EQ(uncaught, std::vector<QString>{u"zu spät"_s});
    EXPECT_EQ(openToasts().size(), 1);
    EXPECT_TRUE(toast->isVisible());
}

TEST_F(ShellToast, ALongMessageIsCutToFourLinesButLoggedWhole)
{
    // 120 words of four letters make 599 characters with their spaces, far more than four toast
    // lines hold.
    const QString message = words(120);
    DevLogCapture log;
    service.logError(&window, message);
    lumrik::test::drainEvents();

    ToastWidget* toast = openToasts().front();
    const QString shown = toast->shownText();
    // Lines are parted by breaks, so the greatest number of lines has one break fewer. The last
    // line ends in an ellipsis, U+2026.
    EXPECT_EQ(shown.count(u'\n'), ToastWidget::kMaxLines - 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The cut affects the display alone; the log and the report get the whole text.
    EXPECT_EQ(log.lines(), QStringList{u"❌ "_s + message});
    EXPECT_EQ(reporter->events.front().message, message);
}

TEST(ShellElideToLines, KeepsShortTextsAndCutsLongOnes)
{
    QFont font;
    // A size in pixels keeps the measured widths independent of the screen's resolution in dots
    // per inch.
    font.setPixelSize(14);
    EXPECT_EQ(elideToLines(u"Kurz"_s, font, 300, 4), u"Kurz"_s);
    EXPECT_EQ(elideToLines(u"eins\nzwei"_s, font, 300, 4), u"eins\nzwei"_s);
    // Five lines into four: three breaks remain and "e" goes. Just the start is compared, which
    // leaves room for a cut mark after "d".
    const QString cut = elideToLines(u"a\nb\nc\nd\ne"_s, font, 300, 4);
    EXPECT_EQ(cut.count(u'\n'), 3);
    EXPECT_TRUE(cut.startsWith(u"a\nb\nc\nd"_s));
}
