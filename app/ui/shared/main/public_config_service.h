#pragma once

#include <memory>

#include <QCoro/QCoroTask>

#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/change_notifier.h"

// The installation's public configuration flags (database function `get_lumrik_public_config`), all false
// until read. Listeners hear of a change, not of a refresh that brought the same flags.
class PublicConfigService final : public ChangeNotifier {
public:
    explicit PublicConfigService(std::shared_ptr<BackendClient> client);
    ~PublicConfigService() override { alive_.expire(); }

    bool hideBankConnection() const { return hideBankConnection_; }
    bool hideEmailDomain() const { return hideEmailDomain_; }
    bool isTestPractice() const { return isTestPractice_; }

    // Reads the flags again; on failure logs and keeps the ones it had.
    QCoro::Task<void> refresh();

private:
    std::shared_ptr<BackendClient> client_;
    bool hideBankConnection_ = false;
    bool hideEmailDomain_ = false;
    bool isTestPractice_ = false;
    LifeGuard alive_;
};
