/*
 * Builds new streams from existing ones by transforming, filtering, switching, queueing
 * asynchronous work, thinning out over time, sharing and combining. Values pass from the upstream
 * listener through the operator's state to an Emitter; upstream errors go straight to it, and the
 * end may be held back until work in progress has been delivered. Cancelling a connection's
 * Subscription also stops the timers or inner stream that belong to it.
 */
#pragma once

// The operators of Stream<T> (declared and documented in stream.h, which includes this file at its end).
// Each one is a DerivedNode whose Connect listens upstream with fresh per-connection state and returns the
// connection; state that timers, inner streams or coroutines must reach lives in a shared_ptr they hold
// weakly where it would otherwise own them back.

#include <deque>

#include <QCoro/QCoroTask>

#include "platform/reactive/stream.h"

namespace reactive_detail {

// One Subscription that ends all `parts` (after running `before`, if given).
inline Subscription bundle(std::vector<Subscription> parts, std::function<void()> before = {})
{
    // Shared, so that copies of the lambda below cancel the same subscriptions.
    auto held = std::make_shared<std::vector<Subscription>>(std::move(parts));
    return Subscription([held, before = std::move(before)] {
        // Runs first, so that an operator can mark or stop its own state while the upstream
        // subscription still exists.
        if (before)
            before();
        for (auto& part : *held)
            part.cancel();
    });
}

// Holds its own copy of the emitter, because the returned callback outlives the connecting call.
template<class T>
auto forwardError(const Emitter<T>& out)
{
    return [out](std::exception_ptr error) { out.error(std::move(error)); };
}

template<class T>
auto forwardDone(const Emitter<T>& out)
{
    return [out] { out.done(); };
}

// Emits compute()'s result, or its exception as an error event.
template<class U, class Compute>
void emitResult(const Emitter<U>& out, Compute&& compute)
{
    // Only compute() runs inside the try block. An exception that escapes from out.data() is
    // therefore not reported as a failure of compute().
    std::optional<U> result;
    try {
        result.emplace(compute());
    } catch (...) {
        out.error(std::current_exception());
        return;
    }
    out.data(*result);
}

// A stream that has already ended: every listener just gets onDone (posted).
template<class T>
class EndedNode final : public Node<T> {
protected:
    bool isEnded() const override { return true; }
};

// Needed by combineLatest for an empty input list, where no input could ever report the end.
template<class T>
Stream<T> endedStream()
{
    return Stream<T>(std::make_shared<EndedNode<T>>());
}

// Remembers the newest value of the current connection and offers it as the initial event. Errors
// are not remembered.
template<class T>
class ShareReplayNode final : public DerivedNode<T> {
public:
    using DerivedNode<T>::DerivedNode;

protected:
    void forwardData(const T& value) override
    {
        // Stored before emitting, so latest_ is already the new value while listeners run.
        latest_ = value;
        this->emitData(value);
    }
    // Without the reset, a later connection would start by replaying a value from an earlier one.
    void disconnected() override { latest_.reset(); }
    void initialEvents(std::vector<Event<T>>& out) const override
    {
        if (latest_)
            out.push_back(dataEvent<T>(*latest_));
    }

private:
    std::optional<T> latest_;
};

// State of one asyncMapSerial connection, shared by its upstream callbacks, its cancellation and
// the running loop, which may outlive the connection while a step is suspended.
template<class T, class U>
struct SerialState {
    std::function<QCoro::Task<U>(const T&)> step;
    Emitter<U> out;
    // Values that arrived but whose step has not started; there is no upper limit.
    std::deque<T> waiting;
    // True from the start of runSerial to its end; it keeps a second loop from starting.
    bool running = false;
    // Upstream has ended, but results may still be due.
    bool upstreamDone = false;
    bool cancelled = false;
};

// The one running loop of an asyncMapSerial connection; ends when nothing waits.
template<class T, class U>
QCoro::Task<void> runSerial(std::shared_ptr<SerialState<T, U>> state)
{
    // Set before the first suspension, so that values arriving while a step waits are queued
    // instead of starting another loop.
    state->running = true;
    while (!state->cancelled && !state->waiting.empty()) {
        // Kept in this frame: the step may hold a reference to it across its suspensions.
        const T value = std::move(state->waiting.front());
        state->waiting.pop_front();
        std::optional<U> result;
        std::exception_ptr error;
        try {
            // Awaited as a named task: g++ 12 mishandles temporaries inside co_await operands.
            QCoro::Task<U> step = state->step(value);
            U produced = co_await step;
            result.emplace(std::move(produced));
        } catch (...) {
            error = std::current_exception();
        }
        // Cancellation may have come while the step was suspended; its result or error is then
        // dropped.
        if (state->cancelled)
            break;
        // A failed step yields an error event and the loop goes on with the next waiting value.
        if (error)
            state->out.error(error);
        else
            state->out.data(*result);
    }
    // Cleared only after the queue is empty, so a value that arrives during out.data() is still
    // picked up by this loop. If upstream ended meanwhile, its done callback saw running and left
    // done() to this place, so it is sent once.
    state->running = false;
    if (!state->cancelled && state->upstreamDone)
        state->out.done();
}

} // namespace reactive_detail

