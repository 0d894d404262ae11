// The lock layer over a page, on a fake clock and an app lock whose PINs the test sets: tiles and their
// waiting times, the PIN prompt (older 4-digit PINs, refusals while a person has to wait), the unlock
// animation letting taps through, the usage event and the therapist's appointment after unlocking, and
// the questionnaire lock.

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/main/overlay_stack.h"
#include "app/ui/office/screens/lock/app_lock_overlay.h"
#include "app/ui/office/screens/lock/lock_screen.h"
#include "app/ui/office/screens/lock/lock_tile.h"
#include "app/ui/office/screens/lock/questionnaire_lock_view.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "app/ui/shared/views/sections/section.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/lock/scripted_lock.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::clickAt;
using lumrik::test::drainEvents;
using lumrik::test::KitWindow;

namespace {

using lock_test::admin;
using lock_test::kLena;
using lock_test::kTina;
using lock_test::lena;
using lock_test::lockedState;
using lock_test::ScriptedLock;
using lock_test::therapist;

// Counts the presses that reach the page.
class ClickPage final : public QWidget {
public:
    int clicks = 0;

protected:
    // Does not call the base class, which would ignore the event and pass it on to the parent
    // widget.
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

// Puts the real overlay and its view model over a page in a window, with the lock, the clock and
// the callbacks replaced. The helpers act as the user would and then drain the event loop, so a
// test can check the result straight after a call. The clock is declared before the scheduler
// because the scheduler is built on it.
struct LockWorld {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::shared_ptr<ScriptedLock> lock = std::make_shared<ScriptedLock>();
    KitWindow window{1000, 700};
    OverlayStack* stack = nullptr;
    ClickPage* page = nullptr;
    AppLockOverlay* overlay = nullptr;
    std::vector<std::pair<QString, Row>> events;
    std::vector<AppointmentWithDetails> appointments;
    int poppedToFirst = 0;
    std::vector<AppointmentWithDetails> opened;

    // The PINs and the initial state are in place before the overlay is built, so it comes up
    // already showing that state and not a change to it. The administrator's PIN has six digits,
    // those of Lena and Tina four.
    explicit LockWorld(AppLockState initial = lockedState())
    {
        lock->pins = {{kAuthenticatedUserEntityKey, u"135790"_s}, {kLena, u"2468"_s}, {kTina, u"8642"_s}};
        lock->setState(std::move(initial));
        drainEvents();
        stack = window.add(new OverlayStack);
        page = new ClickPage;
        stack->setLayer(OverlayStack::Place::page, page);
        AppLockViewModel::Dependencies deps;
        deps.lock = lock;
        deps.track = [this](const QString& event, Row properties) { events.emplace_back(event, std::move(properties)); };
        // The lambda is not a coroutine itself but calls a member function that is one, so the
        // coroutine refers to the world and not to the captures of a lambda object. The
        // appointments are read at the time of the call, which lets a test fill them after
        // construction.
        deps.appointments = [this]() -> QCoro::Task<std::vector<AppointmentWithDetails>> { return answer(); };
        deps.popToFirstRoute = [this] { ++poppedToFirst; };
        deps.openAppointment = [this](const AppointmentWithDetails& a) { opened.push_back(a); };
        overlay = new AppLockOverlay(std::make_shared<AppLockViewModel>(std::move(deps), clock), page, clock, scheduler);
        stack->setLayer(OverlayStack::Place::appLock, overlay);
        window.show();
        drainEvents();
    }

    QCoro::Task<std::vector<AppointmentWithDetails>> answer() { co_return appointments; }

