/*
 * Gives the anamnesis_form table its own data-access type, which takes its constructors from
 * DescribedEntityDao.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/anamnesis_form.h"

LUMRIK_DAO_EXTERN(Entity, AnamnesisForm);

// Table "anamnesis_form".
class AnamnesisFormDao : public DescribedEntityDao<AnamnesisForm> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
