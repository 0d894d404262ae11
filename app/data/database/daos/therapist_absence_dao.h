#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/therapist_absence.h"

LUMRIK_DAO_EXTERN(OneToMany, TherapistAbsence);

// Table "therapist_absence". Child rows of their parent by "therapist_id".
class TherapistAbsenceDao : public OneToManyDao<TherapistAbsence> {
public:
    TherapistAbsenceDao(const std::shared_ptr<SqliteConnection>& database,
                        const std::shared_ptr<ChangeListener>& changeListener);
    ~TherapistAbsenceDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<TherapistAbsence>& mapping();
};
