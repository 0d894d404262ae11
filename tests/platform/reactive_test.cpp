/*
 * Pins down when and in which order streams, subjects and operators deliver their events. Adding a
 * value only queues it, so the tests add, let the event loop run with drainEvents(), and then
 * compare what a Recorder or a lambda noted. Operators that depend on time run on a FakeScheduler
 * instead, where advance() moves the FakeClock and delivers what is queued, without real waiting.
 * Subscriptions are held in local variables throughout, because dropping one cancels it.
 */
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/stream_controller.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"

using namespace std::chrono_literals;
using lumrik::test::drainEvents;

namespace {

// Rethrowing is the standard way to look inside an exception_ptr. The pointer must not be null,
// and an exception not derived from std::exception passes through to the caller.
QString messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// What one listener saw, in order: values, error messages as "!message", the end as "done".
template<class T>
struct Recorder {
    std::vector<T> values;
    // Values are logged for int alone; with other types the log holds just errors and the end, and
    // `values` has the rest.
    QStringList log;
    int doneCount = 0;

    // The callbacks capture `this`, so the recorder must stay in place and outlive the
    // subscription. The tests declare it before the subscription, which destroys it afterwards.
    Subscription listenTo(const Stream<T>& stream)
    {
        return stream.listen(
            [this](const T& value) {
                values.push_back(value);
                if constexpr (std::is_same_v<T, int>)
                    log << QString::number(value);
            },
            [this](std::exception_ptr error) { log << u'!' + messageOf(error); },
            [this] {
                ++doneCount;
                log << QStringLiteral("done");
            });
    }
};

} // namespace

TEST(StreamController, HooksRunOnceForTheFirstListenerAndOnceAfterTheLast)
{
    int listens = 0;
    int cancels = 0;
    StreamController<int> controller([&] { ++listens; }, [&] { ++cancels; });
    EXPECT_FALSE(controller.hasListener());

    auto a = controller.stream().listen([](int) {});
    auto b = controller.stream().listen([](int) {});
    EXPECT_EQ(listens, 1);
    EXPECT_TRUE(controller.hasListener());
    // `b` is still listening, so neither this cancel nor the repeated one may run the cancel hook.
    a.cancel();
    a.cancel(); // idempotent
    EXPECT_EQ(cancels, 0);
    b = Subscription(); // dropping cancels too
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(controller.hasListener());

    // Once the last listener has left, the next one counts as a first listener again and the
    // listen hook runs a second time.
    auto again = controller.stream().listen([](int) {});
    EXPECT_EQ(listens, 2);
}

TEST(StreamController, DeliveryIsQueuedToTheListenersAttachedAtDelivery)
{
    StreamController<int> controller;
    Recorder<int> kept, cancelled, late;
    auto keptSub = kept.listenTo(controller.stream());
    auto cancelledSub = cancelled.listenTo(controller.stream());

    controller.add(1);
    controller.add(2);
    EXPECT_TRUE(kept.values.empty()) << "add() must not deliver synchronously";
    cancelledSub.cancel();                        // already queued events must not reach it
    auto lateSub = late.listenTo(controller.stream()); // joined before delivery: gets them
    drainEvents();

    EXPECT_EQ(kept.values, (std::vector<int>{1, 2}));
    EXPECT_TRUE(cancelled.values.empty());
    EXPECT_EQ(late.values, (std::vector<int>{1, 2}));
}

TEST(StreamController, EventsKeepTheirAddOrderAcrossSources)
{
    StreamController<int> data;
    BehaviorSubject<QString> status(QStringLiteral("idle"));
    QStringList seen;
    auto statusSub = status.listen([&](const QString& s) { seen << s; });
    // Delivers the seed "idle" on its own, so the second drain shows just the order of the four
    // mixed events.
    drainEvents();
    // The data goes through map() on purpose: if an operator cost an extra turn of the event loop,
    // "2" and "4" would arrive after "loaded".
    auto dataSub = data.stream().map([](int v) { return v * 2; }).listen([&](int v) { seen << QString::number(v); });
    status.add(QStringLiteral("loading"));
    data.add(1);
    data.add(2);
    status.add(QStringLiteral("loaded"));
    drainEvents();
    EXPECT_EQ(seen, (QStringList{"idle", "loading", "2", "4", "loaded"}));
}

