#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/async/outcome.h"
#include "platform/async/timeout_error.h"
#include "platform/errors/error_hook.h"
#include "platform/time/scheduler.h"

namespace async_detail {

// Shared by the awaiting coroutine, the watcher of the task and the timer; whichever settles it first wins.
template<typename T>
struct TimeoutRace {
    Outcome<T> outcome;
    bool settled = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;

    void resumeWaiter()
    {
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

// Trivially destructible on purpose: see the g++ 12 note in platform/async/async.h.
template<typename T>
struct TimeoutRaceAwaiter {
    TimeoutRace<T>* race;
    bool await_ready() const noexcept { return race->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiter = handle; }
    void await_resume() const noexcept {}
};

// Owns the task until it ends, however late; a result after the time-out is dropped.
template<typename T>
QCoro::Task<void> watchTask(QCoro::Task<T> task, std::shared_ptr<TimeoutRace<T>> race)
{
    Outcome<T> outcome = co_await outcomeOf(std::move(task));
    if (race->settled)
        co_return;
    race->outcome = std::move(outcome);
    race->settled = true;
    race->resumeWaiter();
}

QString timeoutMessage(Scheduler::Duration timeout);

} // namespace async_detail

// Awaits `task` for at most `timeout`, then throws TimeoutError. Stopping to wait does not stop the task:
// pass `onTimeout` to abort the underlying work (e.g. QNetworkReply::abort). It runs once, before the
// TimeoutError is thrown; whatever the task ends with afterwards, value or error, is dropped.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task,
                           Scheduler::Duration timeout,
                           Scheduler& scheduler = Scheduler::system(),
                           std::function<void()> onTimeout = {})
{
    auto race = std::make_shared<async_detail::TimeoutRace<T>>();
    async_detail::watchTask(std::move(task), race);
    Subscription timer;
    if (!race->settled) {
        timer = scheduler.singleShot(timeout, [race, onTimeout = std::move(onTimeout)] {
            if (race->settled)
                return;
            // Settled before onTimeout: an abort that ends the task right away must count as late.
            race->settled = true;
            race->timedOut = true;
            if (onTimeout) {
                try {
                    onTimeout();
                } catch (...) {
                    reportUncaughtError(std::current_exception());
                }
            }
            race->resumeWaiter();
        });
    }
    co_await async_detail::TimeoutRaceAwaiter<T>{race.get()};
    if (race->timedOut)
        throw TimeoutError(async_detail::timeoutMessage(timeout));
    if constexpr (std::is_void_v<T>)
        race->outcome.take();
    else
        co_return race->outcome.take();
}
