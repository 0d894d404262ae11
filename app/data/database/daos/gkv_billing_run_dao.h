#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/gkv_billing_run.h"

LUMRIK_DAO_EXTERN(Entity, GkvBillingRun);

// Table "gkv_billing_run".
class GkvBillingRunDao : public EntityDao<GkvBillingRun> {
public:
    GkvBillingRunDao(const std::shared_ptr<SqliteConnection>& database,
                     const std::shared_ptr<ChangeListener>& changeListener);
    ~GkvBillingRunDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<GkvBillingRun>& mapping();
};