    // Null when no lock screen is shown, for example under the questionnaire lock, so callers
    // check it or go through status().
    LockTile* tile(const QString& key) const
    {
        return overlay->lockScreen() ? overlay->lockScreen()->tileFor(key) : nullptr;
    }
    QString status(const QString& key) const
    {
        LockTile* t = tile(key);
        return t ? t->statusText() : u"<no tile>"_s;
    }
    // A failed ASSERT in this helper leaves the helper and not the test, which then carries on
    // with its next line.
    void tap(const QString& key)
    {
        ASSERT_NE(tile(key), nullptr) << key.toStdString();
        clickAt(tile(key)->card());
        drainEvents();
    }
    // Sends the digits one by one to the open prompt without pressing Enter: the prompt acts on
    // its own as soon as the entry is long enough. That is why a six-digit entry also passes
    // through a four-digit state.
    void type(const QString& digits)
    {
        ASSERT_NE(overlay->promptDialog(), nullptr);
        QTest::keyClicks(overlay->promptDialog()->field(), digits);
        drainEvents();
    }
    void erase()
    {
        ASSERT_NE(overlay->promptDialog(), nullptr);
        QTest::keyClick(overlay->promptDialog()->field(), Qt::Key_Backspace);
        drainEvents();
    }
    // Gives no error both when the prompt shows none and when there is no prompt, so a test that
    // cares about the difference has to check prompt() too.
    std::optional<QString> promptError() const
    {
        return overlay->promptDialog() ? overlay->promptDialog()->shownError() : std::nullopt;
    }
    // A person without recorded attempts reads as a default record, and the lookup does not create
    // an entry.
    int failures(const QString& key) const { return overlay->attempts().value(key).failedAttempts; }
    // Moves the scripted time without waiting, then lets what came due update the tiles.
    void advance(std::chrono::seconds by)
    {
        scheduler.advance(by);
        drainEvents();
    }
    // The fade runs with the event loop and not through advance(), so tests wait for it before
    // they lock again or look at the final state.
    void waitForTheAnimation()
    {
        EXPECT_TRUE(lumrik::test::runUntil([&] { return !overlay->isAnimating(); }));
        drainEvents();
    }
};

} // namespace

// Follows one therapist from the first wrong PIN through the waiting time to the right PIN, with a
// second person's count alongside to show that the counts are kept apart.
TEST(AppLockOverlay, TilesShowPeopleAttemptsAndTheWaitingTime)
{
    LockWorld world;
    ASSERT_TRUE(world.overlay->isVisible());
    LockScreen* screen = world.overlay->lockScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->tiles().size(), 3) << "the inactive therapist has no tile";
    EXPECT_EQ(world.status(kAuthenticatedUserEntityKey), u"Admin"_s);
    EXPECT_EQ(world.status(kLena), u"Empfang"_s);
    EXPECT_EQ(world.status(kTina), u"Therapeut"_s);
    EXPECT_TRUE(world.tile(kAuthenticatedUserEntityKey)->options().inCharge);
    EXPECT_EQ(world.tile(kTina)->options().title, u"Tina Thera"_s);
    EXPECT_EQ(world.page->isEnabled(), false) << "keys do not reach the page behind the lock";

    // The first wrong PIN counts, the second makes the therapist wait 20 seconds.
    world.tap(kTina);
    ASSERT_TRUE(world.overlay->prompt());
    EXPECT_EQ(world.overlay->promptDialog()->title(), u"PIN von Tina Thera"_s);
    EXPECT_EQ(world.overlay->promptDialog()->message(), u"Bitte 4-stelligen PIN eingeben."_s);
    world.type(u"1111"_s);
    EXPECT_EQ(world.promptError(), std::optional<QString>(u"PIN ist nicht korrekt."_s));
    EXPECT_EQ(world.status(kTina), u"1 Fehlgeschlagener Login"_s);
    world.erase();
    // A single digit, typed and taken back, stays below the four needed for a try, so the count
    // remains at 1.
    world.type(u"2"_s);
    world.erase();
    EXPECT_EQ(world.failures(kTina), 1) << "a short entry is no attempt";
    world.overlay->promptDialog()->field()->clear();
    world.type(u"2222"_s);
    EXPECT_EQ(world.failures(kTina), 2);
    // The exact comparison works because the scripted clock stands still until advance() is
    // called.
    EXPECT_EQ(world.overlay->attempts().value(kTina).cooldownUntil, DateTime::now(world.clock).add(20s));
    EXPECT_EQ(world.status(kTina), u"Warte 20s"_s);
    EXPECT_TRUE(world.overlay->prompt()) << "the prompt stays open after the error";

    // While the therapist waits, the open prompt asks nobody and the tile opens nothing.
    const int calls = world.lock->unlockCalls;
    world.overlay->promptDialog()->field()->clear();
    world.type(u"8642"_s);
    EXPECT_EQ(world.lock->unlockCalls, calls);
    EXPECT_EQ(world.promptError(), std::optional<QString>(u"Zu viele Fehlversuche. Bitte warte noch 20 Sekunden."_s));
    EXPECT_TRUE(world.lock->state().locked);
    // The prompt has to be closed first, or the check after the tap would see the old one still
    // open.
    world.overlay->closePrompt();
    world.tap(kTina);
    EXPECT_FALSE(world.overlay->prompt());

    // 20 seconds less 5 leaves 15 on the tile. After the remaining 15 the waiting text gives way
    // to the failures, which are still 2: the end of the wait does not reset the count.
    world.advance(5s);
    EXPECT_EQ(world.status(kTina), u"Warte 15s"_s);
    world.advance(15s);
    EXPECT_EQ(world.status(kTina), u"2 Fehlgeschlagene Logins"_s);

