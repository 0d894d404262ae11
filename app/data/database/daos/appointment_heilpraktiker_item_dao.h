#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"

LUMRIK_DAO_EXTERN(OneToMany, AppointmentHeilpraktikerItem);

// Table "appointment_heilpraktiker_item". Child rows of their parent by "appointment_id".
class AppointmentHeilpraktikerItemDao : public OneToManyDao<AppointmentHeilpraktikerItem> {
public:
    AppointmentHeilpraktikerItemDao(const std::shared_ptr<SqliteConnection>& database,
                                    const std::shared_ptr<ChangeListener>& changeListener);
    ~AppointmentHeilpraktikerItemDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<AppointmentHeilpraktikerItem>& mapping();
};