TEST(StreamController, ErrorsAreEventsAndCloseEndsEveryListenerOnce)
{
    int cancels = 0;
    StreamController<int> controller({}, [&] { ++cancels; });
    Recorder<int> early;
    auto earlySub = early.listenTo(controller.stream());
    controller.add(1);
    // An error takes its place in the queue like a value and does not end the stream, so 2 still
    // arrives after it.
    controller.addError(std::make_exception_ptr(StateError(QStringLiteral("kaputt"))));
    controller.add(2);
    controller.close();
    // Closing twice is allowed and must not produce a second "done", whereas add() after close
    // throws at once.
    controller.close();
    EXPECT_TRUE(controller.isClosed());
    EXPECT_THROW(controller.add(3), StateError);
    drainEvents();
    EXPECT_EQ(early.log, (QStringList{"1", "!kaputt", "2", "done"}));
    EXPECT_EQ(cancels, 1) << "the last listener leaves when the stream ends";

    Recorder<int> late;
    // A listener that joins after the end gets "done" alone; the earlier values are not repeated
    // by a plain controller.
    auto lateSub = late.listenTo(controller.stream());
    EXPECT_EQ(late.doneCount, 0) << "listen() never calls back synchronously";
    drainEvents();
    EXPECT_EQ(late.log, (QStringList{"done"}));
    EXPECT_EQ(early.doneCount, 1);
}

TEST(StreamController, ListenersMayCancelListenAndAddDuringDelivery)
{
    StreamController<int> controller;
    Recorder<int> first, second, third, joined, selfCancelling;
    // Declared ahead of the lambdas, which cancel or assign these subscriptions by name while
    // events are being delivered.
    Subscription firstSub, secondSub, thirdSub, joinedSub, selfSub, throwingSub;
    // Runs before the others: cancels `second`, attaches `joined`, adds a value; all from inside delivery.
    firstSub = controller.stream().listen([&](int value) {
        first.values.push_back(value);
        if (value == 1) {
            secondSub.cancel();
            joinedSub = joined.listenTo(controller.stream());
            // 2 is already waiting in the queue, so 99 lines up behind it and the listeners see 1,
            // 2, 99.
            controller.add(99);
        }
    });
    secondSub = second.listenTo(controller.stream());
    // Throws for 1, 2 and 99, which explains the three entries expected in `uncaught`.
    throwingSub = controller.stream().listen([](int) { throw StateError(QStringLiteral("listener broke")); });
    selfSub = controller.stream().listen([&](int value) {
        selfCancelling.values.push_back(value);
        // Cancels from inside its own callback after the first value, so 2 and 99 no longer reach
        // it.
        selfSub.cancel();
    });
    thirdSub = third.listenTo(controller.stream());

    QStringList uncaught;
    const auto previousHandler = setUncaughtErrorHandler([&](std::exception_ptr e) { uncaught << describeError(e); });
    controller.add(1);
    controller.add(2);
    drainEvents();
    // The handler is global and captures the local `uncaught`, so the previous one must be back
    // before this test ends.
    setUncaughtErrorHandler(previousHandler);

    EXPECT_EQ(first.values, (std::vector<int>{1, 2, 99}));
    EXPECT_TRUE(second.values.empty());
    EXPECT_EQ(selfCancelling.values, (std::vector<int>{1}));
    EXPECT_EQ(third.values, (std::vector<int>{1, 2, 99})) << "a throwing listener must not stop delivery";
    EXPECT_EQ(joined.values, (std::vector<int>{2, 99})) << "joined during 1: gets the next events";
    EXPECT_EQ(uncaught, QStringList(3, QStringLiteral("listener broke")));
}

