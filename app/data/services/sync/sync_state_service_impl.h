/*
 * Declares the sync state service that keeps its markers through a shared DAO; the forward
 * declaration is enough because the class holds just a pointer to it.
 */
#pragma once

#include <memory>

#include "app/data/services/universal/sync_state_service.h"

class SyncStateDao;

class SyncStateServiceImpl final : public SyncStateService {
public:
    explicit SyncStateServiceImpl(std::shared_ptr<SyncStateDao> dao);

    QCoro::Task<std::optional<DateTime>> getLastSync(QString tableName) override;
    QCoro::Task<void> setLastSync(QString tableName, DateTime time) override;
    QCoro::Task<void> clear() override;
    QCoro::Task<void> clearForTable(QString tableName) override;

private:
    std::shared_ptr<SyncStateDao> dao_;
};
