#pragma once

#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/office/main/update_notice/alert_presenter.h"
#include "app/ui/office/main/update_notice/update_notice_service.h"
#include "platform/async/life_guard.h"
#include "platform/launch/url_launcher.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class ForceUpdateService;

// Lives as long as the main scaffold's body (its host): checks the version policy right after the body is
// first shown and every 6 hours, and, when a newer version is available but not required, offers the
// download in a dialog at most once per local day. While it lives the policy is also followed over
// realtime, so a raised minimum reaches the forced-update layer at once. Every failure of a check is
// dropped; the next tick tries again.
class UpdateNoticeListener final : public QObject {
    Q_OBJECT
public:
    static constexpr Scheduler::Duration kInterval = std::chrono::hours(6);
    static inline const QString kTitle = QStringLiteral("Neue Version verfügbar");

    struct Dependencies {
        // The dialog's parent; the listener is a child of it.
        QWidget* host = nullptr;
        std::shared_ptr<ForceUpdateService> forceUpdate;
        std::shared_ptr<Preferences> preferences;
        QString downloadPage;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
        UrlLauncher* urls = &UrlLauncher::system();
        AlertPresenter showAlert = kitAlertPresenter();
    };

    explicit UpdateNoticeListener(Dependencies dependencies);
    ~UpdateNoticeListener() override;

    bool isNoticeOpen() const { return noticeOpen_; }
    // One check as the timer runs it; completes when the dialog (if any) has closed.
    QCoro::Task<void> check();

    // The dialog's text: the backend's message when it says something, else the standard one.
    static QString messageFor(const std::optional<QString>& message, const std::optional<QString>& latestVersion);

private:
    static QCoro::Task<void> runCheck(UpdateNoticeListener* self, LifeGuard::Token alive);

    Dependencies dependencies_;
    UpdateNoticeService notices_;
    Subscription firstCheck_;
    Subscription timer_;
    bool noticeOpen_ = false;
    LifeGuard alive_;
};
