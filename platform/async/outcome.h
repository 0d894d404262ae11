#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

#include <QCoro/QCoroTask>

// What a task ended with, kept after its frame is gone. outcomeOf is the way to await a task where the
// caller must see no exception: a handler cannot co_await inside a catch block, so the error is taken out
// first and acted on afterwards.
namespace async_detail {

template<typename T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

} // namespace async_detail

template<typename T>
struct Outcome {
    std::optional<async_detail::StoredValue<T>> value;
    std::exception_ptr error;

    bool isSet() const { return value.has_value() || error; }

    // The value (moved out), or the error rethrown.
    T take()
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*value);
    }

    // The value (copied, for results handed to several awaiters), or the error rethrown.
    T copy() const
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return *value;
    }
};

// Awaits the task that `start` creates and returns what it ended with; never throws (an exception thrown
// while creating the task counts as its outcome too).
template<typename Start>
auto outcomeOfCall(Start start) -> QCoro::Task<Outcome<typename std::invoke_result_t<Start>::value_type>>
{
    using T = typename std::invoke_result_t<Start>::value_type;
    Outcome<T> outcome;
    try {
        QCoro::Task<T> task = start();
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome.value.emplace();
        } else {
            outcome.value.emplace(co_await task);
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Awaits `task` and returns what it ended with; never throws.
template<typename T>
QCoro::Task<Outcome<T>> outcomeOf(QCoro::Task<T> task)
{
    return outcomeOfCall([task = std::move(task)]() mutable { return std::move(task); });
}
