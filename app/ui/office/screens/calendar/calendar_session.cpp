/*
 * Starts the backend call for the appointment change mails and lets a caller wait a limited time
 * for its outcome; it also closes the active quick view. Each flush has its own result, shared by
 * the session and the detached task, which goes from empty to true or false. Failures are logged
 * and reported as false, not thrown.
 */
#include "app/ui/office/screens/calendar/calendar_session.h"

#include <chrono>

#include "app/data/di/service_locator.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"
#include "platform/time/scheduler.h"

using namespace Qt::StringLiterals;

namespace {

// Limits the wait, not the request: a slower flush runs on, and a later wait can still get its
// result.
constexpr auto kMailFlushWait = std::chrono::seconds(2);

// Owns nothing but the result it reports, so it may finish after every screen is gone.
QCoro::Task<void> runMailFlush(std::shared_ptr<BackendClient> client,
                               std::shared_ptr<BehaviorSubject<std::optional<bool>>> result)
{
    bool prepared = false;
    try {
        const FunctionResponse response = co_await client->invoke(u"send_appointment_change_emails"_s, Row::object());
        const Row& data = response.data;
        // A 2xx status counts as success unless the body says `ok: false`; a 200 with an empty
        // object passes, a 200 with `{"ok": false}` does not.
        prepared = response.status >= 200 && response.status < 300 &&
                   !(data.is_object() && data.contains("ok") && data["ok"] == false);
        if (!prepared) {
            const QString error = data.is_object() && data.contains("error") && data["error"].is_string()
                                      ? QString::fromStdString(data["error"].get<std::string>())
                                      : QString::fromStdString(data.dump());
            devLog(u"⚠️ send_appointment_change_emails: "_s + error);
        }
    } catch (...) {
        devLog(u"⚠️ send_appointment_change_emails: "_s + describeError(std::current_exception()));
    }
    // Also reached after an exception, so a waiter needn't sit out its time limit.
    result->add(prepared);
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
    pendingMailFlush_ = std::make_shared<FlushResult>(std::nullopt);
    detach(runMailFlush(client_, pendingMailFlush_));
}

QCoro::Task<bool> CalendarSession::waitForPendingMailFlush()
{
    // The local copy keeps this wait on its own flush when a new one replaces the member
    // meanwhile.
    const std::shared_ptr<FlushResult> flush = pendingMailFlush_;
    // Without any flush so far the answer is false, as after a failure or timeout.
    if (!flush)
        co_return false;
    if (const std::optional<bool> done = flush->value())
        co_return *done;
    // Result and timeout race; the first closes `outcome`, and the isClosed() checks silence the
    // other. The empty value, a flush still running, is skipped.
    Subject<bool> outcome;
    Subscription finished = flush->listen([&outcome](const std::optional<bool>& result) {
        if (result && !outcome.isClosed()) {
            outcome.add(*result);
            outcome.close();
        }
    });
    Subscription timeout = scheduler_.singleShot(kMailFlushWait, [&outcome] {
        if (!outcome.isClosed()) {
            outcome.add(false);
            outcome.close();
        }
    });
    const Stream<bool> settled = outcome;
    const bool prepared = co_await first(settled);
    co_return prepared;
}

void registerCalendarSession(ServiceLocator& locator, Scheduler& scheduler)
{
    locator.registerLazySingleton<CalendarSession>([&locator, &scheduler] {
        return std::make_shared<CalendarSession>(locator.getShared<BackendClient>(), scheduler);
    });
}
