#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/office.h"

LUMRIK_DAO_EXTERN(Entity, Office);

// Table "office".
class OfficeDao : public EntityDao<Office> {
public:
    OfficeDao(const std::shared_ptr<SqliteConnection>& database,
              const std::shared_ptr<ChangeListener>& changeListener);
    ~OfficeDao() override;

    // Any one practice row (no order is given), absent when the table is empty.
    QCoro::Task<std::optional<Office>> getOffice();
    QCoro::Task<std::optional<Office>> getOfficeById(qint64 id);
    Stream<std::optional<Office>> watchOffice();
    Stream<std::optional<Office>> watchOfficeById(qint64 id);
    QCoro::Task<void> replaceOffice(Office office);
    QCoro::Task<void> clearOffice();
    // Deletes every practice row but the one with `id`.
    QCoro::Task<void> deleteOtherOffices(qint64 id);

    // The table's columns, row writer and row reader.
    static const TableMapping<Office>& mapping();
};
