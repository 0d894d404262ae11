/*
 * Gives the gkv_billing_run table a data-access class whose constructors are inherited from
 * DescribedEntityDao.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/gkv_billing_run.h"

LUMRIK_DAO_EXTERN(Entity, GkvBillingRun);

// Table "gkv_billing_run".
class GkvBillingRunDao : public DescribedEntityDao<GkvBillingRun> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