// An exception from f takes the place of that one value as an error event; the upstream
// subscription is kept, so later values are still mapped.
template<class T>
template<class F>
auto Stream<T>::map(F f) const -> Stream<std::decay_t<std::invoke_result_t<F&, const T&>>>
{
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    using namespace reactive_detail;
    return derive<U>([upstream = *this, f = std::move(f)](const Emitter<U>& out) {
        return upstream.listen([out, f](const T& value) { emitResult(out, [&] { return f(value); }); },
                               forwardError(out), forwardDone(out));
    });
}

template<class T>
Stream<T> Stream<T>::where(std::function<bool(const T&)> test) const
{
    using namespace reactive_detail;
    return derive<T>([upstream = *this, test = std::move(test)](const Emitter<T>& out) {
        return upstream.listen(
            [out, test](const T& value) {
                // The verdict is taken inside the try block and acted on outside it, so that only
                // exceptions of test become error events here. A value whose test throws is not
                // passed on.
                bool passes = false;
                try {
                    passes = test(value);
                } catch (...) {
                    out.error(std::current_exception());
                    return;
                }
                if (passes)
                    out.data(value);
            },
            forwardError(out), forwardDone(out));
    });
}

template<class T>
Stream<T> Stream<T>::distinct() const
    requires std::equality_comparable<T>
{
    return distinct([](const T& a, const T& b) { return a == b; });
}

// Compares with the last value passed on, not with all earlier ones: 1, 1, 2, 1 becomes 1, 2, 1.
template<class T>
Stream<T> Stream<T>::distinct(std::function<bool(const T&, const T&)> equals) const
{
    using namespace reactive_detail;
    return derive<T>([upstream = *this, equals = std::move(equals)](const Emitter<T>& out) {
        // Created per connection, so each connection lets its first value through without calling
        // equals.
        auto previous = std::make_shared<std::optional<T>>();
        return upstream.listen(
            [out, equals, previous](const T& value) {
                try {
                    if (*previous && equals(**previous, value))
                        return;
                } catch (...) {
                    // The value is dropped and the previous one stays the basis for the next
                    // comparison.
                    out.error(std::current_exception());
                    return;
                }
                *previous = value;
                out.data(value);
            },
            forwardError(out), forwardDone(out));
    });
}

