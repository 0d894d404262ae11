#pragma once

// Async helpers over QCoro 0.8 tasks, and the rules every coroutine in this code base follows.
//
// - Tasks are eager: calling a coroutine runs it up to its first suspension before the call returns.
//   "Start all, then await all" is: put the tasks into a vector, then co_await whenAll(std::move(tasks)).
// - A dropped QCoro::Task does not stop its coroutine; it runs on and frees itself when it ends, but an
//   exception it throws is lost. For fire-and-forget use detach(task): the exception reaches the
//   uncaught-error handler (platform/errors/error_hook.h).
// - No capturing coroutine lambdas: the closure object dies at the first suspension and the captures
//   dangle. Write a free or member coroutine and pass what it needs as parameters (by value; reference
//   parameters dangle just the same once the caller's full expression ends).
// - A coroutine that touches `this` must be owned by something that outlives it (process-wide services),
//   or take a LifeGuard token (platform/async/life_guard.h) before and test it after every co_await before
//   touching members.
// - Every wait goes through a Scheduler (scheduler.delay(...), withTimeout(..., scheduler)), so tests run
//   it on a FakeScheduler.
// - One in-flight result awaited by several callers: SharedTask.
// - g++ 12 destroys the members of an aggregate-initialised awaiter temporary once too often:
//   `co_await Awaiter{sharedPtr}` drops a reference it never took. Awaiters that are aggregates hold only
//   trivially destructible members (plain pointers, handles); otherwise give them a constructor or name
//   them (`Awaiter a{...}; co_await a;`).
// - QCoro 0.8 moves from a non-const lvalue whose type differs from the task's value type:
//   `co_return member_;` in a Task<std::optional<QString>> empties member_. Return a copy of the task's
//   own type instead (`co_return std::optional<QString>(member_);`).

#include "platform/async/detach.h"
#include "platform/async/shared_task.h"
#include "platform/async/timeout_error.h"
#include "platform/async/when_all.h"
#include "platform/async/with_timeout.h"
