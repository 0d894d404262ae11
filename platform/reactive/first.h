#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/errors/errors.h"
#include "platform/reactive/stream.h"

namespace reactive_detail {

template<class T>
struct FirstState {
    std::optional<T> value;
    std::exception_ptr error;
    bool settled = false;
    std::coroutine_handle<> waiter;
    Subscription subscription;

    void settle()
    {
        settled = true;
        subscription.cancel();
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

// Trivially destructible on purpose: see the g++ 12 note in platform/async/async.h.
template<class T>
struct FirstAwaiter {
    FirstState<T>* state;
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace reactive_detail

// The first value of `stream`; its listener is cancelled right after. The first error event is thrown
// instead; a stream that ends without a value throws StateError "No element".
template<class T>
QCoro::Task<T> first(Stream<T> stream)
{
    using State = reactive_detail::FirstState<T>;
    auto state = std::make_shared<State>();
    // The callbacks hold the state weakly: the subscription they belong to lives in it.
    std::weak_ptr<State> weak = state;
    state->subscription = stream.listen(
        [weak](const T& value) {
            if (auto s = weak.lock(); s && !s->settled) {
                s->value = value;
                s->settle();
            }
        },
        [weak](std::exception_ptr error) {
            if (auto s = weak.lock(); s && !s->settled) {
                s->error = std::move(error);
                s->settle();
            }
        },
        [weak] {
            if (auto s = weak.lock(); s && !s->settled) {
                s->error = std::make_exception_ptr(StateError(QStringLiteral("No element")));
                s->settle();
            }
        });
    co_await reactive_detail::FirstAwaiter<T>{state.get()};
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(*state->value);
}
