#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/accident_insurer.h"

LUMRIK_DAO_EXTERN(Entity, AccidentInsurer);

// Table "accident_insurer".
class AccidentInsurerDao : public EntityDao<AccidentInsurer> {
public:
    AccidentInsurerDao(const std::shared_ptr<SqliteConnection>& database,
                       const std::shared_ptr<ChangeListener>& changeListener);
    ~AccidentInsurerDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<AccidentInsurer>& mapping();
};
