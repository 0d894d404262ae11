/*
 * Gives the gkv_tariff table a data-access class built entirely on DescribedEntityDao.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/gkv_tariff.h"

LUMRIK_DAO_EXTERN(Entity, GkvTariff);

// Table "gkv_tariff".
class GkvTariffDao : public DescribedEntityDao<GkvTariff> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
