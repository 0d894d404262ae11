/*
 * Asks the backend to prepare the appointment-change e-mails and lets a later caller wait a
 * bounded time for the outcome. Each flush stores a fresh subject holding nullopt in the session
 * and gives the same subject to a detached coroutine, which fills it once the call returns or
 * throws. The wait reads whichever subject is current, so it reports on the latest request.
 */
#include "app/ui/office/screens/shared/calendar_session.h"

#include <chrono>

#include "app/data/di/service_locator.h"
#include "app/data/services/mail/mail_failure.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"
#include "platform/time/scheduler.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto kMailFlushWait = std::chrono::seconds(2);

// Owns nothing but the result it reports, so it may finish after every screen is gone.
QCoro::Task<void> runMailFlush(std::shared_ptr<BackendClient> client,
                               std::shared_ptr<BehaviorSubject<std::optional<ChangeMailFlush>>> result)
{
    const QString function = u"send_appointment_change_emails"_s;
    ChangeMailFlush flush;
    try {
        const FunctionResponse response = co_await client->invoke(function, Row::object());
        flush.failure = mailFailureReason(function, response);
        flush.prepared = !flush.failure;
        if (flush.failure)
            devLog(u"⚠️ send_appointment_change_emails: "_s + *flush.failure);
    } catch (...) {
        devLog(u"⚠️ send_appointment_change_emails: "_s + describeError(std::current_exception()));
        flush.failure = mailFailureReason(std::current_exception());
    }
    // Reached after success, refusal and exception alike, so a waiter is released on failure too
    // and need not run into the time-out.
    result->add(flush);
}

} // namespace

CalendarSession::CalendarSession(std::shared_ptr<BackendClient> client, Scheduler& scheduler)
    : client_(std::move(client)), scheduler_(scheduler)
{
}

CalendarSession::~CalendarSession() = default;

void CalendarSession::closeActiveQuickView()
{
    // The closer clears itself; keep a copy while it runs.
    if (const std::function<void()> closer = activeQuickViewCloser_)
        closer();
}

void CalendarSession::flushPendingChangeMails()
{
    // A new subject per request: an earlier call still running fills its own subject and cannot be
    // mistaken for this one.
    pendingMailFlush_ = std::make_shared<FlushResult>(std::nullopt);
    detach(runMailFlush(client_, pendingMailFlush_));
}

QCoro::Task<ChangeMailFlush> CalendarSession::waitForPendingMailFlush()
{
    // The local copy keeps this subject alive across the wait, even if another flush replaces the
    // member meanwhile.
    const std::shared_ptr<FlushResult> flush = pendingMailFlush_;
    if (!flush)
        co_return ChangeMailFlush{};
    if (const std::optional<ChangeMailFlush> done = flush->value())
        co_return *done;
    Subject<ChangeMailFlush> outcome;
    // Nullopt means the request is still running and is skipped. This listener and the timer race
    // for `outcome`; the first closes it, and the isClosed checks make the loser do nothing.
    Subscription finished = flush->listen([&outcome](const std::optional<ChangeMailFlush>& result) {
        if (result && !outcome.isClosed()) {
            outcome.add(*result);
            outcome.close();
        }
    });
    Subscription timeout = scheduler_.singleShot(kMailFlushWait, [&outcome] {
        if (!outcome.isClosed()) {
            outcome.add(ChangeMailFlush{});
            outcome.close();
        }
    });
    const Stream<ChangeMailFlush> settled = outcome;
    const ChangeMailFlush result = co_await first(settled);
    co_return result;
}

void registerCalendarSession(ServiceLocator& locator, Scheduler& scheduler)
{
    // The factory captures both arguments by reference, so the locator and the scheduler must
    // still exist when the session is first requested.
    locator.registerLazySingleton<CalendarSession>([&locator, &scheduler] {
        return std::make_shared<CalendarSession>(locator.getShared<BackendClient>(), scheduler);
    });
}
