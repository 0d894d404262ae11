#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/therapist.h"

LUMRIK_DAO_EXTERN(Entity, Therapist);

// Table "therapist".
class TherapistDao : public EntityDao<Therapist> {
public:
    TherapistDao(const std::shared_ptr<SqliteConnection>& database,
                 const std::shared_ptr<ChangeListener>& changeListener);
    ~TherapistDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<Therapist>& mapping();
};
