#pragma once

#include <exception>

#include <QCoro/QCoroTask>

#include "platform/async/outcome.h"
#include "platform/errors/error_hook.h"

namespace async_detail {

template<typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task)
{
    const Outcome<T> outcome = co_await outcomeOf(std::move(task));
    if (outcome.error)
        reportUncaughtError(outcome.error);
}

} // namespace async_detail

// Fire and forget: the coroutine runs to its end on its own; an exception that escapes it goes to the
// uncaught-error handler instead of being lost. (A dropped QCoro 0.8 Task keeps running by itself and
// frees its frame when it ends, but would swallow the exception silently; this wrapper, which is dropped
// the same way, owns the task until then and reports.)
template<typename T>
void detach(QCoro::Task<T> task)
{
    async_detail::runDetached(std::move(task));
}
