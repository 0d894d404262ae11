#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/prescription_treatment.h"

LUMRIK_DAO_EXTERN(Association, PrescriptionTreatment);

// Table "prescription_treatment". Links "prescription_id" to "treatment_id".
class PrescriptionTreatmentDao : public AssociationDao<PrescriptionTreatment> {
public:
    PrescriptionTreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                             const std::shared_ptr<ChangeListener>& changeListener);
    ~PrescriptionTreatmentDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<PrescriptionTreatment>& mapping();
};
