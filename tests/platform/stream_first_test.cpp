// first(): awaiting the first event of a stream; yieldToEventLoop(): letting queued deliveries go out.
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "platform/async/outcome.h"
#include "platform/async/yield.h"
#include "platform/errors/errors.h"
#include "platform/reactive/first.h"
#include "platform/reactive/stream_controller.h"
#include "tests/support/event_loop.h"

namespace {

// Both parameters are taken by value, so the coroutine frame owns the task and a share of the
// outcome while it is suspended.
template<class T>
QCoro::Task<void> keepOutcome(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    *out = co_await outcomeOf(std::move(task));
}

// Starts the task without waiting for it. The coroutine keeps running after its own Task object is
// dropped, so the caller drains events, checks isSet() and then calls take().
template<class T>
std::shared_ptr<Outcome<T>> started(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    keepOutcome(std::move(task), out);
    return out;
}

} // namespace

TEST(StreamFirst, TakesTheFirstValueAndStopsListening)
{
    StreamController<int> source;
    auto first1 = started(first(source.stream()));
    EXPECT_TRUE(source.hasListener());
    source.add(7);
    // Added before events are drained, so a second value is already there when the first is
    // delivered; the result must still be 7.
    source.add(8);
    lumrik::test::drainEvents();
    ASSERT_TRUE(first1->isSet());
    EXPECT_EQ(first1->take(), 7);
    EXPECT_FALSE(source.hasListener());
}

TEST(StreamFirst, FailsWithTheFirstErrorOrWhenTheStreamEndsEmpty)
{
    StreamController<int> failing;
    auto failed = started(first(failing.stream()));
    failing.addError(std::make_exception_ptr(FormatError(QStringLiteral("kaputt"))));
    // A value following the error must not replace it as the outcome.
    failing.add(1);
    lumrik::test::drainEvents();
    ASSERT_TRUE(failed->isSet());
    EXPECT_THROW(failed->take(), FormatError);

    StreamController<int> empty;
    auto ended = started(first(empty.stream()));
    empty.close();
    lumrik::test::drainEvents();
    ASSERT_TRUE(ended->isSet());
    // A try block instead of EXPECT_THROW, because the message is checked as well.
    try {
        ended->take();
        FAIL() << "an empty stream has no first value";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("No element"));
    }
}

TEST(YieldToEventLoop, ResumesAfterWhatWasPostedBefore)
{
    StreamController<int> source;
    std::vector<int> seen;
    const Subscription listening = source.stream().listen([&](const int& value) { seen.push_back(value); });
    source.add(1);
    // The log pointer is a parameter, not a capture: parameters are copied into the coroutine
    // frame, while captures would live in the temporary lambda, which is gone by the time the
    // coroutine resumes.
    auto yielded = started([](std::vector<int>* log) -> QCoro::Task<std::size_t> {
        co_await yieldToEventLoop();
        co_return log->size();
    }(&seen));
    EXPECT_FALSE(yielded->isSet());
    lumrik::test::drainEvents();
    ASSERT_TRUE(yielded->isSet());
    EXPECT_EQ(yielded->take(), 1u); // the queued delivery went out first
}
