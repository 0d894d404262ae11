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
#include "platform/backend/backend_client.h"
#include "platform/launch/url_launcher.h"
#include "platform/time/scheduler.h"

class QVBoxLayout;

class InviteAcceptedScreen final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<BackendClient> backend;
        AuthNavigation navigation;
        UrlLauncher* urls = &UrlLauncher::system();
        Scheduler* scheduler = &Scheduler::system();
    };

    InviteAcceptedScreen(std::optional<QString> email, Dependencies dependencies, QWidget* parent = nullptr);

    // The platform's address from each row with a platform and a non-blank address; later rows of a
    // platform replace earlier ones.
    static QHash<QString, QString> downloadUrlsFrom(const std::vector<Row>& rows);

    QString inviteEmail() const;
    bool hasEmail() const { return inviteEmail().contains(u'@'); }
    QString macOsUrl() const;
    QString windowsUrl() const;
    const QHash<QString, QString>& downloadUrls() const { return downloadUrls_; }

    QCoro::Task<void> loadDownloadUrls();
    void continueInWeb();
    void open(const QString& address);

private:
    void rebuildTiles();

    std::optional<QString> email_;
    Dependencies dependencies_;
    QHash<QString, QString> downloadUrls_;
    QVBoxLayout* tiles_ = nullptr;
};
