// One-time hints: one bubble at a time in the whole program, waiting while something covers the screen,
// remembered per person once seen.
#include <memory>

#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/services/communication/one_time_hint_memory.h"
#include "app/ui/shared/main/one_time_hint_gate.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/hints/one_time_hint.h"
#include "app/ui/shared/views/hints/ready_hints.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/access/state_app_lock.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace one_time_hint_test {

struct HintWorld {
    FakeClock clock;
    // Built on clock, which therefore has to stay declared above it.
    FakeScheduler scheduler{clock};
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    // With no lock state to name a person, the memory files a hint under the device, as in
    // one_time_hint_first_device.
    std::shared_ptr<OneTimeHintMemory> memory =
        std::make_shared<OneTimeHintMemory>(preferences, [] { return std::optional<AppLockState>(); });
    KitWindow window{1000, 700};

    // The target gets a minimum size because an empty widget has none of its own for the bubble to
    // be placed against. Without a lock the hint has no unlocking to wait for.
    OneTimeHint* hint(const QString& id, bool markSeenOnShow = false, std::shared_ptr<AppLockService> lock = {})
    {
        auto* target = new QWidget;
        target->setMinimumSize(120, 40);
        return window.add(new OneTimeHint(target,
                                          {.hintId = id,
                                           .title = u"Schnellansicht"_s,
                                           .message = u"Shift+Klick öffnet die Schnellansicht."_s,
                                           .icon = Symbols::info,
                                           .preferredSide = HintBubbleSide::belowTarget,
                                           .markSeenOnShow = markSeenOnShow},
                                          {.memory = memory, .appLock = std::move(lock), .scheduler = &scheduler}),
                          Qt::AlignLeft);
    }

    // The next frame: queued events, then the zero-delay tries.
    void frame()
    {
        // The first settle lets queued events ask for their tries, flush runs the tries that are
        // due without moving time on, and the second settle delivers what those tries caused. A
        // hint still waiting out a delay stays hidden.
        KitWindow::settle();
        scheduler.flush();
        KitWindow::settle();
    }
};


// The window is 1400 wide. A target from 1200 to 1300 leaves 100 on its right, too little, so the
// bubble goes to the left. A target from 200 to 1200 leaves 200 on either side, and with neither
// enough the preferred side is kept. A bubble below its target is not moved sideways.
TEST(OneTimeHintSide, MovesAwayFromAnEdgeOnlyWhenTheOtherSideHasRoom)
{
    struct Case {
        const char* name;
        HintBubbleSide preferred;
        QRect target;
        HintBubbleSide want;
    };
    using enum HintBubbleSide;
    const Case cases[] = {
        {"right edge, room on the left", rightOfTarget, QRect(1200, 100, 100, 40), leftOfTarget},
        {"right edge, no room either side", rightOfTarget, QRect(200, 100, 1000, 40), rightOfTarget},
        {"room on the right", rightOfTarget, QRect(100, 100, 100, 40), rightOfTarget},
        {"left edge, room on the right", leftOfTarget, QRect(100, 100, 50, 40), rightOfTarget},
        {"left with room", leftOfTarget, QRect(600, 100, 50, 40), leftOfTarget},
        {"below stays", belowTarget, QRect(1300, 100, 50, 40), belowTarget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OneTimeHint::resolveSide(c.preferred, c.target, 1400), c.want);
    }
}

