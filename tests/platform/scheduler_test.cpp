/*
 * Drives timers by virtual time: each test starts a FakeClock at 0, and advance() moves it and
 * runs the callbacks that fall due on the way, so no test waits in real time. Delays are given as
 * durations, while the clock reads in microseconds. A timer lives as long as its Subscription,
 * which is why the tests keep the returned objects in variables.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "platform/time/fake_scheduler.h"

using namespace std::chrono_literals;

TEST(FakeScheduler, FiresInDueOrderWithTheClockAtEachDueTime)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    std::vector<std::pair<int, qint64>> fired;
    auto late = scheduler.singleShot(300ms, [&] { fired.emplace_back(3, clock.nowMicros()); });
    auto early = scheduler.singleShot(100ms, [&] { fired.emplace_back(1, clock.nowMicros()); });
    auto tick = scheduler.periodic(150ms, [&] { fired.emplace_back(2, clock.nowMicros()); });
    scheduler.advance(310ms);
    // At 300 ms the single shot and the second periodic tick are both due, and the single shot
    // goes first. The next tick would be at 450 ms, outside the window.
    const std::vector<std::pair<int, qint64>> want{{1, 100'000}, {2, 150'000}, {3, 300'000}, {2, 300'000}};
    EXPECT_EQ(fired, want);
    EXPECT_EQ(clock.nowMicros(), 310'000);
}

TEST(FakeScheduler, CancelledAndDroppedTimersNeverFire)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    int fired = 0;
    auto cancelled = scheduler.singleShot(10ms, [&] { ++fired; });
    cancelled.cancel();
    { auto dropped = scheduler.singleShot(10ms, [&] { ++fired; }); }
    // Declared before the timer so the callback can capture it by reference; without the cancel
    // there would be ten ticks in 100 ms.
    Subscription self;
    self = scheduler.periodic(10ms, [&] {
        ++fired;
        self.cancel(); // a periodic timer may end itself from its callback
    });
    scheduler.advance(100ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(FakeScheduler, TimersScheduledByCallbacksFireWithinTheWindow)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    std::vector<qint64> at;
    // Lives outside the callback, because a local there would drop the new timer on return.
    Subscription second;
    auto first = scheduler.singleShot(10ms, [&] {
        at.push_back(clock.nowMicros());
        second = scheduler.singleShot(20ms, [&] { at.push_back(clock.nowMicros()); });
    });
    scheduler.advance(25ms);
    // The second delay counts from the callback's time: 10 + 20 = 30 ms, beyond the first window
    // of 25 ms.
    EXPECT_EQ(at, (std::vector<qint64>{10'000}));
    scheduler.advance(5ms);
    EXPECT_EQ(at, (std::vector<qint64>{10'000, 30'000}));
}

namespace {
QCoro::Task<int> waitThenAnswer(Scheduler& scheduler, std::vector<int>* steps)
{
    steps->push_back(1);
    co_await scheduler.delay(2s);
    steps->push_back(2);
    co_return 42;
}
} // namespace

TEST(FakeScheduler, DelayResumesWhenVirtualTimePasses)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    std::vector<int> steps;
    auto task = waitThenAnswer(scheduler, &steps);
    EXPECT_EQ(steps, (std::vector<int>{1}));
    // One millisecond short of the 2 s delay; the next advance lands exactly on it.
    scheduler.advance(1999ms);
    EXPECT_FALSE(task.isReady());
    scheduler.advance(1ms);
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
}
