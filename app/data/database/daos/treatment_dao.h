#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/treatment.h"

LUMRIK_DAO_EXTERN(Entity, Treatment);

// Table "treatment".
class TreatmentDao : public EntityDao<Treatment> {
public:
    TreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                 const std::shared_ptr<ChangeListener>& changeListener);
    ~TreatmentDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<Treatment>& mapping();
};
