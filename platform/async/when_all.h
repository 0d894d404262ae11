#pragma once

#include <exception>
#include <type_traits>
#include <vector>

#include <QCoro/QCoroTask>

#include "platform/async/outcome.h"

namespace async_detail {

template<typename T>
struct AllOutcomes {
    std::vector<Outcome<T>> outcomes; // in list order
    std::exception_ptr firstError;    // in time order
};

template<typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, Outcome<T>* slot, std::exception_ptr* firstError)
{
    *slot = co_await outcomeOf(std::move(task));
    if (slot->error && !*firstError)
        *firstError = slot->error;
}

// The collectors write into the frame of this coroutine, which cannot end before all of them have.
template<typename T>
QCoro::Task<AllOutcomes<T>> awaitAll(std::vector<QCoro::Task<T>> tasks)
{
    AllOutcomes<T> all;
    all.outcomes.resize(tasks.size());
    std::vector<QCoro::Task<void>> collectors;
    collectors.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i)
        collectors.push_back(collect(std::move(tasks[i]), &all.outcomes[i], &all.firstError));
    for (auto& collector : collectors)
        co_await collector;
    co_return all;
}

} // namespace async_detail

// Awaits every task (the caller has started them all; tasks are eager) and returns their values in list
// order. If any failed, the error is rethrown only after all have ended, and it is the first one in time:
// each failure is noted the moment its task ends. Tasks that had already failed before whenAll was called
// count in list order, before any later failure.
template<typename T>
    requires(!std::is_void_v<T>)
QCoro::Task<std::vector<T>> whenAll(std::vector<QCoro::Task<T>> tasks)
{
    auto all = co_await async_detail::awaitAll(std::move(tasks));
    if (all.firstError)
        std::rethrow_exception(all.firstError);
    std::vector<T> values;
    values.reserve(all.outcomes.size());
    for (auto& outcome : all.outcomes)
        values.push_back(outcome.take());
    co_return values;
}

// The same for tasks without a value.
QCoro::Task<void> whenAll(std::vector<QCoro::Task<void>> tasks);
