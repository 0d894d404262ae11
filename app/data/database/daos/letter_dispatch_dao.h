/*
 * Gives the letter_dispatch table a data-access class with the constructors and operations of
 * DescribedEntityDao.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/letter_dispatch.h"

LUMRIK_DAO_EXTERN(Entity, LetterDispatch);

// Table "letter_dispatch".
class LetterDispatchDao : public DescribedEntityDao<LetterDispatch> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
