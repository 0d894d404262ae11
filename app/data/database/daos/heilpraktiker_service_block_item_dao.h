#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"

LUMRIK_DAO_EXTERN(OneToMany, HeilpraktikerServiceBlockItem);

// Table "heilpraktiker_service_block_item". Child rows of their parent by "block_id".
class HeilpraktikerServiceBlockItemDao : public OneToManyDao<HeilpraktikerServiceBlockItem> {
public:
    HeilpraktikerServiceBlockItemDao(const std::shared_ptr<SqliteConnection>& database,
                                     const std::shared_ptr<ChangeListener>& changeListener);
    ~HeilpraktikerServiceBlockItemDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<HeilpraktikerServiceBlockItem>& mapping();
};
