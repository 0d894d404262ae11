#pragma once

#include <chrono>
#include <functional>

namespace lumrik::test {

// Runs queued events until none are left (queued stream deliveries, zero-delay timers, resumed coroutines).
void drainEvents();

// Runs the event loop until `done` is true or `timeout` of real time passed; returns `done()`. For work
// on other threads or in other processes only: it returns as soon as `done` holds, so the bound is there
// for a test that fails, and it is generous because a loaded machine can hold a thread back for seconds.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace lumrik::test
