#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/patient_referral.h"

LUMRIK_DAO_EXTERN(Entity, PatientReferral);

// Table "patient_referral".
class PatientReferralDao : public EntityDao<PatientReferral> {
public:
    PatientReferralDao(const std::shared_ptr<SqliteConnection>& database,
                       const std::shared_ptr<ChangeListener>& changeListener);
    ~PatientReferralDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<PatientReferral>& mapping();
};
