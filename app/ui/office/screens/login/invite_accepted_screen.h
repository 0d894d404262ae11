#pragma once

// The landing page of an accepted practice invitation: the program for each system and the way on, into
// the program (the calendar with a session, else the sign-in page with the invited address filled in).
// The download addresses come from the backend's `app_version` rows, with built-in ones in their place
// until they are loaded or when they cannot be.

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include "app/ui/office/screens/login/auth_navigation.h"
#include "app/ui/office/screens/login/invite_accepted_view_model.h"
#include "platform/launch/url_launcher.h"
#include "platform/time/scheduler.h"

class QVBoxLayout;

class InviteAcceptedScreen final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        AuthNavigation navigation;
        UrlLauncher* urls = &UrlLauncher::system();
        Scheduler* scheduler = &Scheduler::system();
    };

    InviteAcceptedScreen(std::shared_ptr<InviteAcceptedViewModel> viewModel, Dependencies dependencies,
                         QWidget* parent = nullptr);
    ~InviteAcceptedScreen() override;

    static QHash<QString, QString> downloadUrlsFrom(const std::vector<Row>& rows)
    {
        return InviteAcceptedViewModel::downloadUrlsFrom(rows);
    }

    InviteAcceptedViewModel& viewModel() const { return *viewModel_; }
    QString inviteEmail() const { return viewModel_->inviteEmail(); }
    bool hasEmail() const { return viewModel_->hasEmail(); }
    QString macOsUrl() const { return viewModel_->macOsUrl(); }
    QString windowsUrl() const { return viewModel_->windowsUrl(); }
    const QHash<QString, QString>& downloadUrls() const { return viewModel_->state().downloadUrls; }

    QCoro::Task<void> loadDownloadUrls() { return viewModel_->loadDownloadUrls(); }
    void continueInWeb();
    void open(const QString& address);

private:
    void rebuildTiles();

    std::shared_ptr<InviteAcceptedViewModel> viewModel_;
    Dependencies dependencies_;
    QHash<QString, QString> shownUrls_;
    QVBoxLayout* tiles_ = nullptr;
};
