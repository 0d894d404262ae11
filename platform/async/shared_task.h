#pragma once

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "platform/async/outcome.h"

// One in-flight result awaited by many: the task runs once, every get() (before or after it ends) yields
// a copy of its value or rethrows its error. Copies of a SharedTask share the same result; the task keeps
// running when all of them are gone. T must be copyable.
template<typename T>
class SharedTask {
public:
    explicit SharedTask(QCoro::Task<T> task) : state_(std::make_shared<State>())
    {
        run(std::move(task), state_);
    }

    QCoro::Task<T> get() const { return awaitResult(state_); }
    bool isDone() const { return state_->outcome.isSet(); }

private:
    struct State {
        Outcome<T> outcome;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // Trivially destructible on purpose: see the g++ 12 note in platform/async/async.h.
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->outcome.isSet(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        state->outcome = co_await outcomeOf(std::move(task));
        // Taken first: a resumed awaiter may call get() again.
        const auto waiters = std::exchange(state->waiters, {});
        for (auto waiter : waiters)
            waiter.resume();
    }

    static QCoro::Task<T> awaitResult(std::shared_ptr<State> state)
    {
        co_await Awaiter{state.get()};
        if constexpr (std::is_void_v<T>)
            state->outcome.copy();
        else
            co_return state->outcome.copy();
    }

    std::shared_ptr<State> state_;
};
