#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/therapist_working_hour.h"

LUMRIK_DAO_EXTERN(OneToMany, TherapistWorkingHour);

// Table "therapist_working_hours". Child rows of their parent by "therapist_id".
class TherapistWorkingHoursDao : public OneToManyDao<TherapistWorkingHour> {
public:
    TherapistWorkingHoursDao(const std::shared_ptr<SqliteConnection>& database,
                             const std::shared_ptr<ChangeListener>& changeListener);
    ~TherapistWorkingHoursDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<TherapistWorkingHour>& mapping();
};
