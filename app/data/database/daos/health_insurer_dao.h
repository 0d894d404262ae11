/*
 * Gives the health_insurer table a data-access class that inherits its constructors and operations
 * from DescribedEntityDao.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/health_insurer.h"

LUMRIK_DAO_EXTERN(Entity, HealthInsurer);

// Table "health_insurer".
class HealthInsurerDao : public DescribedEntityDao<HealthInsurer> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