TEST(Subjects, BehaviorSubjectGivesANewListenerTheLatestValueFirst)
{
    BehaviorSubject<int> subject(7);
    EXPECT_TRUE(subject.hasValue());
    EXPECT_EQ(subject.value(), 7);

    Recorder<int> early;
    auto earlySub = early.listenTo(subject);
    // Even the seed is queued: listenTo() returns before the 7 is delivered.
    EXPECT_TRUE(early.values.empty());
    drainEvents();
    EXPECT_EQ(early.values, (std::vector<int>{7}));

    subject.add(8);
    EXPECT_EQ(subject.value(), 8) << "value() is the latest added, delivered or not";
    drainEvents();
    subject.add(9);
    // Joins while 9 is queued: first the latest delivered value, then 9; nothing twice.
    Recorder<int> late;
    auto lateSub = late.listenTo(subject);
    drainEvents();
    EXPECT_EQ(early.values, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(late.values, (std::vector<int>{8, 9}));

    // Without a seed there is nothing to replay. value() throws instead of inventing a default,
    // and a listener waits for the first add().
    BehaviorSubject<int> unseeded;
    EXPECT_FALSE(unseeded.hasValue());
    EXPECT_THROW(unseeded.value(), StateError);
    Recorder<int> waiting;
    auto waitingSub = waiting.listenTo(unseeded);
    drainEvents();
    EXPECT_TRUE(waiting.values.empty());
    unseeded.add(1);
    drainEvents();
    EXPECT_EQ(waiting.values, (std::vector<int>{1}));
}

TEST(Subjects, BehaviorSubjectKeepsTheDeliveredListWhileANewerOneWaits)
{
    // The delivered value is kept once (moved from its event); value() still answers the newest added one,
    // a queued error is no value, and a listener that adds during delivery gets its value on the next turn.
    BehaviorSubject<std::vector<int>> subject(std::vector<int>{});
    std::vector<std::vector<int>> seen;
    auto subscription = subject.listen(
        [&](const std::vector<int>& rows) {
            // Adds from inside delivery while `rows` is still needed, so the delivered list must
            // stay intact although a newer value now waits. It is recorded after this add: were
            // add() to deliver at once, {4} would appear in `seen` before {1, 2, 3}.
            if (rows.size() == 3)
                subject.add(std::vector<int>{4});
            seen.push_back(rows);
        },
        [](std::exception_ptr) {});
    subject.add(std::vector<int>{1, 2, 3});
    subject.addError(std::make_exception_ptr(StateError(QStringLiteral("ignored"))));
    EXPECT_EQ(subject.value(), (std::vector<int>{1, 2, 3})) << "a queued error is no value";
    drainEvents();
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{}, {1, 2, 3}, {4}}));
    EXPECT_EQ(subject.value(), (std::vector<int>{4}));
    Recorder<std::vector<int>> late;
    auto lateSubscription = late.listenTo(subject);
    drainEvents();
    EXPECT_EQ(late.values, (std::vector<std::vector<int>>{{4}}));
}

