/*
 * Gives the heilpraktiker_service_block table a data-access class; child items have a class of
 * their own.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/heilpraktiker_service_block.h"

LUMRIK_DAO_EXTERN(Entity, HeilpraktikerServiceBlock);

// Table "heilpraktiker_service_block".
class HeilpraktikerServiceBlockDao : public DescribedEntityDao<HeilpraktikerServiceBlock> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
