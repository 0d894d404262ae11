/*
 * Checks whenAll, detach, withTimeout and SharedTask in virtual time: the FakeScheduler moves only
 * when a test advances it, so orders and deadlines are exact to the millisecond. Small coroutines
 * wait on it, note that they ended and then return or throw. A QCoro task starts running when it
 * is called, so work up to the first suspension is done before the function under test sees the
 * task. Tests advance the clock until a task is ready and then read its value or error through
 * endedWith(); errors that nobody awaits are looked for in UncaughtErrors or the log.
 */
#include <algorithm>
#include <chrono>
#include <coroutine>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/async/async.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/qt_printers.h"
#include "tests/support/uncaught_errors.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using lumrik::test::UncaughtErrors;

namespace {

using Ms = std::chrono::milliseconds;

// A step of work that ends after `delay` of virtual time, with `value` or with an error named after it.
QCoro::Task<int> step(Scheduler& scheduler, Ms delay, int value, bool fails, std::vector<int>* ended)
{
    // A delay of 0 ms has to end without the scheduler being advanced: the whenAll cases with
    // steps at 0 count on tasks that are finished before the call.
    co_await scheduler.delay(delay);
    // Noted before the throw, so a failing step counts as ended too.
    ended->push_back(value);
    if (fails)
        throw StateError(QStringLiteral("step %1 failed").arg(value));
    co_return value;
}

QCoro::Task<void> voidStep(Scheduler& scheduler, Ms delay, int value, bool fails, std::vector<int>* ended)
{
    // Drops the value; an error of the inner step passes through this co_await to whoever awaits
    // the void task.
    co_await step(scheduler, delay, value, fails, ended);
}

// What a finished task ended with. Only for tasks that are ready: then the co_await does not suspend.
template<typename T>
struct Ended {
    // StoredValue gives a void task something to hold as well, so has_value() tells success for
    // both kinds.
    std::optional<async_detail::StoredValue<T>> value;
    std::optional<QString> error;
};

// A coroutine only because it has to co_await. With a ready task it runs to its end inside the
// call, so the caller finds out filled on return.
template<typename T>
QCoro::Task<void> readEnded(QCoro::Task<T>* task, Ended<T>* out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await *task;
            out->value.emplace();
        } else {
            out->value.emplace(co_await *task);
        }
    } catch (...) {
        out->error = describeError(std::current_exception());
    }
}

// The task has to be ready: readEnded() gets a pointer to the local out and its own task is
// dropped, so it must not suspend and go on after this function has returned.
template<typename T>
Ended<T> endedWith(QCoro::Task<T>& task)
{
    EXPECT_TRUE(task.isReady());
    Ended<T> out;
    readEnded(&task, &out);
    return out;
}

// Stands in for a network reply that an abort ends at once, from inside the abort call.
struct Gate {
    // Room for one waiter; it is empty while nobody waits.
    std::coroutine_handle<> waiter;
    bool isOpen = false;

