#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/patient.h"

LUMRIK_DAO_EXTERN(Entity, Patient);

// Table "patient".
class PatientDao : public EntityDao<Patient> {
public:
    PatientDao(const std::shared_ptr<SqliteConnection>& database,
               const std::shared_ptr<ChangeListener>& changeListener);
    ~PatientDao() override;

    // One statement for all ids (not split).
    QCoro::Task<std::vector<Patient>> getByIds(std::vector<qint64> ids);

    // The table's columns, row writer and row reader.
    static const TableMapping<Patient>& mapping();
};
