// The lock's decisions without a window: whose prompt opens, what a typed PIN does to the attempts and the
// waiting time, older 4-digit PINs in a 6-digit prompt, and the appointment a therapist's unlock opens.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "app/ui/office/screens/lock/app_lock_view_model.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/lock/scripted_lock.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using lock_test::admin;
using lock_test::kLena;
using lock_test::kTina;
using lock_test::lena;
using lock_test::lockedState;
using lock_test::ScriptedLock;
using lock_test::therapist;

// A view model wired to a scripted lock and a fake clock, with each callback recording what it was
// given. The callbacks capture `this`, so a LockModel has to stay where it was built. Each test
// builds its own world, and a table test that shares one world between steps depends on the order
// of those steps.
struct LockModel {
    FakeClock clock;
    std::shared_ptr<ScriptedLock> lock = std::make_shared<ScriptedLock>();
    std::vector<QString> events;
    std::vector<AppointmentWithDetails> appointments;
    std::vector<qint64> opened;
    int poppedToFirst = 0;
    std::unique_ptr<AppLockViewModel> vm;
    std::optional<QString> shownError;

    LockModel()
    {
        lock->pins = {{kAuthenticatedUserEntityKey, u"135790"_s}, {kLena, u"2468"_s}, {kTina, u"8642"_s}};
        // The people and the locked state are in place before the view model is built, so it
        // starts from them.
        lock->setState(lockedState());
        AppLockViewModel::Dependencies deps;
        deps.lock = lock;
        // An event is kept together with its role, so an unlock by a therapist reads
        // "unlocked:therapist".
        deps.track = [this](const QString& event, Row properties) {
            events.push_back(event + u':' + QString::fromStdString(properties["role"].get<std::string>()));
        };
        // The lambda is not a coroutine itself: it hands over to the member answer(), whose frame
        // holds only the pointer to this LockModel. No lambda capture has to outlive a suspension.
        deps.appointments = [this]() -> QCoro::Task<std::vector<AppointmentWithDetails>> { return answer(); };
        deps.popToFirstRoute = [this] { ++poppedToFirst; };
        deps.openAppointment = [this](const AppointmentWithDetails& a) { opened.push_back(a.appointment.id.value_or(0)); };
        vm = std::make_unique<AppLockViewModel>(std::move(deps), clock);
        // shownError stays empty until the signal fires, so std::nullopt means that no error was
        // signalled since the last reset, which differs from a signalled empty text.
        QObject::connect(vm.get(), &AppLockViewModel::promptErrorChanged, [this](const QString& text) { shownError = text; });
    }

    QCoro::Task<std::vector<AppointmentWithDetails>> answer() { co_return appointments; }
    // A key without an entry yields a default LockAttemptInfo, so a person who never failed reads
    // as 0.
    int failures(const QString& key) const { return vm->attempts().value(key).failedAttempts; }
    // The result of the open call is dropped here, and someone who still has to wait gets no
    // prompt, so a caller checks prompt() afterwards. Any key other than Tina's or Lena's opens
    // the signed-in user's prompt.
    void open(const QString& key)
    {
        if (key == kTina)
            vm->openTherapistPrompt(therapist(3, u"Tina"_s));
        else if (key == kLena)
            vm->openLocalUserPrompt(lena());
        else
            vm->openAuthenticatedUserPrompt();
    }
};

} // namespace

// The steps run in one world and build on each other: Tina's two failures start her 20 seconds,
// Lena fails once in between, and Tina's right PIN is accepted only after the clock has moved.
TEST(AppLockViewModel, FailedAttemptsMakeThePersonWaitAndARightPinClearsOnlyTheirCount)
{
    // Each step: the person, the typed PIN, then the failures, the error shown and whether the lock was asked.
    const struct {
        const char* step;
        QString key;
        QString pin;
        // Time that passes before the step; the clock stands still otherwise, which is why the
        // third step still reads the full 20 seconds.
        std::chrono::seconds wait;
        int failures;
        std::optional<QString> error;
        bool asked;
        bool unlocked;
    } steps[] = {
        {"a first wrong PIN counts", kTina, u"1111"_s, 0s, 1, u"PIN ist nicht korrekt."_s, true, false},
        {"the second makes the therapist wait 20 s", kTina, u"2222"_s, 0s, 2, u"PIN ist nicht korrekt."_s, true, false},
        {"while waiting the lock is not asked", kTina, u"8642"_s, 0s, 2,
         u"Zu viele Fehlversuche. Bitte warte noch 20 Sekunden."_s, false, false},
        {"another person is not held up", kLena, u"1357"_s, 0s, 1, u"PIN ist nicht korrekt."_s, true, false},
        {"after the wait the right PIN unlocks", kTina, u"8642"_s, 20s, 0, std::nullopt, true, true},
    };
    LockModel world;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        world.clock.advanceMicros(std::chrono::microseconds(s.wait).count());
        // The prompt is reopened only when the person changes. In the third step Tina is already
        // waiting and a new prompt would be refused, so her open one has to be reused to show what
        // a PIN typed during the wait does.
        if (!world.vm->prompt() || world.vm->prompt()->entityKey != s.key)
            world.open(s.key);
        ASSERT_TRUE(world.vm->prompt());
        world.shownError.reset();
        // unlockCalls adds up over all steps, so only the difference around submitPin tells
        // whether this step reached the lock.
        const int calls = world.lock->unlockCalls;
        world.vm->submitPin(s.pin);
        EXPECT_EQ(world.failures(s.key), s.failures);
        EXPECT_EQ(world.shownError, s.error);
        EXPECT_EQ(world.lock->unlockCalls > calls, s.asked);
        EXPECT_EQ(!world.lock->state().locked, s.unlocked);
    }
    EXPECT_EQ(world.failures(kLena), 1) << "the therapist's unlock leaves the local user's count";
    EXPECT_FALSE(world.vm->prompt()) << "an unlock closes the prompt";
    // One event for five steps: the failed and the held-up entries are not tracked.
    EXPECT_EQ(world.events, (std::vector<QString>{u"unlocked:therapist"_s}));
}

