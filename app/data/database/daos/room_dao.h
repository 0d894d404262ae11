#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/room.h"

LUMRIK_DAO_EXTERN(Entity, Room);

// Table "room".
class RoomDao : public EntityDao<Room> {
public:
    RoomDao(const std::shared_ptr<SqliteConnection>& database,
            const std::shared_ptr<ChangeListener>& changeListener);
    ~RoomDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<Room>& mapping();
};
