#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/heilpraktiker_service_block.h"

LUMRIK_DAO_EXTERN(Entity, HeilpraktikerServiceBlock);

// Table "heilpraktiker_service_block".
class HeilpraktikerServiceBlockDao : public EntityDao<HeilpraktikerServiceBlock> {
public:
    HeilpraktikerServiceBlockDao(const std::shared_ptr<SqliteConnection>& database,
                                 const std::shared_ptr<ChangeListener>& changeListener);
    ~HeilpraktikerServiceBlockDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<HeilpraktikerServiceBlock>& mapping();
};
