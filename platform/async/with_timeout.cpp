/*
 * Words the TimeoutError message: a limit of 2 s reads "timed out after 2000 ms".
 */
#include "platform/async/with_timeout.h"

QString async_detail::timeoutMessage(Scheduler::Duration timeout)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    return QStringLiteral("timed out after %1 ms").arg(ms.count());
}
