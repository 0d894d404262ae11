#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

#include <QCoro/QCoroTask>

// Internal building block of the async helpers: what a task ended with, kept after its frame is gone.
namespace async_detail {

template<typename T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template<typename T>
struct Outcome {
    std::optional<StoredValue<T>> value;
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

// Awaits `task` and returns what it ended with; never throws.
template<typename T>
QCoro::Task<Outcome<T>> outcomeOf(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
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

} // namespace async_detail
