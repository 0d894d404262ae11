#pragma once

#include <chrono>
#include <functional>

namespace lumrik::test {

// Runs queued events until none are left (queued stream deliveries, zero-delay timers, resumed coroutines).
void drainEvents();

// Runs the event loop until `done` is true or `timeout` of real time passed; returns `done()`.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace lumrik::test
