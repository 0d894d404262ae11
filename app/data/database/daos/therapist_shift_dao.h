#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/therapist_shift.h"

LUMRIK_DAO_EXTERN(OneToMany, TherapistShift);

// Table "therapist_shifts". Child rows of their parent by "therapist_id".
class TherapistShiftDao : public OneToManyDao<TherapistShift> {
public:
    TherapistShiftDao(const std::shared_ptr<SqliteConnection>& database,
                      const std::shared_ptr<ChangeListener>& changeListener);
    ~TherapistShiftDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<TherapistShift>& mapping();
};
