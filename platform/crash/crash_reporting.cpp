/*
 * Packs exceptions and messages into one Event and passes it to the virtual capture() of the
 * concrete reporter, on the calling thread. It also holds the process-wide reporter, a shared
 * pointer behind a mutex: setInstance() swaps it, instance() copies it out, and reportQuietly()
 * works on such a copy. The lock covers the pointer only, so capture() can run on several threads
 * at once.
 */
#include "platform/crash/crash_reporting.h"

#include <mutex>

#include "platform/errors/error_hook.h"

namespace {

std::mutex& instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The function does not lock: hold instanceMutex() for as long as the returned reference is used.
std::shared_ptr<CrashReporting>& installed()
{
    static std::shared_ptr<CrashReporting> reporter;
    return reporter;
}

} // namespace

void CrashReporting::captureException(std::exception_ptr error, Tags tags, Hint hint)
{
    // A null error still gives an event, with the message "unknown error" from describeError().
    capture(Event{.kind = Event::Kind::Exception,
                  .level = Level::Error,
                  .message = describeError(error),
                  .error = error,
                  .tags = std::move(tags),
                  .hint = std::move(hint)});
}

void CrashReporting::captureException(QString message, Tags tags, Hint hint)
{
    capture(Event{.kind = Event::Kind::Exception,
                  .level = Level::Error,
                  .message = std::move(message),
                  .error = {},
                  .tags = std::move(tags),
                  .hint = std::move(hint)});
}

void CrashReporting::captureMessage(QString message, Level level, Tags tags, Hint hint)
{
    capture(Event{.kind = Event::Kind::Message,
                  .level = level,
                  .message = std::move(message),
                  .error = {},
                  .tags = std::move(tags),
                  .hint = std::move(hint)});
}

QString CrashReporting::levelName(Level level)
{
    switch (level) {
    case Level::Debug:
        return QStringLiteral("debug");
    case Level::Info:
        return QStringLiteral("info");
    case Level::Warning:
        return QStringLiteral("warning");
    case Level::Error:
        return QStringLiteral("error");
    case Level::Fatal:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("error");
}

std::shared_ptr<CrashReporting> CrashReporting::instance()
{
    std::lock_guard lock(instanceMutex());
    return installed();
}

std::shared_ptr<CrashReporting> CrashReporting::setInstance(std::shared_ptr<CrashReporting> reporter)
{
    std::lock_guard lock(instanceMutex());
    // The old reporter is moved out to the caller, so its destructor does not run under the lock.
    return std::exchange(installed(), std::move(reporter));
}

void CrashReporting::reportQuietly(const std::function<void(CrashReporting&)>& report) noexcept
{
    try {
        // The local shared_ptr keeps the reporter alive during the report even if another thread
        // replaces it. The lock is already released, so the callback may call setInstance()
        // itself.
        if (const std::shared_ptr<CrashReporting> reporter = instance())
            report(*reporter);
    } catch (...) {
    }
}
