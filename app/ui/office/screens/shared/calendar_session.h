#pragma once

// What the calendar screens share for one run of the program: the layout last chosen, the close action of
// the quick-view panel that is open (only one in the application), and the last request that asked the
// backend to prepare the appointment-change e-mails. One instance lives in the service locator, so every
// test starts from fresh values; the mail request outlives the calendar screen that started it.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/calendar/calendar_view_mode.h"
#include "platform/reactive/subjects.h"

class BackendClient;
class Scheduler;
class ServiceLocator;

// What the last request for the appointment-change e-mails came to.
struct ChangeMailFlush {
    // The backend prepared the e-mails (they wait under "Nachrichten › Freigabe").
    bool prepared = false;
    // Why it did not, in the user's words (no mail server, the server's refusal); none when it did, after a
    // time-out or without a request.
    std::optional<QString> failure;
};

class CalendarSession {
public:
    CalendarSession(std::shared_ptr<BackendClient> client, Scheduler& scheduler);
    ~CalendarSession();

    // A new calendar screen opens in this layout.
    CalendarViewMode sessionViewMode = CalendarViewMode::week;

    void setActiveQuickViewCloser(std::function<void()> closer) { activeQuickViewCloser_ = std::move(closer); }
    void clearActiveQuickViewCloser() { activeQuickViewCloser_ = nullptr; }
    bool hasActiveQuickView() const { return static_cast<bool>(activeQuickViewCloser_); }
    // Closes the open panel of any calendar, when there is one.
    void closeActiveQuickView();

    // Asks the backend to prepare the e-mails about moved and cancelled appointments; a failure is logged
    // and kept with its reason for the one who waits for it.
    void flushPendingChangeMails();
    // Waits at most two seconds for the last request: prepared when the backend prepared the e-mails; not
    // on a failure (with its reason), a time-out or without a request.
    QCoro::Task<ChangeMailFlush> waitForPendingMailFlush();

private:
    using FlushResult = BehaviorSubject<std::optional<ChangeMailFlush>>;

    std::shared_ptr<BackendClient> client_;
    Scheduler& scheduler_;
    std::function<void()> activeQuickViewCloser_;
    std::shared_ptr<FlushResult> pendingMailFlush_;
};

void registerCalendarSession(ServiceLocator& locator, Scheduler& scheduler);