    // Lena fails once; the therapist's right PIN clears only the therapist's tile.
    world.tap(kLena);
    world.type(u"1357"_s);
    world.overlay->closePrompt();
    world.tap(kTina);
    ASSERT_TRUE(world.overlay->prompt());
    world.type(u"8642"_s);
    EXPECT_FALSE(world.overlay->prompt());
    EXPECT_FALSE(world.lock->state().locked);
    EXPECT_EQ(world.failures(kTina), 0);
    EXPECT_EQ(world.failures(kLena), 1);
    // The unlock fade is allowed to finish before locking again, so the tiles are read on a lock
    // screen that has come back completely and has kept Lena's count.
    world.waitForTheAnimation();
    world.lock->lock();
    drainEvents();
    world.waitForTheAnimation();
    EXPECT_EQ(world.status(kTina), u"Therapeut"_s);
    EXPECT_EQ(world.status(kLena), u"1 Fehlgeschlagener Login"_s);
}

// Separates three events that could each affect the prompt: a press beside or on it, a change of
// state that stays locked, and an unlock from elsewhere.
TEST(AppLockOverlay, ClosingThePromptKeepsTheCountAndALockedStateChangeKeepsThePrompt)
{
    LockWorld world;
    world.tap(kLena);
    world.type(u"0000"_s);
    // A press beside the dialog closes it.
    clickAt(world.overlay->promptLayer(), QPoint(5, 5));
    EXPECT_FALSE(world.overlay->prompt());
    EXPECT_EQ(world.failures(kLena), 1);
    world.tap(kLena);
    ASSERT_TRUE(world.overlay->prompt());
    // A press on the dialog does not.
    clickAt(world.overlay->promptDialog(), QPoint(5, 5));
    ASSERT_TRUE(world.overlay->prompt());

    // Kept to compare the pointer after the change. The same object means that the prompt was not
    // rebuilt, which would lose digits already typed.
    PinEntryDialog* dialog = world.overlay->promptDialog();
    AppLockState more = lockedState();
    more.therapists.push_back(therapist(5, u"Mia"_s));
    world.lock->setState(more);
    drainEvents();
    EXPECT_EQ(world.overlay->promptDialog(), dialog) << "the therapist list changed, the lock stayed";
    // The fourth tile shows that the new list was really taken up underneath the open prompt.
    EXPECT_EQ(world.overlay->lockScreen()->tiles().size(), 4);
    EXPECT_EQ(world.failures(kLena), 1);

    // Unlocked elsewhere: the prompt goes.
    AppLockState open = more;
    open.locked = false;
    world.lock->setState(open);
    drainEvents();
    EXPECT_FALSE(world.overlay->prompt());
}

