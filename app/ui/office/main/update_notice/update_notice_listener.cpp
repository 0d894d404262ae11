#include "app/ui/office/main/update_notice/update_notice_listener.h"

#include <map>

#include "app/ui/office/main/force_update/force_update_screen.h"
#include "app/ui/office/main/force_update/force_update_service.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"

namespace {

// Live listeners per policy. Scaffolds overlap while the router replaces one, so only the last listener
// of a policy may end its watch.
std::map<const ForceUpdateService*, int>& liveListeners()
{
    static std::map<const ForceUpdateService*, int> listeners;
    return listeners;
}

} // namespace

UpdateNoticeListener::UpdateNoticeListener(Dependencies dependencies)
    : QObject(dependencies.host), dependencies_(std::move(dependencies)),
      notices_(dependencies_.preferences, *dependencies_.clock)
{
    if (!dependencies_.forceUpdate || !dependencies_.preferences)
        throw ArgumentError(QStringLiteral("The update notice needs the version policy and the preferences."));
    // After the body's first frame: queued behind the work that shows it.
    firstCheck_ = dependencies_.scheduler->singleShot(Scheduler::Duration::zero(), [this] { detach(check()); });
    timer_ = dependencies_.scheduler->periodic(kInterval, [this] { detach(check()); });
    ++liveListeners()[dependencies_.forceUpdate.get()];
    dependencies_.forceUpdate->startWatching();
}

UpdateNoticeListener::~UpdateNoticeListener()
{
    alive_.expire();
    const auto found = liveListeners().find(dependencies_.forceUpdate.get());
    if (found != liveListeners().end() && --found->second > 0)
        return;
    if (found != liveListeners().end())
        liveListeners().erase(found);
    dependencies_.forceUpdate->stopWatching();
}

QString UpdateNoticeListener::messageFor(const std::optional<QString>& message, const std::optional<QString>& latestVersion)
{
    const QString trimmed = message ? message->trimmed() : QString();
    if (!trimmed.isEmpty())
        return trimmed;
    return QStringLiteral("Version %1 von lumrik ist verfügbar. Aktualisiere die App, um alle Neuerungen zu erhalten.")
        .arg(latestVersion.value_or(QString()));
}

QCoro::Task<void> UpdateNoticeListener::check()
{
    return runCheck(this, alive_.token());
}

QCoro::Task<void> UpdateNoticeListener::runCheck(UpdateNoticeListener* self, LifeGuard::Token alive)
{
    try {
        // Kept by this frame: the listener may go while the check runs.
        const std::shared_ptr<ForceUpdateService> policy = self->dependencies_.forceUpdate;
        co_await policy->check();
        if (!alive || policy->updateRequired() || !policy->updateAvailable() || self->noticeOpen_)
            co_return;
        if (!co_await self->notices_.shouldShowToday() || !alive)
            co_return;
        // The day counts as used before the dialog shows: a crash under it does not show it again.
        co_await self->notices_.markShownToday();
        if (!alive)
            co_return;
        self->noticeOpen_ = true;
        DialogAlert::Options options;
        options.title = kTitle;
        options.message = messageFor(policy->message(), policy->latestVersion());
        options.maxWidth = 380;
        options.primaryLabel = QStringLiteral("Herunterladen");
        options.primaryIcon = Symbols::download;
        options.cancelLabel = QStringLiteral("Später");
        const AlertPresenter show = self->dependencies_.showAlert;
        const std::optional<bool> answer = co_await show(self->dependencies_.host, std::move(options));
        if (!alive)
            co_return;
        self->noticeOpen_ = false;
        if (answer.value_or(false))
            self->dependencies_.urls->open(QUrl(self->dependencies_.downloadPage), UrlLauncher::Mode::externalApplication);
    } catch (...) {
        // Dropped: the next tick tries again.
        if (alive)
            self->noticeOpen_ = false;
    }
}
