#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/gkv_tariff.h"

LUMRIK_DAO_EXTERN(Entity, GkvTariff);

// Table "gkv_tariff".
class GkvTariffDao : public EntityDao<GkvTariff> {
public:
    GkvTariffDao(const std::shared_ptr<SqliteConnection>& database,
                 const std::shared_ptr<ChangeListener>& changeListener);
    ~GkvTariffDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<GkvTariff>& mapping();
};
