/*
 * Therapist table access built on DescribedEntityDao, whose constructors it takes over without
 * adding members.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/therapist.h"

LUMRIK_DAO_EXTERN(Entity, Therapist);

// Table "therapist".
class TherapistDao : public DescribedEntityDao<Therapist> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
