#pragma once

// The landing page of an accepted practice invitation without its window: the download addresses from the
// backend's `app_version` rows (built-in ones until they are loaded or when they cannot be), and where
// "Im Web fortfahren" leads.

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/backend/backend_client.h"

struct InviteAcceptedState {
    // Platform name -> download address, as loaded.
    QHash<QString, QString> downloadUrls;
    bool operator==(const InviteAcceptedState&) const = default;
};

class InviteAcceptedViewModel final : public StateViewModel<InviteAcceptedState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<BackendClient> backend;
        std::shared_ptr<ToastService> toasts;
    };

    InviteAcceptedViewModel(std::optional<QString> email, Dependencies dependencies, QObject* parent = nullptr);
    ~InviteAcceptedViewModel() override;

    // The platform's address from each row with a platform and a non-blank address; later rows of a
    // platform replace earlier ones.
    static QHash<QString, QString> downloadUrlsFrom(const std::vector<Row>& rows);

    QString inviteEmail() const;
    bool hasEmail() const { return inviteEmail().contains(u'@'); }
    QString macOsUrl() const;
    QString windowsUrl() const;

    // Reads the rows; a failed read keeps the addresses as they are.
    QCoro::Task<void> loadDownloadUrls();
    // The calendar with a session, else the sign-in page with the invited address filled in.
    PageRouteInfo continueRoute() const;

private:
    std::optional<QString> email_;
    Dependencies dependencies_;
};
