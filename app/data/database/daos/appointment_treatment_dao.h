#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/appointment_treatment.h"

LUMRIK_DAO_EXTERN(Association, AppointmentTreatment);

// Table "appointment_treatment". Links "appointment_id" to "treatment_id".
class AppointmentTreatmentDao : public AssociationDao<AppointmentTreatment> {
public:
    AppointmentTreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                            const std::shared_ptr<ChangeListener>& changeListener);
    ~AppointmentTreatmentDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<AppointmentTreatment>& mapping();
};