// Both hints are ready in the same frame, but the program has one slot, which the first takes. The
// second gets it in the frame after the first is closed.
TEST(OneTimeHintTest, OneBubbleAtATimeAndTheNextAfterVerstanden)
{
    HintWorld world;
    OneTimeHint* first = world.hint(u"first"_s, true);
    OneTimeHint* second = world.hint(u"second"_s);
    world.window.show();
    world.frame();

    ASSERT_TRUE(first->isShowingBubble());
    EXPECT_FALSE(second->isShowingBubble());
    EXPECT_EQ(OneTimeHint::current(), first);
    EXPECT_TRUE(world.preferences->contains(u"one_time_hint_first_device"_s)) << "seen as soon as shown";
    ASSERT_NE(first->bubble(), nullptr);
    EXPECT_EQ(first->bubble()->button()->text(), u"Verstanden"_s);
    EXPECT_LE(first->bubble()->cardRect().width(), 280);
    // The target's own y counts from its parent, so it is mapped into the window before the two
    // are compared.
    EXPECT_GT(first->bubble()->y(), first->target()->mapTo(&world.window.window, QPoint(0, 0)).y()) << "below its target";

    first->bubble()->button()->click();
    world.frame();
    EXPECT_FALSE(first->isShowingBubble());
    EXPECT_TRUE(second->isShowingBubble());

    // A tap on the shade closes it as well; not marked on showing, it is not recorded as seen.
    QTest::mouseClick(second->shade(), Qt::LeftButton, {}, QPoint(5, 5));
    world.frame();
    EXPECT_FALSE(second->isShowingBubble());
    // The slot has to be empty again, or later hints would wait for a bubble that is gone.
    EXPECT_EQ(OneTimeHint::current(), nullptr);
    EXPECT_FALSE(world.memory->hasSeen(u"second"_s));
}

// Putting aside lies between closing and waiting: the bubble doesn't return by itself while its
// page stays, but the hint isn't finished either.
TEST(OneTimeHintTest, APressBesideTheBubbleReachesTheControlBeneathAndPutsTheBubbleAside)
{
    HintWorld world;
    int clicks = 0;
    auto* start = world.window.add(new QPushButton(u"Einrichtung starten"_s));
    QObject::connect(start, &QPushButton::clicked, [&clicks] { ++clicks; });
    OneTimeHint* hint = world.hint(u"over_a_button"_s);
    world.window.show();
    world.frame();
    ASSERT_TRUE(hint->isShowingBubble());

    // A press on the bubble's own text leaves it open.
    lumrik::test::clickAt(hint->bubble(), QPoint(20, 20));
    EXPECT_TRUE(hint->isShowingBubble());

    lumrik::test::clickAt(start);
    world.frame();
    EXPECT_EQ(clicks, 1) << "the first click is not swallowed by the shade";
    EXPECT_FALSE(hint->isShowingBubble());
    // Moves time well on, so that a delayed try would have run by now and brought the bubble back.
    world.scheduler.advance(5s);
    world.frame();
    EXPECT_FALSE(hint->isShowingBubble()) << "aside, not back after the next click";

    // Its page shown again: the hint, not closed with "Verstanden", comes back.
    hint->hide();
    hint->show();
    world.frame();
    EXPECT_TRUE(hint->isShowingBubble());
}

