/*
 * Gives rooms a data-access object that takes its constructors and behaviour unchanged from
 * DescribedEntityDao.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/room.h"

LUMRIK_DAO_EXTERN(Entity, Room);

// Table "room".
class RoomDao : public DescribedEntityDao<Room> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