TEST(AppLockViewModel, APersonWhoHasToWaitGetsNoPromptAndAMissingPinIsNoAttempt)
{
    LockModel world;
    world.open(kLena);
    world.vm->submitPin(u"0000"_s);
    world.vm->submitPin(u"0001"_s);
    // Closed first, so that a prompt found after the refused open could only come from that call.
    world.vm->closePrompt();
    // Exact equality works because the fake clock has not moved since the second failure.
    EXPECT_EQ(world.vm->attempts().value(kLena).cooldownUntil, DateTime::now(world.clock).add(20s));
    EXPECT_FALSE(world.vm->openLocalUserPrompt(lena()));
    EXPECT_FALSE(world.vm->prompt());
    // The wait ends exactly at cooldownUntil: after 20 of 20 seconds the prompt opens again.
    world.clock.advanceMicros(std::chrono::microseconds(20s).count());
    EXPECT_TRUE(world.vm->openLocalUserPrompt(lena()));

    // Without an entry ScriptedLock answers missingPin before it compares anything, so even Tina's
    // usual PIN below is neither right nor wrong and her count stays 0.
    world.lock->pins.erase(kTina);
    ASSERT_TRUE(world.vm->openTherapistPrompt(therapist(3, u"Tina"_s)));
    EXPECT_EQ(world.vm->prompt()->title, u"PIN von Tina Thera"_s);
    EXPECT_EQ(world.vm->prompt()->subtitle, u"Bitte 4-stelligen PIN eingeben."_s);
    world.vm->submitPin(u"8642"_s);
    EXPECT_EQ(world.shownError, std::optional<QString>(u"Für diesen Therapeuten wurde noch kein PIN generiert."_s));
    EXPECT_EQ(world.failures(kTina), 0);
}

// A signed-in user without a PIN is never locked out: the tile asks for the account's password, a wrong one
// counts as a failed attempt, a check that cannot run says so, and the right one opens the device.
TEST(AppLockViewModel, ASignedInUserWithoutPinUnlocksWithTheAccountPassword)
{
    LockModel world;
    AppLockState state = lockedState();
    // No hash and no salt on the row is what turns the prompt from a PIN into a password.
    state.authenticatedUser = admin(false);
    world.lock->setState(state);
    // Runs whatever the state change has queued before the prompt is opened.
    lumrik::test::drainEvents();
    ASSERT_TRUE(world.vm->openAuthenticatedUserPrompt());
    ASSERT_TRUE(world.vm->prompt());
    EXPECT_TRUE(world.vm->prompt()->asksPassword());
    EXPECT_EQ(world.vm->prompt()->title, u"Passwort von anna@praxis.de"_s);

    const struct {
        const char* step;
        // Copied to the lock before each step; std::nullopt makes it answer unavailable.
        std::optional<QString> accountPassword;
        QString typed;
        std::optional<QString> error;
        int failures;
        bool unlocked;
    } steps[] = {
        {"nothing typed", u"Sehr-Geheim-2024"_s, u""_s, u"Bitte das Passwort eingeben."_s, 0, false},
        {"the check cannot run", std::nullopt, u"Sehr-Geheim-2024"_s,
         u"Passwort konnte nicht geprüft werden. Bitte später erneut versuchen."_s, 0, false},
        {"a wrong password counts", u"Sehr-Geheim-2024"_s, u"falsch"_s, u"Passwort ist nicht korrekt."_s, 1, false},
        {"the right one opens", u"Sehr-Geheim-2024"_s, u"Sehr-Geheim-2024"_s, std::nullopt, 0, true},
    };
    // One prompt serves all four steps: it stays open after an error, and the count goes 0, 0, 1
    // and back to 0 with the unlock.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        world.lock->password = s.accountPassword;
        world.shownError.reset();
        // submitPassword is a coroutine; waiting for it makes the checks below see its outcome.
        QCoro::waitFor(world.vm->submitPassword(s.typed));
        EXPECT_EQ(world.shownError, s.error);
        EXPECT_EQ(world.failures(kAuthenticatedUserEntityKey), s.failures);
        EXPECT_EQ(!world.lock->state().locked, s.unlocked);
    }
    EXPECT_FALSE(world.vm->prompt()) << "an unlock closes the prompt";
    EXPECT_EQ(world.events, (std::vector<QString>{u"unlocked:admin"_s}));
}