// After each obstacle the bubble must come back, so each step starts from a showing hint and ends
// with one.
TEST(OneTimeHintTest, WaitsForTheGateAndForWhatCoversItsTarget)
{
    HintWorld world;
    auto* pages = new QStackedWidget;
    OneTimeHint* hint = nullptr;
    {
        auto* target = new QWidget;
        hint = new OneTimeHint(target, {.hintId = u"covered"_s, .title = u"T"_s, .message = u"M"_s, .icon = Symbols::info},
                               {.memory = world.memory, .scheduler = &world.scheduler});
    }
    auto* other = new QWidget;
    // The hint is itself a page of the stack, so switching pages hides it together with its
    // target.
    pages->addWidget(hint);
    pages->addWidget(other);
    world.window.add(pages);
    world.window.show();
    world.frame();
    ASSERT_TRUE(hint->isShowingBubble());

    // Blocked twice: the bubble goes; one release is not enough.
    OneTimeHintGate::block();
    OneTimeHintGate::block();
    world.frame();
    EXPECT_FALSE(hint->isShowingBubble());
    OneTimeHintGate::release();
    world.frame();
    EXPECT_FALSE(hint->isShowingBubble());
    OneTimeHintGate::release();
    world.frame();
    EXPECT_TRUE(hint->isShowingBubble());

    // Another page put on top while the bubble shows: bubble and shade go, and come back with the page.
    pages->setCurrentWidget(other);
    world.frame();
    EXPECT_FALSE(hint->isShowingBubble());
    EXPECT_EQ(OneTimeHint::current(), nullptr);
    pages->setCurrentWidget(hint);
    world.frame();
    ASSERT_TRUE(hint->isShowingBubble());

    // Another page on top: the hint waits and returns with its page.
    OneTimeHintGate::block();
    pages->setCurrentWidget(other);
    OneTimeHintGate::release();
    world.frame();
    EXPECT_FALSE(hint->isShowingBubble());
    pages->setCurrentWidget(hint);
    world.frame();
    EXPECT_TRUE(hint->isShowingBubble());

    // A dialog over the window: the hint waits until a later try finds the window free.
    OneTimeHintGate::block();
    // The task is kept so that the end of the dialog can be awaited below. It opens behind the
    // shut gate, so the try after the release meets the dialog.
    QCoro::Task<std::optional<bool>> dialog = DialogAlert::show(&world.window.window, {.title = u"Frage"_s});
    OneTimeHintGate::release();
    world.frame();
    EXPECT_FALSE(hint->isShowingBubble());
    auto* alert = qobject_cast<DialogAlert*>(DialogHost::openHosts(&world.window.window).last()->card());
    alert->primaryButton()->button()->click();
    // Waits until the dialog has really finished, since a try before that would still find the
    // window covered.
    QCoro::waitFor(std::move(dialog));
    // Switching the hint off and on asks for a fresh try.
    hint->setHintEnabled(false);
    hint->setHintEnabled(true);
    world.frame();
    EXPECT_TRUE(hint->isShowingBubble());
}

// The bubble goes as soon as the lock is published, but its return is put off by kUnlockDelay,
// counted from unlocking.
TEST(OneTimeHintTest, LockingHidesTheBubbleUntilASecondAfterUnlocking)
{
    HintWorld world;
    auto lock = std::make_shared<StateAppLock>();
    lock->setState(AppLockState{});
    OneTimeHint* hint = world.hint(u"locked"_s, false, lock);
    world.window.show();
    // The hint is given the full delay before its first frame, so the test does not depend on
    // whether a hint with a lock starts out waiting.
    world.scheduler.advance(OneTimeHint::kUnlockDelay);
    world.frame();
    ASSERT_TRUE(hint->isShowingBubble());

    AppLockState locked;
    locked.locked = true;
    lock->setState(locked);
    world.frame();
    EXPECT_FALSE(hint->isShowingBubble());

    lock->setState(AppLockState{});
    // A frame moves no time on, so the delay has not begun to run down and the bubble must still
    // be missing.
    world.frame();
    EXPECT_FALSE(hint->isShowingBubble()) << "not at once";
    world.scheduler.advance(OneTimeHint::kUnlockDelay);
    world.frame();
    EXPECT_TRUE(hint->isShowingBubble());
}

// The wait has to be counted from the change to unlocked. Publishing the same state again must not
// start it over.
TEST(OneTimeHintTest, AnUnlockedStatePublishedAgainAndAgainDoesNotPutTheHintOff)
{
    HintWorld world;
    auto lock = std::make_shared<StateAppLock>();
    AppLockState locked;
    locked.locked = true;
    lock->setState(locked);
    OneTimeHint* hint = world.hint(u"republished"_s, false, lock);
    world.window.show();
    world.frame();
    ASSERT_FALSE(hint->isShowingBubble());

    lock->setState(AppLockState{});
    // The same unlocked state again every half second, as other changes of the lock state publish it.
    for (int i = 0; i < 4 && !hint->isShowingBubble(); ++i) {
        // Four rounds of 500 ms make two seconds, and the bubble is due after one, in the second
        // round. If each publication restarted the wait, no more than half a second would ever
        // pass in one go and the loop would end without a bubble.
        world.scheduler.advance(500ms);
        lock->setState(AppLockState{});
        world.frame();
    }
    EXPECT_TRUE(hint->isShowingBubble()) << "a second after unlocking, not after the last publication";
}