// Aims the same click at the page in three phases: locked, fading out and locked again. The page's
// counter tells whether the click got through.
TEST(AppLockOverlay, TapsReachThePageOnlyOnceTheUnlockBegins)
{
    LockWorld world;
    clickAt(world.page, QPoint(20, 20));
    EXPECT_EQ(world.page->clicks, 0) << "the lock absorbs the tap";

    world.tap(kTina);
    world.type(u"8642"_s);
    // The next checks are about the time during the fade, so the test stops here if the fade is
    // already over or never began.
    ASSERT_TRUE(world.overlay->isAnimating());
    EXPECT_TRUE(world.overlay->isLockScreenShown());
    EXPECT_TRUE(world.page->isEnabled());
    clickAt(world.page, QPoint(20, 20));
    EXPECT_EQ(world.page->clicks, 1) << "the fading lock screen lets the tap through";

    world.waitForTheAnimation();
    EXPECT_FALSE(world.overlay->isVisible());
    EXPECT_FALSE(world.overlay->isLockScreenShown());

    // Locking again fades the screen in from a slightly larger size.
    world.lock->lock();
    drainEvents();
    EXPECT_TRUE(world.overlay->isVisible());
    EXPECT_TRUE(world.overlay->isAnimating());
    world.waitForTheAnimation();
    // The fade in must end exactly at full opacity and normal size. The count staying at 1 after
    // the next click shows that the lock absorbs taps again.
    EXPECT_DOUBLE_EQ(world.overlay->layerOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(world.overlay->layerScale(), 1.0);
    clickAt(world.page, QPoint(20, 20));
    EXPECT_EQ(world.page->clicks, 1);
}

// Expects exactly one event for each person. For the administrator this includes the refused try
// of the first four digits, 1357, on the way to 135790, which must not add an event of its own.
TEST(AppLockOverlay, AnUnlockRecordsTheRoleOfWhoUnlocked)
{
    const struct {
        QString key;
        QString pin;
        const char* role;
    } cases[] = {
        {kAuthenticatedUserEntityKey, u"135790"_s, "admin"},
        {kLena, u"2468"_s, "receptionist"},
        {kTina, u"8642"_s, "therapist"},
    };
    for (const auto& c : cases) {
        LockWorld world;
        world.tap(c.key);
        world.type(c.pin);
        ASSERT_EQ(world.events.size(), 1u) << c.role;
        EXPECT_EQ(world.events[0].first, u"unlocked"_s);
        EXPECT_EQ(world.events[0].second, (Row{{"role", c.role}}));
        world.waitForTheAnimation();
    }
}

// Lena unlocks first with the same appointments available, so nothing opening then is due to who
// she is and not to an empty list.
TEST(AppLockOverlay, ATherapistsUnlockOpensTheirCurrentAppointment)
{
    LockWorld world;
    const DateTime now = DateTime::now(world.clock);
    world.appointments = lock_test::appointmentsAround(now);

    // Someone else's unlock opens nothing.
    world.tap(kLena);
    world.type(u"2468"_s);
    drainEvents();
    EXPECT_EQ(world.poppedToFirst, 0);
    world.waitForTheAnimation();
    world.lock->lock();
    drainEvents();
    world.waitForTheAnimation();

    world.tap(kTina);
    world.type(u"8642"_s);
    drainEvents();
    // The way back to the first route happens once, and just one appointment is opened.
    EXPECT_EQ(world.poppedToFirst, 1);
    ASSERT_EQ(world.opened.size(), 1u);
    EXPECT_EQ(world.opened[0].appointment.id.value_or(0), 4);
    // The appointment chosen starts less than 30 minutes from now and has not ended yet.
    EXPECT_LT(world.opened[0].appointment.start, now.add(30min));
    EXPECT_GT(world.opened[0].appointment.end, now);
    world.waitForTheAnimation();
}

// A wrong four-digit try is held back until it is clear what the entry becomes. If it grows to six
// digits, the result of the six digits alone decides; if it is erased or the prompt is closed, it
// counts as one failure.
TEST(AppLockOverlay, AnOlderFourDigitPinCountsUnlessTheEntryEndsInTheRightPin)
{
    // The administrator's prompt asks for 6 digits and tries 4 on the way.
    const struct {
        const char* name;
        QString rightPin;
        // Runs with the administrator's prompt already open and does the typing for the case. The
        // failures and the lock state are compared afterwards.
        std::function<void(LockWorld&)> act;
        int failures;
        bool unlocked;
    } cases[] = {
        {"an older right 4-digit PIN unlocks, without a usage event", u"1234"_s,
         [](LockWorld& w) {
             w.type(u"1234"_s);
             EXPECT_TRUE(w.events.empty());
         },
         0, true},
        {"the wrong 4 digits completed to the right 6", u"123456"_s, [](LockWorld& w) { w.type(u"123456"_s); }, 0, true},
        {"the wrong 4 digits completed to a wrong 6", u"135790"_s, [](LockWorld& w) { w.type(u"123456"_s); }, 1, false},
        {"the wrong 4 digits erased", u"135790"_s,
         [](LockWorld& w) {
             w.type(u"1234"_s);
             w.erase();
         },
         1, false},
        {"the wrong 4 digits and the prompt closed", u"135790"_s,
         [](LockWorld& w) {
             w.type(u"1234"_s);
             w.overlay->closePrompt();
         },
         1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LockWorld world;
        // Replaces the PIN before the prompt opens. The prompt still asks for six digits even when
        // the right PIN is an older one with four.
        world.lock->pins[kAuthenticatedUserEntityKey] = c.rightPin;
        world.tap(kAuthenticatedUserEntityKey);
        ASSERT_TRUE(world.overlay->prompt());
        EXPECT_EQ(world.overlay->prompt()->pinLength, 6);
        EXPECT_EQ(world.overlay->prompt()->title, u"PIN von anna@praxis.de"_s);
        c.act(world);
        EXPECT_EQ(world.failures(kAuthenticatedUserEntityKey), c.failures);
        EXPECT_EQ(!world.lock->state().locked, c.unlocked);
        world.waitForTheAnimation();
    }

    // A wrong 4-digit try shows nothing; during a wait it is not even tried.
    LockWorld world;
    world.tap(kAuthenticatedUserEntityKey);
    world.type(u"1234"_s);
    EXPECT_EQ(world.promptError(), std::nullopt);
    // Clearing gives up the held try of 1234, which makes the first failure. The wrong 111111 is
    // the second, and with two failures the 20 second wait begins.
    world.overlay->promptDialog()->field()->clear();
    drainEvents();
    world.type(u"111111"_s);
    EXPECT_EQ(world.failures(kAuthenticatedUserEntityKey), 2);
    // Taken after the second failure, so the four digits typed next must leave it unchanged.
    const int calls = world.lock->unlockCalls;
    world.overlay->promptDialog()->field()->clear();
    world.type(u"1357"_s);
    EXPECT_EQ(world.lock->unlockCalls, calls);
    EXPECT_EQ(world.promptError(), std::optional<QString>(u"Zu viele Fehlversuche. Bitte warte noch 20 Sekunden."_s))
        << "the cleared wrong entry and the wrong completion made two failures";
}

// Starts from a default state that is not locked, so the input goes to the page and not to a lock
// screen.
TEST(AppLockOverlay, UserInputIsActivity)
{
    LockWorld world(AppLockState{});
    EXPECT_FALSE(world.overlay->isVisible());
    const int before = world.lock->activity;
    QTest::keyClick(world.page, Qt::Key_A);
    // Just a rise is expected and not a number, since one key click consists of a press and a
    // release.
    EXPECT_GT(world.lock->activity, before);
    // QTest keeps a button an earlier test pressed and never released: the move would be a drag.
    QTest::mouseRelease(world.window.window.windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));
    // Read after the release above, so that event cannot be mistaken for activity caused by the
    // move.
    const int afterKey = world.lock->activity;
    QTest::mouseMove(world.window.window.windowHandle(), QPoint(30, 30));
    EXPECT_EQ(world.lock->activity, afterKey) << "hovering is no activity";
    clickAt(world.page, QPoint(10, 10));
    EXPECT_GT(world.lock->activity, afterKey);
}

// Checks the panel alone with each possible answer, then the overlay that shows it in place of the
// tiles.
TEST(AppLockOverlay, TheQuestionnaireLockAsksForThePracticePin)
{
    const struct {
        PinVerificationResult result;
        std::optional<QString> message;
    } cases[] = {
        {PinVerificationResult::success, std::nullopt},
        {PinVerificationResult::missingPin, u"Für diese Praxis wurde kein Fragebogen-PIN vergeben."_s},
        {PinVerificationResult::forbidden, u"Dafür fehlt die Berechtigung."_s},
        {PinVerificationResult::unavailable, u"PIN konnte nicht geprüft werden."_s},
        {PinVerificationResult::invalidPin, u"PIN ist nicht korrekt."_s},
    };
    for (const auto& c : cases) {
        KitWindow window(600, 700);
        QStringList tried;
        // Stands in for the check and notes every PIN it is given. A single noted entry of 4711
        // means that the panel asked once, after the fourth digit, and not for the shorter entries
        // before it.
        auto* panel = window.add(new QuestionnairePinPanel([&](const QString& pin) {
            tried << pin;
            return c.result;
        }));
        window.show();
        EXPECT_EQ(panel->dialog()->title(), u"Fragebogen-PIN"_s);
        // There is nothing to cancel back to, so the panel must not offer a button for it.
        EXPECT_EQ(panel->dialog()->cancelButton(), nullptr);
        QTest::keyClicks(panel->dialog()->field(), u"4711"_s);
        drainEvents();
        EXPECT_EQ(tried, QStringList{u"4711"_s});
        EXPECT_EQ(panel->dialog()->shownError(), c.message);
    }

    AppLockState questionnaire = lockedState();
    questionnaire.questionnaireLock = true;
    LockWorld world(questionnaire);
    // The questionnaire lock and the lock screen exclude each other: while one exists the other is
    // null, and the end of this test checks the reverse.
    EXPECT_EQ(world.overlay->lockScreen(), nullptr);
    ASSERT_NE(world.overlay->questionnaireView(), nullptr);
    QTest::keyClicks(world.overlay->questionnaireView()->panel()->dialog()->field(), u"4711"_s);
    drainEvents();
    EXPECT_EQ(world.overlay->questionnaireView()->panel()->dialog()->shownError(),
              std::optional<QString>(u"PIN ist nicht korrekt."_s));
    EXPECT_TRUE(world.overlay->attempts().isEmpty()) << "no attempts are counted for the questionnaire PIN";

    // Handed back: the ordinary lock screen takes its place.
    world.lock->setState(lockedState());
    drainEvents();
    EXPECT_EQ(world.overlay->questionnaireView(), nullptr);
    EXPECT_NE(world.overlay->lockScreen(), nullptr);
}
