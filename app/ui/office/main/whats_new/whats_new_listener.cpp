/*
 * Runs the what's-new check as a detached coroutine that can outlive the listener. Construction
 * schedules it; it takes the pending notes from the service, polls until synchronisation is idle,
 * then hands a WhatsNewContent to the alert presenter. The life guard links the two lifetimes: the
 * destructor expires it, and the coroutine tests its token after waiting.
 */
#include "app/ui/office/main/whats_new/whats_new_listener.h"

#include <QPointer>

#include "app/data/services/sync/sync_progress_service.h"
#include "app/ui/office/main/whats_new/whats_new_content.h"
#include "app/ui/shared/main/one_time_hint_gate.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"

WhatsNewListener::WhatsNewListener(Dependencies dependencies)
    : QObject(dependencies.host), dependencies_(std::move(dependencies)),
      service_(dependencies_.preferences, dependencies_.installedVersion)
{
    // The service uses the preferences without testing them, so a null pointer has to stop here,
    // before the check is scheduled.
    if (!dependencies_.preferences)
        throw ArgumentError(QStringLiteral("The what's-new notes need the preferences."));
    firstCheck_ = dependencies_.scheduler->singleShot(Scheduler::Duration::zero(), [this] { detach(check()); });
}

WhatsNewListener::~WhatsNewListener()
{
    alive_.expire();
}

QCoro::Task<void> WhatsNewListener::check()
{
    return runCheck(this, alive_.token());
}

// Static, with the listener passed as `self`: after a wait, `alive` must be tested before `self`
// is used again.
QCoro::Task<void> WhatsNewListener::runCheck(WhatsNewListener* self, LifeGuard::Token alive)
{
    const std::optional<WhatsNewUpdate> update = co_await self->service_.consumePendingChanges();
    if (!update || !alive)
        co_return;
    // Ends whichever way the check ends.
    const OneTimeHintGate::Hold block;
    // Copied: the listener may go while this waits.
    const std::shared_ptr<SyncProgressService> progress = self->dependencies_.syncProgress;
    Scheduler& scheduler = *self->dependencies_.scheduler;
    // Copied so that the callable outlives the listener while the dialog is open.
    const AlertPresenter show = self->dependencies_.showAlert;
    while (progress && progress->state().isActive) {
        co_await scheduler.delay(kSyncPoll);
        if (!alive)
            co_return;
    }
    QWidget* host = self->dependencies_.host;
    const int screenWidth = host && host->window() ? host->window()->width() : 800;
    DialogAlert::Options options;
    options.title = QStringLiteral("Was ist neu in Version ") + update->version;
    options.content = new WhatsNewContent(update->sections, screenWidth);
    options.maxWidth = 940;
    options.primaryLabel = QStringLiteral("Alles klar");
    options.primaryIcon = Symbols::check;
    options.cancelLabel = QString();
    co_await show(host, std::move(options));
}
