/*
 * Declares the data-access object for prescriptions, which adds to EntityDao only a constructor
 * that supplies this table's setup and a static mapping that can be used without an instance.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/prescription.h"

LUMRIK_DAO_EXTERN(Entity, Prescription);

// Table "prescription".
class PrescriptionDao : public EntityDao<Prescription> {
public:
    PrescriptionDao(const std::shared_ptr<SqliteConnection>& database,
                    const std::shared_ptr<ChangeListener>& changeListener);
    ~PrescriptionDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<Prescription>& mapping();
};
