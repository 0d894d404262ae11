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
    // A watch of this practice that runs already goes on (its timer is kept); another one is replaced.
    void start(qint64 officeId) override;
    QCoro::Task<bool> watch(qint64 officeId) override;
    QCoro::Task<bool> check(qint64 officeId) override;
    // Ends the watch; the running-since time stays as it was.
    void stop();
    // Stops and notifies nobody any more.
    void dispose();
    std::optional<qint64> watchedOfficeId() const { return watchedOfficeId_; }

private:
    void store(std::optional<DateTime> since);

    std::shared_ptr<BackendClient> client_;
    Clock& clock_;
    Scheduler& scheduler_;
    std::optional<DateTime> runningSince_;
    Subscription poll_;
    std::optional<qint64> watchedOfficeId_;
    bool disposed_ = false;
    LifeGuard alive_;
};
