/*
 * Gives office documents a data-access object that takes its constructors and behaviour unchanged
 * from DescribedEntityDao.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/office_document.h"

LUMRIK_DAO_EXTERN(Entity, OfficeDocument);

// Table "office_document".
class OfficeDocumentDao : public DescribedEntityDao<OfficeDocument> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
