#pragma once

#include <memory>

#include <QUrl>

#include "app/ui/shared/main/state_view_model.h"
#include "platform/launch/url_launcher.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

struct ForceUpdateState {
    bool downloadStarted = false;
    bool retryAllowed = false;

    bool operator==(const ForceUpdateState&) const = default;
};

// The forced-update screen's download: opens the download page once and allows a second try only after
// 30 seconds, so a double click does not start two downloads.
class ForceUpdateViewModel final : public StateViewModel<ForceUpdateState> {
    Q_OBJECT
public:
    static constexpr Scheduler::Duration kRetryAfter = std::chrono::seconds(30);

    ForceUpdateViewModel(UrlLauncher& urls, Scheduler& scheduler, std::shared_ptr<ToastService> toasts,
                         QObject* parent = nullptr);

    // Nothing while a download was started and no retry is allowed yet. Errors of the launcher propagate;
    // the retry is scheduled all the same.
    void openDownload(const QUrl& address);

private:
    UrlLauncher& urls_;
    Scheduler& scheduler_;
    Subscription retryTimer_;
};
