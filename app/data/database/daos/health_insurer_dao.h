#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/health_insurer.h"

LUMRIK_DAO_EXTERN(Entity, HealthInsurer);

// Table "health_insurer".
class HealthInsurerDao : public EntityDao<HealthInsurer> {
public:
    HealthInsurerDao(const std::shared_ptr<SqliteConnection>& database,
                     const std::shared_ptr<ChangeListener>& changeListener);
    ~HealthInsurerDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<HealthInsurer>& mapping();
};