    auto wait()
    {
        struct Awaiter {
            Gate& gate;
            // Once the gate is open a wait goes straight through without suspending.
            bool await_ready() const noexcept { return gate.isOpen; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { gate.waiter = handle; }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }
    void open()
    {
        // Set before the resume, because the resumed coroutine may reach another wait() while
        // still inside this call.
        isOpen = true;
        // The handle is taken out before it is resumed, so a second open() cannot resume the same
        // coroutine again. Without a waiter only the flag is set.
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

// Throws from within Gate::open(), so the task has already failed when open() returns to its
// caller.
QCoro::Task<int> abortedWhenOpened(Gate* gate)
{
    co_await gate->wait();
    throw StateError(QStringLiteral("aborted"));
}

} // namespace

// Each case runs twice, with int and with void tasks, and both must agree on the error.
TEST(AsyncWhenAll, WaitsForEveryTaskThenGivesValuesInListOrderOrTheFirstErrorInTime)
{
    struct Step {
        int delayMs;
        bool fails;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<QString> wantError;
    };
    // In the second case step 2 fails at 100 ms and step 1 at 200 ms, so step 2's error wins
    // although it stands later in the list; the result still comes only at 300 ms, when step 0 is
    // done.
    const Case cases[] = {
        {"all succeed, finishing out of order", {{300, false}, {100, false}, {200, false}}, std::nullopt},
        {"earliest failure in time wins over list order", {{300, false}, {200, true}, {100, true}}, "step 2 failed"},
        {"a failure first in time, the slowest task last", {{100, true}, {300, false}}, "step 0 failed"},
        {"failed before whenAll was called wins", {{200, true}, {0, true}}, "step 1 failed"},
        {"all failed before the call: list order", {{0, true}, {0, true}}, "step 0 failed"},
        {"no tasks", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int lastMs = 0;
        for (const auto& s : c.steps)
            lastMs = std::max(lastMs, s.delayMs);
        // Step i returns i, so the values wanted are 0, 1, 2 in list order, even though the first
        // case ends in the order 1, 2, 0.
        std::vector<int> want(c.steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            want[i] = static_cast<int>(i);

        FakeClock clock(0);
        FakeScheduler scheduler(clock);
        std::vector<int> ended;
        std::vector<int> endedVoid;
        std::vector<QCoro::Task<int>> tasks;
        std::vector<QCoro::Task<void>> voidTasks;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& s = c.steps[i];
            tasks.push_back(step(scheduler, Ms(s.delayMs), static_cast<int>(i), s.fails, &ended));
            voidTasks.push_back(voidStep(scheduler, Ms(s.delayMs), static_cast<int>(i), s.fails, &endedVoid));
        }
        // Steps with 0 ms are over by now. In the fourth case step 1 has therefore failed already
        // and beats step 0, which fails at 200 ms.
        auto all = whenAll(std::move(tasks));
        auto allVoid = whenAll(std::move(voidTasks));

        // One millisecond before the slowest step nothing may be ready, not even after a failure.
        // Cases without a delay skip this, as there is no earlier moment to look at.
        if (lastMs > 0) {
            scheduler.advance(Ms(lastMs - 1));
            EXPECT_FALSE(all.isReady());
            EXPECT_FALSE(allVoid.isReady());
            scheduler.advance(1ms);
        }
        ASSERT_TRUE(all.isReady());
        ASSERT_TRUE(allVoid.isReady());
        // A failure does not cut the others short: every step still reaches its end.
        EXPECT_EQ(ended.size(), c.steps.size());
        EXPECT_EQ(endedVoid.size(), c.steps.size());

        const auto result = endedWith(all);
        const auto resultVoid = endedWith(allVoid);
        EXPECT_EQ(result.error, c.wantError);
        EXPECT_EQ(resultVoid.error, c.wantError);
        if (!c.wantError) {
            EXPECT_EQ(result.value, std::optional<std::vector<int>>(want));
            EXPECT_TRUE(resultVoid.value.has_value());
        }
    }
}

namespace {

QCoro::Task<void> workThenFail(Scheduler& scheduler, std::vector<QString>* steps)
{
    const QString name = QStringLiteral("import of a long file"); // lives in the frame across suspensions
    steps->push_back(name + u" started"_s);
    co_await scheduler.delay(1s);
    steps->push_back(name + u" half"_s);
    co_await scheduler.delay(1s);
    steps->push_back(name + u" done"_s);
    throw StateError(QStringLiteral("kaputt after ") + name);
}

// Its answer of 42 has no reader once detached; the steps show that it still ran on after its
// delay.
QCoro::Task<int> workThenAnswer(Scheduler& scheduler, std::vector<QString>* steps)
{
    co_await scheduler.delay(1s);
    steps->push_back(QStringLiteral("answered"));
    co_return 42;
}

QCoro::Task<void> failAtOnce()
{
    throw ArgumentError(QStringLiteral("sofort"));
    // Never reached, but it makes this function a coroutine: the error is then stored in the
    // returned task and does not fly out of the call itself.
    co_return;
}

} // namespace

TEST(AsyncDetach, RunsToTheEndAfterSuspendingAndReportsAnEscapingError)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    UncaughtErrors errors;
    std::vector<QString> steps;

    detach(workThenFail(scheduler, &steps));
    detach(workThenAnswer(scheduler, &steps));
    // Only the first task has work before its first delay, and that was done as soon as it was
    // called.
    EXPECT_EQ(steps, std::vector<QString>{u"import of a long file started"_s});
    scheduler.advance(1s);
    // At 1 s the first task is halfway and the second has answered; the error comes only at 2 s.
    EXPECT_TRUE(errors.messages.empty());
    scheduler.advance(1s);

    const std::vector<QString> wantSteps{u"import of a long file started"_s, u"import of a long file half"_s,
                                         u"answered"_s, u"import of a long file done"_s};
    EXPECT_EQ(steps, wantSteps);
    EXPECT_EQ(errors.messages, std::vector<QString>{u"kaputt after import of a long file"_s});
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    detach(failAtOnce()); // failed before detach was called
    // The task had failed already, so detach reports the error before it returns and no advance is
    // needed.
    EXPECT_EQ(errors.messages.back(), u"sofort"_s);
}

TEST(AsyncDetach, DefaultHandlerLogsTheError)
{
    DevLogCapture log;
    // An empty handler brings the default one into play. The previous handler is kept and put
    // back, so that later tests report as before.
    const auto previous = setUncaughtErrorHandler({});
    detach(failAtOnce());
    setUncaughtErrorHandler(previous);
    EXPECT_EQ(log.lines(), QStringList{u"❌ Uncaught error: sofort"_s});
}

namespace {

QCoro::Task<int> answerAfter(Scheduler& scheduler, Ms delay, bool fails, int* endedCount)
{
    co_await scheduler.delay(delay);
    // Counted before the throw, so a late failure shows up as an ended task as well.
    ++*endedCount;
    if (fails)
        throw StateError(QStringLiteral("late failure"));
    co_return 7;
}

} // namespace

TEST(AsyncWithTimeout, GivesTheResultBeforeTheDeadline)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    int ended = 0;
    int timeouts = 0;
    std::vector<int> voidEnded;
    auto task = withTimeout(answerAfter(scheduler, 1s, false, &ended), 2s, scheduler, [&] { ++timeouts; });
    // Fails at 1 s, before its deadline of 2 s, and must come out with its own error and not as a
    // timeout.
    auto voidTask = withTimeout(voidStep(scheduler, 1s, 3, true, &voidEnded), 2s, scheduler, [&] { ++timeouts; });
    scheduler.advance(1s);
    EXPECT_EQ(endedWith(task).value, std::optional<int>(7));
    EXPECT_EQ(endedWith(voidTask).error, std::optional<QString>(u"step 3 failed"_s));
    EXPECT_EQ(scheduler.pendingTimers(), 0u); // the deadline timers went with the results
    // Goes well past the 2 s mark: a deadline still armed would raise the counter now.
    scheduler.advance(5s);
    EXPECT_EQ(timeouts, 0);
}

TEST(AsyncWithTimeout, ThrowsAfterTheDeadlineAndDropsTheLateResult)
{
    struct Case {
        const char* name;
        bool lateFailure;
    };
    const Case cases[] = {{"late value", false}, {"late error", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(0);
        FakeScheduler scheduler(clock);
        UncaughtErrors errors;
        int ended = 0;
        int timeouts = 0;
        auto task = withTimeout(answerAfter(scheduler, 5s, c.lateFailure, &ended), 2s, scheduler,
                                [&] { ++timeouts; });
        // One millisecond before the deadline the task is still open and the timeout callback has
        // not run; the next one brings both.
        scheduler.advance(1999ms);
        EXPECT_FALSE(task.isReady());
        EXPECT_EQ(timeouts, 0);
        scheduler.advance(1ms);
        const auto result = endedWith(task);
        EXPECT_EQ(result.error, std::optional<QString>(u"timed out after 2000 ms"_s));
        EXPECT_EQ(timeouts, 1);

        scheduler.advance(3s); // the task ends now; nobody waits for it any more
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(timeouts, 1);
        // A late error is dropped just like a late value; it must not turn up as uncaught.
        EXPECT_TRUE(errors.messages.empty());
    }
}

TEST(AsyncWithTimeout, AnAbortThatEndsTheTaskAtOnceStillCountsAsTimeout)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    UncaughtErrors errors;
    Gate reply;
    // The callback ends the task from inside the timeout: open() resumes it and it throws
    // "aborted" before the callback returns. The caller must still see the timeout and not that
    // error.
    auto task = withTimeout(abortedWhenOpened(&reply), 90s, scheduler, [&] { reply.open(); });
    scheduler.advance(90s);
    const auto result = endedWith(task);
    EXPECT_EQ(result.error, std::optional<QString>(u"timed out after 90000 ms"_s));
    EXPECT_TRUE(errors.messages.empty());
}

namespace {

QCoro::Task<QString> produce(Scheduler& scheduler, bool fails, int* runs)
{
    // Counts starts, which shows whether sharing runs the work more than once.
    ++*runs;
    co_await scheduler.delay(1s);
    if (fails)
        throw BackendError(QStringLiteral("load failed"), QStringLiteral("500"));
    co_return QStringLiteral("Praxis am Markt");
}

// Takes the shared task by value, so the waiting frame holds its own copy and does not depend on
// the caller's object.
QCoro::Task<QString> awaitShared(SharedTask<QString> shared)
{
    co_return co_await shared.get();
}

} // namespace

TEST(AsyncSharedTask, EveryAwaiterGetsTheOneResult)
{
    struct Case {
        const char* name;
        bool fails;
        Ended<QString> want;
    };
    const Case cases[] = {
        {"value", false, {.value = u"Praxis am Markt"_s, .error = std::nullopt}},
        {"error", true, {.value = std::nullopt, .error = u"load failed"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(0);
        FakeScheduler scheduler(clock);
        int runs = 0;
        // Declared outside the block, so the results are read after the test's own SharedTask
        // object is gone.
        std::vector<QCoro::Task<QString>> awaiters;
        {
            SharedTask<QString> shared(produce(scheduler, c.fails, &runs));
            for (int i = 0; i < 3; ++i)
                awaiters.push_back(awaitShared(shared));
            EXPECT_FALSE(shared.isDone());
            EXPECT_FALSE(awaiters[0].isReady());
            scheduler.advance(1s);
            EXPECT_TRUE(shared.isDone());
            awaiters.push_back(shared.get()); // after the end: ready at once
        }
        // Four awaiters, three before the end and one after it, but the work ran once.
        EXPECT_EQ(runs, 1);
        for (auto& awaiter : awaiters) {
            const auto result = endedWith(awaiter);
            EXPECT_EQ(result.value, c.want.value);
            EXPECT_EQ(result.error, c.want.error);
        }
    }
}

namespace {

QCoro::Task<void> awaitSharedVoid(SharedTask<void> shared)
{
    co_await shared.get();
}

} // namespace

TEST(AsyncSharedTask, TasksWithoutValueShareTheirError)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    std::vector<int> ended;
    SharedTask<void> shared(voidStep(scheduler, 1s, 4, true, &ended));
    auto first = awaitSharedVoid(shared);
    auto second = awaitSharedVoid(shared);
    scheduler.advance(1s);
    // Both awaiters get the error of a single run, so the step ended once.
    EXPECT_EQ(ended, std::vector<int>{4});
    EXPECT_EQ(endedWith(first).error, std::optional<QString>(u"step 4 failed"_s));
    EXPECT_EQ(endedWith(second).error, std::optional<QString>(u"step 4 failed"_s));
}
