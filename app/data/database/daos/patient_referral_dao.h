/*
 * Gives patient referrals a data-access object that takes its constructors and behaviour unchanged
 * from DescribedEntityDao.
 */
#pragma once

#include "app/data/database/daos/described_entity_dao.h"
#include "app/data/entities/patient_referral.h"

LUMRIK_DAO_EXTERN(Entity, PatientReferral);

// Table "patient_referral".
class PatientReferralDao : public DescribedEntityDao<PatientReferral> {
public:
    using DescribedEntityDao::DescribedEntityDao;
};