TEST(Subjects, ReplaySubjectReplaysUpToItsMaxSize)
{
    struct Case {
        const char* name;
        // std::nullopt keeps everything, 0 keeps nothing.
        std::optional<std::size_t> maxSize;
        std::vector<int> replayed;
    };
    const Case cases[] = {
        {"unbounded", std::nullopt, {1, 2, 3}},
        {"last two", 2, {2, 3}},
        {"none", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplaySubject<int> subject(c.maxSize);
        for (int value : {1, 2, 3})
            subject.add(value);
        // Delivers 1, 2 and 3 before the late listener joins, so it can get them through replay
        // and not as live events.
        drainEvents();
        Recorder<int> late;
        auto lateSub = late.listenTo(subject);
        // Joined before this add, the listener receives 4 live, even in the case that replays
        // nothing.
        subject.add(4);
        subject.close();
        drainEvents();
        auto want = c.replayed;
        want.push_back(4);
        EXPECT_EQ(late.values, want);
        EXPECT_EQ(late.doneCount, 1);

        Recorder<int> afterClose;
        auto afterCloseSub = afterClose.listenTo(subject);
        drainEvents();
        // The history now holds 1 to 4, and closing does not clear it: a listener after the end
        // gets 4, 2 or 0 values depending on the limit, then "done".
        EXPECT_EQ(afterClose.values.size(), std::min<std::size_t>(c.maxSize.value_or(4), 4));
        EXPECT_EQ(afterClose.doneCount, 1);
    }
}

TEST(StreamOperators, ShareReplay1SharesOneUpstreamAndGivesLateListenersOnlyTheLatest)
{
    int listens = 0;
    int cancels = 0;
    StreamController<int> source([&] { ++listens; }, [&] { ++cancels; });
    const Stream<int> shared = source.stream().map([](int v) { return v * 10; }).shareReplay1();
    const Stream<int> handedOut = shared; // what a cache gives every caller
    EXPECT_TRUE(handedOut == shared);
    // Equality means the same stream, not the same recipe: a copy of the handle is equal, a second
    // chain built in the same way is not.
    EXPECT_FALSE(shared == source.stream().map([](int v) { return v * 10; }).shareReplay1());
    EXPECT_EQ(listens, 0) << "operators are lazy";

    Recorder<int> first, late;
    auto firstSub = first.listenTo(shared);
    source.add(1);
    source.add(2);
    drainEvents();
    // 10 and 20 have been delivered by now. The late listener gets just 20, and the upstream must
    // not be listened to a second time for it.
    auto lateSub = late.listenTo(handedOut);
    EXPECT_EQ(listens, 1);
    drainEvents();
    EXPECT_EQ(late.values, (std::vector<int>{20}));
    source.add(3);
    drainEvents();
    EXPECT_EQ(first.values, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(late.values, (std::vector<int>{20, 30}));

    // One listener remains, so the source stays connected; the last cancel is what releases it.
    firstSub.cancel();
    EXPECT_EQ(cancels, 0);
    lateSub.cancel();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(source.hasListener());
}

TEST(StreamOperators, CombineLatestWaitsForEveryInputThenEmitsOnEachChange)
{
    StreamController<int> a, b, c;
    Recorder<std::vector<int>> combined;
    auto sub = combined.listenTo(combineLatest<int>({a.stream(), b.stream(), c.stream()}));
    a.add(1);
    b.add(10);
    drainEvents();
    // Replaces the 1 while `c` is still missing, so nothing is emitted yet. The first result, once
    // 100 arrives, is {2, 10, 100} and not {1, 10, 100}.
    a.add(2);
    drainEvents();
    EXPECT_TRUE(combined.values.empty());
    c.add(100);
    drainEvents();
    b.add(20);
    drainEvents();
    const std::vector<std::vector<int>> want{{2, 10, 100}, {2, 20, 100}};
    EXPECT_EQ(combined.values, want);

    // An input that has ended may still contribute its last value, so the combination ends with
    // its last open input.
    a.close();
    b.close();
    drainEvents();
    EXPECT_EQ(combined.doneCount, 0);
    c.close();
    drainEvents();
    EXPECT_EQ(combined.doneCount, 1);

    // With no inputs there is nothing to wait for: the stream ends at once and does not emit an
    // empty list.
    Recorder<std::vector<int>> empty;
    auto emptySub = empty.listenTo(combineLatest<int>({}));
    drainEvents();
    EXPECT_TRUE(empty.values.empty());
    EXPECT_EQ(empty.doneCount, 1);
}

namespace {

// One input event at a virtual time: a value, or the end of the source (std::nullopt).
struct At {
    // Counted from the start of the run, and never smaller than in the entry before: the loop
    // advances by the difference.
    std::chrono::milliseconds time;
    std::optional<int> value;
};

// Feeds `input` into a controller on virtual time and records what `apply(stream)` emits, as
// "value@ms" entries and "done@ms".
QStringList runOnVirtualTime(FakeClock& clock, FakeScheduler& scheduler, const std::vector<At>& input,
                             const std::function<Stream<int>(Stream<int>)>& apply,
                             std::function<void(std::chrono::milliseconds)> beforeEach = {})
{
    // The clock runs on from one case to the next, so times are reported relative to this start,
    // converted from microseconds to milliseconds.
    const qint64 start = clock.nowMicros();
    const auto now = [&] { return QString::number((clock.nowMicros() - start) / 1000); };
    StreamController<int> source;
    QStringList out;
    auto sub = apply(source.stream())
                   .listen([&](int value) { out << QString::number(value) + u'@' + now(); }, {},
                           [&] { out << QStringLiteral("done@") + now(); });
    std::chrono::milliseconds at{0};
    for (const auto& event : input) {
        // Moves to the time of the event first, so that timers due in between fire before it is
        // added.
        scheduler.advance(event.time - at);
        at = event.time;
        // Runs before the value is added, so a setting changed here already applies to a window
        // that this value opens.
        if (beforeEach)
            beforeEach(at);
        if (event.value)
            source.add(*event.value);
        else
            source.close();
    }
    // Far longer than any window or quiet period used here, so whatever is still pending comes out
    // before the result is returned.
    scheduler.advance(10s);
    return out;
}

} // namespace

TEST(StreamOperators, TimeOperatorsOnVirtualTime)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    // The throttle getter reads this variable by reference, which lets a case change the window
    // during a run.
    std::chrono::milliseconds window = 150ms;
    const auto throttle = [&](Stream<int> s) { return s.throttleTrailing([&] { return window; }, scheduler); };
    const auto debounce = [&](Stream<int> s) { return s.debounce(100ms, scheduler); };
    struct Case {
        const char* name;
        std::function<Stream<int>(Stream<int>)> apply;
        std::vector<At> input;
        QStringList want;
    };
    // Throttle: 1 at 0 ms opens a window until 150, which passes the latest value, 3; 4 at 400
    // opens the next one until 550. Debounce: each value restarts the 100 ms wait, so 2 at 50
    // comes out at 150, while 3, 4 and 5 follow one another closely and 5 at 440 comes out at 540.
    // When the source ends, a pending value is passed at that moment, ahead of "done".
    const std::vector<Case> cases{
        {"throttle passes the last value of each window",
         throttle,
         {{0ms, 1}, {50ms, 2}, {100ms, 3}, {400ms, 4}},
         {"3@150", "4@550"}},
        {"throttle passes a pending value at the end",
         throttle,
         {{0ms, 1}, {20ms, 2}, {30ms, std::nullopt}},
         {"2@30", "done@30"}},
        {"debounce waits for a quiet period",
         debounce,
         {{0ms, 1}, {50ms, 2}, {300ms, 3}, {350ms, 4}, {440ms, 5}},
         {"2@150", "5@540"}},
        {"debounce passes a pending value at the end",
         debounce,
         {{0ms, 1}, {50ms, std::nullopt}},
         {"1@50", "done@50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window = 150ms;
        EXPECT_EQ(runOnVirtualTime(clock, scheduler, c.input, c.apply), c.want);
        // Ending the source with a timer still running must not leave that timer behind.
        EXPECT_EQ(scheduler.pendingTimers(), 0u);
    }

    // The getter is read as each window opens: a change between windows applies to the next one.
    SCOPED_TRACE("throttle window changed between windows");
    window = 150ms;
    const QStringList got = runOnVirtualTime(
        clock, scheduler, {{0ms, 1}, {100ms, 2}, {200ms, 3}, {250ms, 4}, {300ms, 5}}, throttle,
        [&](std::chrono::milliseconds at) {
            if (at == 200ms)
                window = 300ms;
            if (at == 300ms)
                window = 10ms; // too late for the open window
        });
    // The first window runs from 0 to 150 and passes 2. The value at 200 opens one of 300 ms,
    // until 500, and the 10 ms set at 300 no longer shortens it, so 5 comes out at 500.
    EXPECT_EQ(got, (QStringList{"2@150", "5@500"}));
}

namespace {

// Step 1 is slow, step 2 fails, step 3 is quick.
QCoro::Task<int> slowFirstFailingSecond(Scheduler& scheduler, int value)
{
    // The scheduler is held by reference while the coroutine is suspended, so it has to outlive
    // the task.
    co_await scheduler.delay(value == 1 ? 300ms : 50ms);
    if (value == 2)
        throw StateError(QStringLiteral("step 2 failed"));
    co_return value * 10;
}

} // namespace

TEST(StreamOperators, AsyncMapSerialKeepsArrivalOrderAndDropsOnlyAFailingStep)
{
    FakeClock clock(0);
    FakeScheduler scheduler(clock);
    StreamController<int> source;
    const auto mapped =
        source.stream().asyncMapSerial([&scheduler](int value) { return slowFirstFailingSecond(scheduler, value); });
    QStringList out;
    auto sub = mapped.listen([&](int value) { out << QString::number(value) + u'@' + QString::number(clock.nowMicros() / 1000); },
                             [&](std::exception_ptr error) { out << u'!' + messageOf(error); },
                             [&] { out << QStringLiteral("done"); });
    // All three values and the close are queued before any time passes, so the order of the output
    // comes from the operator and not from the timing of the input.
    source.add(1);
    source.add(2);
    source.add(3);
    source.close();
    scheduler.advance(1s);
    // The steps run one after another: 1 ends at 300 ms, 2 fails at 350, and 3 starts only then
    // and ends at 400. Run side by side, 3 would have finished first, at 50. "done" waits for the
    // steps still outstanding, although the source closed long before.
    EXPECT_EQ(out, (QStringList{"10@300", "!step 2 failed", "30@400", "done"}));
}

TEST(StreamOperators, SwitchMapDropsThePreviousInnerStream)
{
    StreamController<int> outer;
    std::vector<std::unique_ptr<StreamController<QString>>> inners;
    for (int i = 0; i < 2; ++i)
        inners.push_back(std::make_unique<StreamController<QString>>());
    Recorder<QString> out;
    // The outer value is an index into `inners`, so it may be only 0 or 1 here.
    auto sub = out.listenTo(outer.stream().switchMap([&](int i) { return inners[i]->stream(); }));

    outer.add(0);
    drainEvents();
    inners[0]->add(QStringLiteral("a"));
    drainEvents();
    outer.add(1);
    drainEvents();
    // Switching must cancel the old inner stream, not merely ignore it; "stale" therefore finds no
    // listener.
    EXPECT_FALSE(inners[0]->hasListener());
    inners[0]->add(QStringLiteral("stale"));
    inners[1]->add(QStringLiteral("b"));
    drainEvents();
    EXPECT_EQ(out.values, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(StreamOperators, MapWhereDistinct)
{
    StreamController<int> source;
    Recorder<int> mapped, filtered, distinct, distinctByParity;
    // An exception in the mapping function becomes an error event in the place of the value, and
    // the values after it still arrive.
    auto s1 = mapped.listenTo(source.stream().map([](int v) {
        if (v == 3)
            throw ArgumentError(QStringLiteral("no threes"));
        return v * 2;
    }));
    auto s2 = filtered.listenTo(source.stream().where([](int v) { return v % 2 == 1; }));
    // Drops direct repeats, not everything seen before: the last 1 passes again because a 4 came
    // before it.
    auto s3 = distinct.listenTo(source.stream().distinct());
    // With a custom comparison, 1, 1, 3 count as equal, then 2, 2, 4, so one value of each run
    // passes, followed by the final 1.
    auto s4 = distinctByParity.listenTo(source.stream().distinct([](int a, int b) { return a % 2 == b % 2; }));
    for (int v : {1, 1, 3, 2, 2, 4, 1})
        source.add(v);
    drainEvents();
    EXPECT_EQ(mapped.log, (QStringList{"2", "2", "!no threes", "4", "4", "8", "2"}));
    EXPECT_EQ(filtered.values, (std::vector<int>{1, 1, 3, 1}));
    EXPECT_EQ(distinct.values, (std::vector<int>{1, 3, 2, 4, 1}));
    EXPECT_EQ(distinctByParity.values, (std::vector<int>{1, 2, 1}));
}

TEST(StreamOperators, ADerivedStreamEndsWithItsUpstreamAndListensAfreshLater)
{
    StreamController<int> source;
    // The mapped stream is a description that can be listened to more than once; each listen
    // attaches to the source anew.
    const auto mapped = source.stream().map([](int v) { return v + 1; });
    Recorder<int> before, after;
    auto beforeSub = before.listenTo(mapped);
    source.add(1);
    source.close();
    drainEvents();
    EXPECT_EQ(before.log, (QStringList{"2", "done"}));
    EXPECT_FALSE(source.hasListener());

    auto afterSub = after.listenTo(mapped); // listens to the closed source again: ends at once
    drainEvents();
    EXPECT_EQ(after.log, (QStringList{"done"}));
}

TEST(StreamOperators, ASubscriptionKeepsItsChainAliveAndCancellingFreesIt)
{
    StreamController<int> source;
    // The map step below holds a copy of this pointer, so the lifetime of the int shows the
    // lifetime of the chain. `watch` observes it without keeping it alive.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    std::vector<int> got;
    Subscription sub;
    {
        StreamController<int> inner;
        const Stream<int> innerStream = inner.stream();
        const auto chain = source.stream()
                               .map([token](int v) { return v + *token; })
                               .switchMap([innerStream](int) { return innerStream; })
                               .where([](int) { return true; })
                               .shareReplay1();
        sub = chain.listen([&](int v) { got.push_back(v); });
        source.add(1);
        // switchMap attaches to `inner` while 1 is being delivered. Without this drain, `inner`
        // would be gone before anything listened to it.
        drainEvents();
        // Still queued when the block ends, so the 5 must arrive although `inner`, `innerStream`
        // and `chain` have been destroyed by then.
        inner.add(5);
    }
    // Gives up the test's own reference; from here on the copy inside the chain is the last one.
    token.reset();
    drainEvents();
    EXPECT_EQ(got, (std::vector<int>{5}));
    EXPECT_FALSE(watch.expired()) << "the listened chain must stay alive without its handles";
    sub.cancel();
    // Checked without draining events first, so the chain has to be released within cancel()
    // itself and not on a later turn.
    EXPECT_TRUE(watch.expired()) << "cancelling the last listener must free the chain";
}