// Listens to the stream f returns for the newest value only. The result ends when both the outer
// stream and the current inner stream have ended, in whichever order.
template<class T>
template<class F>
auto Stream<T>::switchMap(F f) const
    -> Stream<typename reactive_detail::StreamValue<std::invoke_result_t<F&, const T&>>::type>
{
    using U = typename reactive_detail::StreamValue<std::invoke_result_t<F&, const T&>>::type;
    using namespace reactive_detail;
    struct State {
        Subscription inner;
        bool innerActive = false;
        bool outerDone = false;
    };
    return derive<U>([upstream = *this, f = std::move(f)](const Emitter<U>& out) {
        auto state = std::make_shared<State>();
        // The inner callbacks are owned by state->inner; a strong pointer in them would make the
        // state keep itself alive.
        const std::weak_ptr<State> weakState = state;
        Subscription outer = upstream.listen(
            [out, f, state, weakState](const T& value) {
                // The old inner stream stops before f runs. If f throws, no inner stream is left,
                // and innerActive being false lets the outer end finish the result.
                state->inner.cancel();
                state->innerActive = false;
                std::optional<Stream<U>> next;
                try {
                    next.emplace(f(value));
                } catch (...) {
                    out.error(std::current_exception());
                    return;
                }
                // Set before listening, so that an inner end reported during listen() would not be
                // overwritten.
                state->innerActive = true;
                state->inner = next->listen([out](const U& inner) { out.data(inner); }, forwardError(out),
                                            [out, weakState] {
                                                const auto s = weakState.lock();
                                                if (!s)
                                                    return;
                                                s->innerActive = false;
                                                // An inner end alone is not enough, since the outer
                                                // stream may still bring another value.
                                                if (s->outerDone)
                                                    out.done();
                                            });
            },
            forwardError(out),
            [out, state] {
                state->outerDone = true;
                if (!state->innerActive)
                    out.done();
            });
        std::vector<Subscription> parts;
        parts.push_back(std::move(outer));
        return bundle(std::move(parts), [state] { state->inner.cancel(); });
    });
}

// Runs step for one value at a time, so results keep the upstream order however long each step
// takes. Upstream errors bypass the queue and can overtake results of values that came earlier.
template<class T>
template<class F>
auto Stream<T>::asyncMapSerial(F step) const
    -> Stream<typename reactive_detail::TaskValue<std::invoke_result_t<F&, const T&>>::type>
{
    using U = typename reactive_detail::TaskValue<std::invoke_result_t<F&, const T&>>::type;
    using namespace reactive_detail;
    return derive<U>([upstream = *this, step = std::move(step)](const Emitter<U>& out) {
        auto state = std::make_shared<SerialState<T, U>>(SerialState<T, U>{step, out, {}});
        Subscription subscription = upstream.listen(
            [state](const T& value) {
                state->waiting.push_back(value);
                if (!state->running)
                    runSerial(state); // eager; the dropped Task lets the coroutine finish on its own
            },
            forwardError(out),
            [state] {
                state->upstreamDone = true;
                // With a loop running, done() is left to runSerial, which sends it after the last
                // queued result.
                if (!state->running)
                    state->out.done();
            });
        std::vector<Subscription> parts;
        parts.push_back(std::move(subscription));
        // A step already started is not aborted; the flag makes runSerial discard its outcome, and
        // clearing the queue keeps further steps from starting.
        return bundle(std::move(parts), [state] {
            state->cancelled = true;
            state->waiting.clear();
        });
    });
}

// The first value opens a window, later ones replace it, and the newest is emitted when the window
// closes. With a 100 ms window, values at 0, 30 and 60 ms give one event at 100 ms, carrying the
// third. The scheduler is kept by address and must outlive the stream and its connections.
template<class T>
Stream<T> Stream<T>::throttleTrailing(std::function<std::chrono::milliseconds()> window, Scheduler& scheduler) const
{
    using namespace reactive_detail;
    struct State {
        std::optional<T> pending;
        Subscription window;
        bool open = false;
    };
    return derive<T>([upstream = *this, window = std::move(window), scheduler = &scheduler](const Emitter<T>& out) {
        auto state = std::make_shared<State>();
        const std::weak_ptr<State> weakState = state;
        Subscription subscription = upstream.listen(
            [out, window, scheduler, state, weakState](const T& value) {
                state->pending = value;
                if (state->open)
                    return;
                // Asked for at each opening, so the length can change from one window to the next
                // but not within one.
                const std::chrono::milliseconds length = window();
                state->open = true;
                state->window = scheduler->singleShot(length, [out, weakState] {
                    const auto s = weakState.lock();
                    if (!s)
                        return;
                    // Closed before emitting, so that a value arriving from within out.data()
                    // opens a new window.
                    s->open = false;
                    if (auto value = std::exchange(s->pending, std::nullopt))
                        out.data(*value);
                });
            },
            forwardError(out),
            [out, state] {
                // The end does not wait for the window: the pending value is emitted at once,
                // ahead of done().
                state->window.cancel();
                state->open = false;
                if (auto value = std::exchange(state->pending, std::nullopt))
                    out.data(*value);
                out.done();
            });
        std::vector<Subscription> parts;
        parts.push_back(std::move(subscription));
        return bundle(std::move(parts), [state] { state->window.cancel(); });
    });
}