// A wrong 4-digit try may just be the start of a 6-digit PIN, so its failure is settled later: by
// the full entry, by erasing below four digits or by closing the prompt. With 1234 and then 123456
// against 135790 both tries are wrong, yet the count is 1, not 2.
TEST(AppLockViewModel, AnOlderFourDigitPinCountsOnceUnlessTheEntryEndsInTheRightPin)
{
    const struct {
        const char* name;
        QString rightPin;
        std::function<void(AppLockViewModel&)> act;
        int failures;
        bool unlocked;
        // A wrong 4-digit try is silent; only a wrong full entry shows an error.
        bool errorShown = false;
    } cases[] = {
        {"an older right PIN unlocks", u"1234"_s, [](AppLockViewModel& vm) { vm.submitLegacyPin(u"1234"_s); }, 0, true},
        {"completed to the right 6", u"123456"_s,
         [](AppLockViewModel& vm) {
             vm.submitLegacyPin(u"1234"_s);
             vm.submitPin(u"123456"_s);
         },
         0, true},
        {"completed to a wrong 6: counted once", u"135790"_s,
         [](AppLockViewModel& vm) {
             vm.submitLegacyPin(u"1234"_s);
             vm.submitPin(u"123456"_s);
         },
         1, false, true},
        {"erased below 4 digits", u"135790"_s,
         [](AppLockViewModel& vm) {
             vm.submitLegacyPin(u"1234"_s);
             // Four digits are still the whole older PIN; the following 3 is the step below that
             // length.
             vm.entryChanged(4);
             vm.entryChanged(3);
         },
         1, false},
        {"the prompt closed", u"135790"_s,
         [](AppLockViewModel& vm) {
             vm.submitLegacyPin(u"1234"_s);
             vm.closePrompt();
         },
         1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so no count, waiting time or shown error carries over.
        LockModel world;
        world.lock->pins[kAuthenticatedUserEntityKey] = c.rightPin;
        ASSERT_TRUE(world.vm->openAuthenticatedUserPrompt());
        // The signed-in user's prompt takes six digits even when the right PIN has four, and
        // although ScriptedLock::pinLengthForUserProfile answers 4.
        EXPECT_EQ(world.vm->prompt()->pinLength, 6);
        EXPECT_EQ(world.vm->prompt()->legacyPinLength, std::optional<int>(4));
        c.act(*world.vm);
        EXPECT_EQ(world.failures(kAuthenticatedUserEntityKey), c.failures);
        EXPECT_EQ(!world.lock->state().locked, c.unlocked);
        EXPECT_EQ(world.shownError.has_value(), c.errorShown);
    }
}

TEST(AppLockViewModel, ATherapistsUnlockReturnsToTheFirstRouteAndOpensTheirCurrentAppointment)
{
    LockModel world;
    const DateTime now = DateTime::now(world.clock);
    world.appointments = lock_test::appointmentsAround(now);
    // Called directly, without a prompt or a PIN, so only the steps after an unlock are tested
    // here.
    world.vm->afterTherapistUnlock(3);
    // The appointments arrive through a coroutine, so the events are drained before the results
    // are checked.
    lumrik::test::drainEvents();
    EXPECT_EQ(world.poppedToFirst, 1);
    // Of therapist 3's rows, 4 began 10 minutes ago, 2 begins in 20 minutes and 1 in 40. The
    // earliest start within the limit wins, hence 4.
    EXPECT_EQ(world.opened, (std::vector<qint64>{4}));

    world.appointments = {lock_test::appointmentOf(now, 5, 3, 40min, 70min)};
    world.vm->afterTherapistUnlock(3);
    lumrik::test::drainEvents();
    // The return to the first route happens even when no appointment is opened.
    EXPECT_EQ(world.poppedToFirst, 2);
    EXPECT_EQ(world.opened.size(), 1u) << "nothing starts within 30 minutes";
}
