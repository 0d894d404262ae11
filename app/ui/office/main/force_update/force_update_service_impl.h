#pragma once

#include <memory>

#include "app/ui/office/main/force_update/force_update_service.h"
#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"

class ForceUpdateServiceImpl final : public ForceUpdateService {
    Q_OBJECT
public:
    ForceUpdateServiceImpl(std::shared_ptr<BackendClient> client, QString installedVersion);
    ~ForceUpdateServiceImpl() override;

    bool updateRequired() const override { return updateRequired_; }
    bool updateAvailable() const override { return updateAvailable_; }
    std::optional<QString> latestVersion() const override { return latestVersion_; }
    std::optional<QString> message() const override { return message_; }

    QCoro::Task<void> check() override;
    void startWatching() override;
    void stopWatching() override;

    // Whether `installed` is below `target`: the first three dot-separated parts compared as whole numbers
    // (a missing part or one that is no number counts as 0); later parts are ignored.
    static bool isVersionLower(const QString& installed, const QString& target);

private:
    QCoro::Task<void> checkAfterChange();

    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<RealtimeChannel> channel_;
    QString installedVersion_;
    bool updateRequired_ = false;
    bool updateAvailable_ = false;
    std::optional<QString> latestVersion_;
    std::optional<QString> message_;
    LifeGuard alive_;
};
