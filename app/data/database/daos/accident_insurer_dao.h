/*
 * Gives the accident_insurer table its own data-access type, which takes its constructors from
 * DescribedEntityDao.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/accident_insurer.h"

LUMRIK_DAO_EXTERN(Entity, AccidentInsurer);

// Table "accident_insurer".
class AccidentInsurerDao : public DescribedEntityDao<AccidentInsurer> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