// The hint is remembered under the therapist's id, so the same preferences give different results
// for therapists 7 and 8.
TEST(OneTimeHintTest, TheHelpHintShowsOncePerTherapistAndWaitsForAModalDialog)
{
    HintWorld world;
    auto lock = std::make_shared<StateAppLock>();
    AppLockState therapist;
    therapist.activeAccessType = ActiveAccessType::therapist;
    therapist.activeTherapistId = 7;
    lock->setState(therapist);
    // The world's own memory knows no person, so this one reads the lock's current state. After
    // the change to therapist 8 it looks under another key without being rebuilt.
    auto memory = std::make_shared<OneTimeHintMemory>(world.preferences, [lock] { return lock->state(); });
    const OneTimeHint::Services services{.memory = memory, .appLock = lock, .scheduler = &world.scheduler};

    // A modal dialog over the window holds it back.
    QDialog modal(&world.window.window);
    modal.setModal(true);
    modal.show();
    auto* help = new KiHelpHint(new QWidget, services);
    help->target()->setMinimumSize(40, 40);
    world.window.add(help, Qt::AlignLeft);
    world.window.show();
    world.frame();
    EXPECT_FALSE(help->isShowingBubble());
    modal.close();
    // Raising the revision makes the waiting hint try again now that the modal dialog is closed.
    OneTimeHintGate::raiseDismissRevision();
    world.frame();
    ASSERT_TRUE(help->isShowingBubble());
    EXPECT_EQ(help->bubble()->title(), u"Deine KI-Hilfe"_s);
    EXPECT_EQ(help->resolvedSide(), HintBubbleSide::rightOfTarget);
    // The entry is there before the button is clicked, so this hint is marked as seen when it
    // shows. A missing entry would read as false.
    EXPECT_TRUE(world.preferences->getBool(u"one_time_hint_ki_help_therapist_7"_s).value_or(false));
    help->bubble()->button()->click();
    world.frame();
    // Deleted so that the next hint is a new object, which can know from the preferences alone
    // that therapist 7 has seen it.
    delete help;

    // The same therapist: not again; another one: shown.
    auto* again = world.window.add(new KiHelpHint(new QWidget, services), Qt::AlignLeft);
    world.frame();
    EXPECT_FALSE(again->isShowingBubble());
    delete again;
    therapist.activeTherapistId = 8;
    lock->setState(therapist);
    auto* other = world.window.add(new KiHelpHint(new QWidget, services), Qt::AlignLeft);
    // Lets the unlock delay pass after the new state, so a hint still waiting can't be mistaken
    // for one already seen.
    world.scheduler.advance(OneTimeHint::kUnlockDelay);
    world.frame();
    EXPECT_TRUE(other->isShowingBubble());
}

// The first constructor argument starts the hint disabled. It then shows in the frame after it is
// enabled.
TEST(OneTimeHintTest, TheHeldMailsHintShowsOnlyWhileEnabled)
{
    HintWorld world;
    const OneTimeHint::Services services{.memory = world.memory, .scheduler = &world.scheduler};
    auto* held = world.window.add(new HeldMailsHint(false, new QWidget, services), Qt::AlignLeft);
    held->target()->setMinimumSize(40, 40);
    world.window.show();
    world.frame();
    EXPECT_FALSE(held->isShowingBubble());
    held->setHintEnabled(true);
    world.frame();
    ASSERT_TRUE(held->isShowingBubble());
    EXPECT_EQ(held->bubble()->title(), u"Terminpläne zum Versand"_s);
    held->setHintEnabled(false);
    // No frame lies between this check and the switching off, so disabling has to hide the bubble
    // at once.
    EXPECT_FALSE(held->isShowingBubble());
}

} // namespace one_time_hint_test
