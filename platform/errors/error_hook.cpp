/*
 * Keeps one process-wide handler for errors that reach no caller, and turns an exception into
 * message text. A reported error goes to the installed handler or, when that is empty, to the
 * default one. If either throws, that failure is logged and goes no further.
 */
#include "platform/errors/error_hook.h"

#include <mutex>

#include "platform/crash/crash_reporting.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

namespace {

// Work that runs on QtConcurrent may report too, so the handler is guarded.
std::mutex& handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

UncaughtErrorHandler& currentHandler()
{
    static UncaughtErrorHandler handler;
    return handler;
}

void defaultHandler(std::exception_ptr error)
{
    // Logged before the reporter is asked, so the log line is written even if capturing throws.
    devLog(QStringLiteral("❌ Uncaught error: %1").arg(describeError(error)));
    if (auto reporter = CrashReporting::instance())
        reporter->captureException(error);
}

} // namespace

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    std::lock_guard lock(handlerMutex());
    return std::exchange(currentHandler(), std::move(handler));
}

void reportUncaughtError(std::exception_ptr error) noexcept
{
    try {
        UncaughtErrorHandler handler;
        {
            // The handler is copied and then runs without the lock, since one that calls
            // setUncaughtErrorHandler() would otherwise deadlock. A replaced handler may therefore
            // still be running after the setter has returned.
            std::lock_guard lock(handlerMutex());
            handler = currentHandler();
        }
        if (handler)
            handler(error);
        else
            defaultHandler(error);
    } catch (...) {
        try {
            devLog(QStringLiteral("❌ Uncaught error handler failed: %1").arg(describeError(std::current_exception())));
        } catch (...) {
            // Nothing is left to report to.
        }
    }
}

QString describeError(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("unknown error");
    try {
        // Rethrowing gives access to the type behind the pointer. LumrikError must be caught
        // before its base std::exception, which would otherwise take it.
        std::rethrow_exception(error);
    } catch (const LumrikError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
