/*
 * Recognises a backend error about too many e-mails, reads the wait out of its message and words a
 * remaining wait in German. Both error functions unpack the exception through backendErrorOf() and
 * compare in lower case. authEmailCooldown() asks isAuthEmailRateLimit() first, so other errors
 * give no wait at all.
 */
#include "app/utils/auth_rate_limit.h"

#include <QRegularExpression>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// An exception_ptr can be looked into only by rethrowing it. The caught error is copied to
// `holder`, and the result points there, so it is valid no longer than the caller's holder.
const BackendError* backendErrorOf(const std::exception_ptr& error, BackendError& holder)
{
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const BackendError& backend) {
        holder = backend;
        return &holder;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

bool isAuthEmailRateLimit(const std::exception_ptr& error)
{
    BackendError holder{QString()};
    const BackendError* backend = backendErrorOf(error, holder);
    if (!backend)
        return false;
    const QString message = backend->message().toLower();
    return backend->code.toLower() == u"over_email_send_rate_limit"_s
           || message.contains(u"you can only request this after"_s) || message.contains(u"email rate limit"_s);
}

std::optional<std::chrono::seconds> authEmailCooldown(const std::exception_ptr& error)
{
    if (!isAuthEmailRateLimit(error))
        return std::nullopt;
    BackendError holder{QString()};
    // The pointer cannot be null here: the check above found a BackendError in this same error.
    const QString message = backendErrorOf(error, holder)->message().toLower();
    // Finds the first number followed by a unit; the plural s is left out of the capture, so "2
    // minutes" gives 2 and "minute", that is 120 seconds.
    static const QRegularExpression pattern(u"(\\d+)\\s*(second|minute|hour)"_s);
    const QRegularExpressionMatch match = pattern.match(message);
    constexpr std::chrono::seconds fallback{30};
    if (!match.hasMatch())
        return fallback;
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok);
    // toLongLong() fails on a number too large for 64 bits.
    if (!ok || number <= 0)
        return fallback;
    const QString unit = match.captured(2);
    if (unit == u"minute"_s)
        return std::chrono::seconds(number * 60);
    if (unit == u"hour"_s)
        return std::chrono::seconds(number * 3600);
    return std::chrono::seconds(number);
}

QString remainingCooldownLabel(std::chrono::microseconds remaining)
{
    const qint64 millis = std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count();
    // Rounds up, so 1500 ms reads as 2 seconds.
    const qint64 seconds = millis <= 0 ? 0 : (millis + 999) / 1000;
    if (seconds >= 60) {
        // 60 seconds give 1 minute, 61 already 2.
        const qint64 minutes = (seconds + 59) / 60;
        return minutes == 1 ? u"noch 1 Minute"_s : u"noch %1 Minuten"_s.arg(minutes);
    }
    if (seconds <= 1)
        return u"noch 1 Sekunde"_s;
    return u"noch %1 Sekunden"_s.arg(seconds);
}
