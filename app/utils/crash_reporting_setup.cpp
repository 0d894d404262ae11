/*
 * Installs a process-wide reporter that filters events before they are logged, then hands control
 * to the application's runner. Events arrive in capture, which asks isExpectedAuthNoise about the
 * exception and forwards the rest to the inner reporter. The reporter is set before the runner
 * starts, so that errors during startup reach it too.
 */
#include "app/utils/crash_reporting_setup.h"

#include "platform/crash/logging_crash_reporting.h"
#include "platform/errors/errors.h"

bool isExpectedAuthNoise(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        // An exception_ptr shows its type only when rethrown; the catch-all below keeps foreign
        // exceptions from escaping.
        std::rethrow_exception(error);
    } catch (const BackendError& backendError) {
        const QString message = backendError.message().toLower();
        return backendError.code.toLower() == QLatin1String("otp_expired")
               || message.contains(QLatin1String("code verifier could not be found"))
               || message.contains(QLatin1String("email link is invalid or has expired"));
    } catch (...) {
        return false;
    }
}

void FilteringCrashReporting::capture(const Event& event)
{
    // Only an event that carries an exception object can be dropped; one with text alone is
    // forwarded.
    if (event.error && isExpectedAuthNoise(event.error))
        return;
    if (event.kind == Event::Kind::Message)
        inner_->captureMessage(event.message, event.level, event.tags, event.hint);
    else if (event.error)
        inner_->captureException(event.error, event.tags, event.hint);
    else
        inner_->captureException(event.message, event.tags, event.hint);
}

QCoro::Task<void> startCrashReporting(CrashReportingOptions options, std::function<QCoro::Task<void>()> appRunner)
{
    if (!options.address.isEmpty())
        throw StateError(QStringLiteral("No crash-reporting client that sends to %1 is built in.").arg(options.address));
    CrashReporting::setInstance(std::make_shared<FilteringCrashReporting>(std::make_shared<LoggingCrashReporting>()));
    // The runner is a by-value parameter, so the coroutine keeps it alive while it is suspended
    // here.
    co_await appRunner();
}
