#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/therapist_treatment.h"

LUMRIK_DAO_EXTERN(Association, TherapistTreatment);

// Table "therapist_treatment". Links "therapist_id" to "treatment_id".
class TherapistTreatmentDao : public AssociationDao<TherapistTreatment> {
public:
    TherapistTreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                          const std::shared_ptr<ChangeListener>& changeListener);
    ~TherapistTreatmentDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<TherapistTreatment>& mapping();
};
