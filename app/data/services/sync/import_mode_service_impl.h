#pragma once

#include <chrono>
#include <memory>

#include "app/data/services/sync/import_mode_service.h"
#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class ImportModeServiceImpl final : public ImportModeService {
public:
    static constexpr std::chrono::seconds kPollInterval{20};
    static constexpr std::chrono::minutes kMaximumAge{10};

    explicit ImportModeServiceImpl(std::shared_ptr<BackendClient> client, Clock& clock = Clock::system(),
                                   Scheduler& scheduler = Scheduler::system());
    ~ImportModeServiceImpl() override;

    std::optional<DateTime> importRunningSince() const override { return runningSince_; }
    void start(qint64 officeId) override;
    QCoro::Task<bool> watch(qint64 officeId) override;
    QCoro::Task<bool> check(qint64 officeId) override;

private:
    void store(std::optional<DateTime> since);

    std::shared_ptr<BackendClient> client_;
    Clock& clock_;
    Scheduler& scheduler_;
    std::optional<DateTime> runningSince_;
    Subscription poll_;
    LifeGuard alive_;
};
