/*
 * Opens the download page and tracks whether it was started and may be started again, with a timer
 * releasing the retry.
 */
#include "app/ui/office/main/force_update/force_update_view_model.h"

#include "platform/log/dev_log.h"

ForceUpdateViewModel::ForceUpdateViewModel(UrlLauncher& urls, Scheduler& scheduler, std::shared_ptr<ToastService> toasts,
                                           QObject* parent)
    : StateViewModel<ForceUpdateState>({}, std::move(toasts), parent), urls_(urls), scheduler_(scheduler)
{
}

void ForceUpdateViewModel::openDownload(const QUrl& address)
{
    // Ignores further clicks until the timer allows a retry, so a double click opens one page.
    if (state().downloadStarted && !state().retryAllowed)
        return;
    setState({.downloadStarted = true, .retryAllowed = false});
    // Dropped with the view model: a screen that is gone allows nothing.
    retryTimer_ = scheduler_.singleShot(kRetryAfter, [this] {
        update([](ForceUpdateState& s) { s.retryAllowed = true; });
    });
    // State and timer are already set, so the retry also becomes available after a failed launch.
    if (!urls_.open(address, UrlLauncher::Mode::externalApplication))
        devLog(QStringLiteral("Could not launch update URL"));
}
