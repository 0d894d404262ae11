#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QWidget>

#include "app/ui/office/main/update_notice/alert_presenter.h"
#include "app/ui/office/main/whats_new/whats_new_service.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class SyncProgressService;

// Once per main scaffold: right after its body is first shown, the release notes since the last start
// appear in a dialog ("Was ist neu in Version …"), after a running synchronisation has finished. One-time
// hints stay hidden from the moment the notes are known until the dialog closes.
class WhatsNewListener final : public QObject {
    Q_OBJECT
public:
    static constexpr Scheduler::Duration kSyncPoll = std::chrono::milliseconds(300);

    struct Dependencies {
        // The dialog's parent; the listener is a child of it.
        QWidget* host = nullptr;
        std::shared_ptr<Preferences> preferences;
        QString installedVersion;
        // None: nothing to wait for.
        std::shared_ptr<SyncProgressService> syncProgress;
        Scheduler* scheduler = &Scheduler::system();
        AlertPresenter showAlert = kitAlertPresenter();
    };

    explicit WhatsNewListener(Dependencies dependencies);
    ~WhatsNewListener() override;

    // The check the listener runs once; completes when the dialog (if any) has closed.
    QCoro::Task<void> check();

private:
    static QCoro::Task<void> runCheck(WhatsNewListener* self, LifeGuard::Token alive);

    Dependencies dependencies_;
    WhatsNewService service_;
    Subscription firstCheck_;
    LifeGuard alive_;
};
