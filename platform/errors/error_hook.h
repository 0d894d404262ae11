#pragma once

#include <exception>
#include <functional>

#include <QString>

// The process-wide handler for errors nobody awaits any more (detached coroutines, callbacks on the event
// loop). The default handler writes the error to the developer log and hands it to the installed
// CrashReporting instance, if there is one.
using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;

// Replaces the handler and returns the previous one; an empty function restores the default handler.
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);

// Passes `error` to the current handler. Never throws: a failing handler is logged instead.
void reportUncaughtError(std::exception_ptr error) noexcept;

// The message of an error: LumrikError::message(), what() of other std::exceptions, else "unknown error".
QString describeError(std::exception_ptr error);
