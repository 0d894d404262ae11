/*
 * Treatment table access that takes its constructors from DescribedEntityDao and adds no members.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/treatment.h"

LUMRIK_DAO_EXTERN(Entity, Treatment);

// Table "treatment".
class TreatmentDao : public DescribedEntityDao<Treatment> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