// Emits a value once no other has followed for the quiet time. With 100 ms, values at 0, 60 and
// 120 ms give only the third, at 220 ms; while gaps stay shorter than that, nothing comes out
// until upstream ends. The scheduler must outlive the stream and its connections.
template<class T>
Stream<T> Stream<T>::debounce(Scheduler::Duration quiet, Scheduler& scheduler) const
{
    using namespace reactive_detail;
    struct State {
        std::optional<T> pending;
        Subscription timer;
    };
    return derive<T>([upstream = *this, quiet, scheduler = &scheduler](const Emitter<T>& out) {
        auto state = std::make_shared<State>();
        const std::weak_ptr<State> weakState = state;
        Subscription subscription = upstream.listen(
            [out, quiet, scheduler, state, weakState](const T& value) {
                state->pending = value;
                // Replacing the Subscription cancels the previous timer.
                state->timer = scheduler->singleShot(quiet, [out, weakState] {
                    const auto s = weakState.lock();
                    if (!s)
                        return;
                    // Taking the value out leaves pending empty, so the done callback cannot emit
                    // it a second time.
                    if (auto value = std::exchange(s->pending, std::nullopt))
                        out.data(*value);
                });
            },
            forwardError(out),
            [out, state] {
                // Stops the timer and delivers the last value early, so that it is not lost when
                // upstream ends within the quiet time.
                state->timer.cancel();
                if (auto value = std::exchange(state->pending, std::nullopt))
                    out.data(*value);
                out.done();
            });
        std::vector<Subscription> parts;
        parts.push_back(std::move(subscription));
        return bundle(std::move(parts), [state] { state->timer.cancel(); });
    });
}

template<class T>
Stream<T> Stream<T>::shareReplay1() const
{
    using namespace reactive_detail;
    // Passes events through unchanged; the remembering is done by the node, not by per-connection
    // state.
    auto connect = [upstream = *this](const Emitter<T>& out) {
        return upstream.listen([out](const T& value) { out.data(value); }, forwardError(out), forwardDone(out));
    };
    return Stream<T>(std::make_shared<ShareReplayNode<T>>(std::move(connect)));
}

// Emits the newest value of each input, in input order, once every input has delivered one. For
// two inputs, a1 gives nothing, b1 gives [a1, b1], and a2 then gives [a2, b1].
template<class T>
Stream<std::vector<T>> combineLatest(std::vector<Stream<T>> inputs)
{
    using namespace reactive_detail;
    using Values = std::vector<T>;
    if (inputs.empty())
        return endedStream<Values>();
    struct State {
        std::vector<std::optional<T>> latest;
        // Inputs without a value so far; nothing is emitted until this is zero.
        std::size_t missing = 0;
        // Inputs that have not ended.
        std::size_t open = 0;
    };
    return derive<Values>([inputs = std::move(inputs)](const Emitter<Values>& out) {
        auto state = std::make_shared<State>();
        // Slots and both counters are complete before the first listen(), because the callbacks
        // index and decrement them.
        state->latest.resize(inputs.size());
        state->missing = inputs.size();
        state->open = inputs.size();
        std::vector<Subscription> parts;
        parts.reserve(inputs.size());
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            parts.push_back(inputs[i].listen(
                [out, state, i](const T& value) {
                    // Only an input's first value lowers the count; repeated ones just replace the
                    // slot.
                    if (!state->latest[i])
                        --state->missing;
                    state->latest[i] = value;
                    if (state->missing > 0)
                        return;
                    Values values;
                    values.reserve(state->latest.size());
                    for (const auto& latest : state->latest)
                        values.push_back(*latest);
                    out.data(values);
                },
                forwardError(out),
                [out, state] {
                    // An ended input keeps its last value in the combination. If one ends without
                    // a value, nothing is ever emitted, but done() still follows once all have
                    // ended.
                    if (--state->open == 0)
                        out.done();
                }));
        }
        return bundle(std::move(parts));
    });
}
