#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/anamnesis_form.h"

LUMRIK_DAO_EXTERN(Entity, AnamnesisForm);

// Table "anamnesis_form".
class AnamnesisFormDao : public EntityDao<AnamnesisForm> {
public:
    AnamnesisFormDao(const std::shared_ptr<SqliteConnection>& database,
                     const std::shared_ptr<ChangeListener>& changeListener);
    ~AnamnesisFormDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<AnamnesisForm>& mapping();
};
